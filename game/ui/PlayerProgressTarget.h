#pragma once
#include "platform/core/Component.h"

namespace sk {
class RectTransform;
class Text;
}  // namespace sk
class MainCanvas;
class PlayerController;

// A canvas widget that only looks up the hole and the canvas on its first frame; the label and
// the bar are scene content.
class PlayerProgressTarget : public sk::Component {
public:
    sk::Text* Text = nullptr;
    sk::RectTransform* m_BarImage = nullptr;

    void OnFirstFrame() override;

    float GetBarW() const { return m_BarW; }
    PlayerController* GetPlayer() const { return m_Player; }
    MainCanvas* GetMainCanvas() const { return m_MainCanvas; }

private:
    float m_BarW = 0.f;
    PlayerController* m_Player = nullptr;
    MainCanvas* m_MainCanvas = nullptr;
};
