#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/sequence/Sequence.h"

namespace sk {
class CanvasGroup;
class RectTransform;
}  // namespace sk

// The on-screen joystick: shown under the finger when a drag begins, its knob follows the drag,
// it fades out when the finger is lifted.
class JoystickPanel : public sk::Component {
public:
    // The knob, a child of the panel; its anchored position is its offset from the centre.
    sk::RectTransform* m_Joystick = nullptr;
    // Knob offset at a full drag, canvas units.
    float m_JoyMaxDist = 30.f;

    void OnFirstFrame() override;

    // Screen pixels: places the panel under the finger and fades it in.
    void SetPosition(sk::Vec2 ScreenPos);
    void UpdateJoystick(sk::Vec3 Direction, float DrawDistance);
    // Fades the joystick out; a joystick that is not shown stays hidden.
    void HideJoystick();

    sk::CanvasGroup* GetCanvasGroup() const { return m_CanvasGroup; }

private:
    sk::Sequence Enum_ShowJoystick();
    sk::Sequence Enum_HideJoystick();
    // One fade over m_ShowDuration: in from 0 to 1, or out from 1 to 0.
    sk::Sequence Enum_Fade(bool FadeIn);

    sk::CanvasGroup* m_CanvasGroup = nullptr;
    float m_ShowDuration = 0.2f;
    sk::RectTransform* m_Canvas = nullptr;
    sk::SequenceHandle m_ShowHandle;
    sk::SequenceHandle m_HideHandle;
};
