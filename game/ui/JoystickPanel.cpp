#include "game/ui/JoystickPanel.h"

#include "game/flow/MainGameManager.h"
#include "game/ui/MainCanvas.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

void JoystickPanel::OnFirstFrame() {
    m_CanvasGroup = GetComponent<sk::CanvasGroup>();
    if (m_CanvasGroup) m_CanvasGroup->SetAlpha(0.f);
    if (MainGameManager* gm = MainGameManager::Instance())
        if (::MainCanvas* canvas = gm->MainCanvas()) m_Canvas = canvas->GetCanvasRectTransform();
}

void JoystickPanel::SetPosition(sk::Vec2 ScreenPos) {
    // The canvas's local scale is its screen-to-canvas factor; without a canvas, pixels are units.
    sk::Vec3 s = m_Canvas ? m_Canvas->transform().LocalScale() : sk::Vec3(1.f);
    if (s.x == 0.f || s.y == 0.f) s = sk::Vec3(1.f);
    if (auto* rect = GetComponent<sk::RectTransform>())
        rect->SetAnchoredPosition({ScreenPos.x / s.x, ScreenPos.y / s.y});
    m_ShowHandle = StartSequence(Enum_ShowJoystick());
}

void JoystickPanel::UpdateJoystick(sk::Vec3 Direction, float DrawDistance) {
    if (!m_Joystick) return;
    m_Joystick->SetAnchoredPosition(
        {Direction.x * DrawDistance * m_JoyMaxDist, Direction.y * DrawDistance * m_JoyMaxDist});
}

void JoystickPanel::HideJoystick() {
    // A finger that went down before play (the tap on the start control) showed no joystick;
    // fading out from fully visible would flash one that never appeared.
    const bool shown = m_ShowHandle.IsRunning() || (m_CanvasGroup && m_CanvasGroup->Alpha() > 0.f);
    if (!shown) return;
    m_HideHandle = StartSequence(Enum_HideJoystick());
}

sk::Sequence JoystickPanel::Enum_ShowJoystick() {
    StopSequence(m_HideHandle);
    return Enum_Fade(true);
}

sk::Sequence JoystickPanel::Enum_HideJoystick() {
    StopSequence(m_ShowHandle);
    return Enum_Fade(false);
}

sk::Sequence JoystickPanel::Enum_Fade(bool FadeIn) {
    // Each fade starts from its own end point, whatever the alpha was.
    auto setAlpha = [this, FadeIn](float share) {
        if (m_CanvasGroup) m_CanvasGroup->SetAlpha(FadeIn ? share : 1.f - share);
    };
    float t = 0.f;
    while (t < m_ShowDuration) {
        setAlpha(t / m_ShowDuration);
        co_await sk::NextFrame();
        t += sk::Time::DeltaTime();
    }
    setAlpha(1.f);
}
