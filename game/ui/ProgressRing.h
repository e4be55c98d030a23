#pragma once
#include "platform/core/Component.h"

namespace sk {
class MeshRenderer;
}

// The ring on the hole: its material's "_Progress" is the filled share, animated towards each
// new share and emptied after a full ring.
class ProgressRing : public sk::Component {
public:
    static constexpr float kDuration = 0.3f;

    void OnFirstFrame() override;
    void SetProgress(float ProgressValue);

    // The ring's current "_Progress" (0 when there is no renderer).
    float GetProgress() const;

private:
    sk::MeshRenderer* Renderer();

    sk::MeshRenderer* MeshRendererComp = nullptr;
};
