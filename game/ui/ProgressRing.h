#pragma once
#include <cstdint>

#include "platform/core/Component.h"

namespace sk {
class MeshRenderer;
class Tween;
}  // namespace sk

// The ring on the hole: its material's "_Progress" is the filled share, animated towards each
// new share and emptied after a full ring. Once its tweens end it shows the share of the
// latest request, whatever order they end in.
class ProgressRing : public sk::Component {
public:
    static constexpr float kDuration = 0.3f;

    void OnFirstFrame() override;
    void SetProgress(float ProgressValue);

    // The ring's current "_Progress" (0 when there is no renderer).
    float GetProgress() const;

private:
    sk::MeshRenderer* Renderer();
    sk::Tween& TweenProgress(sk::MeshRenderer& renderer, float end, uint64_t generation);

    sk::MeshRenderer* MeshRendererComp = nullptr;
    uint64_t m_Generation = 0;  // of the latest request
};
