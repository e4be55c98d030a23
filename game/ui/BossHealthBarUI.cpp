#include "game/ui/BossHealthBarUI.h"

#include <algorithm>

#include "game/army/Boss.h"
#include "game/army/BossController.h"
#include "game/ui/MainCanvas.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

void BossHealthBarUI::OnFirstFrame() {
    PanelRectTrans = GetComponent<sk::RectTransform>();
    LastTimeProgressSet = sk::Time::TimeSinceLevelLoad();
    m_Group = GetComponent<sk::CanvasGroup>();
}

sk::RectTransform* BossHealthBarUI::Panel() {
    if (!PanelRectTrans) PanelRectTrans = GetComponent<sk::RectTransform>();
    return PanelRectTrans;
}

void BossHealthBarUI::OnEnable() {
    // Over the boss from the frame it is shown in, not from where the scene left it.
    Place();
}

void BossHealthBarUI::OnUpdate() {
    if (!BossController::Instance || !BossController::Instance->BossComp) return;
    // The bar and its label go with the boss: once it has fallen they fade out over its body.
    if (BossController::Instance->BossComp->IsDeadBoss() && m_Group && m_Group->Alpha() > 0.f)
        m_Group->SetAlpha(m_Group->Alpha() - sk::Time::DeltaTime() / kFadeOutAfterDeath);
    Place();
}

void BossHealthBarUI::Place() {
    if (!BossController::Instance || !BossController::Instance->BossComp) return;
    if (!MainCanvas::Instance) return;
    sk::Vec2 p =
        MainCanvas::Instance->ConvertWorldToCanvasSpace(BossController::Instance->BossComp->GetTopPos());
    sk::RectTransform* panel = Panel();
    sk::RectTransform* canvas = MainCanvas::Instance->GetCanvasRectTransform();
    if (!panel) return;
    if (canvas) {
        // The bar and its label stay whole on the canvas, with a margin at the top: how far they
        // reach past the panel's pivot, in canvas units.
        const sk::RectF c = canvas->ScreenRect();
        const float k = canvas->Height() > 0.f && c.height > 0.f ? canvas->Height() / c.height : 1.f;
        const sk::RectF own = panel->ScreenRect();
        const sk::Vec2 pivot = panel->LocalToScreen(sk::Vec2(0.f));
        sk::Vec2 lo = own.Min(), hi = own.Max();
        for (sk::Transform* child : panel->transform().Children()) {
            if (!child->gameObject().ActiveSelf()) continue;
            if (auto* rt = child->gameObject().GetComponent<sk::RectTransform>()) {
                lo = glm::min(lo, rt->ScreenRect().Min());
                hi = glm::max(hi, rt->ScreenRect().Max());
            }
        }
        const sk::Vec2 below = (pivot - lo) * k, above = (hi - pivot) * k;
        // Below the top margin and out of the screen's notch or status bar.
        const auto* c2 = MainCanvas::Instance->GetComponent<sk::Canvas>();
        const float inset = c2 ? c2->SafeAreaInsets().Top : 0.f;
        const float top = canvas->Height() - inset - std::max(kTopMargin, above.y + kEdgeMargin);
        const float right = canvas->Width() - above.x;
        // Lower bounds last: on a canvas too small for the bar it sits at the bottom left.
        p.y = std::max(std::min(p.y, top), below.y);
        p.x = std::max(std::min(p.x, right), below.x);
    }
    panel->SetAnchoredPosition(p);
}

void BossHealthBarUI::SetProgress(float Progress) {
    TargetProgress = Progress;
    const float now = sk::Time::TimeSinceLevelLoad();
    if (now - LastTimeProgressSet < ProgressSetTimeInterv) return;
    // A hidden bar cannot run its update; the next call tries again once it is shown.
    if (!gameObject().ActiveInHierarchy()) return;
    StartSequence(Enum_SetProgress(TargetProgress));
    LastTimeProgressSet = now;
    ProgressSetTimeInterv = sk::Random::Range(kMinInterval, kMaxInterval);
}

sk::Sequence BossHealthBarUI::Enum_SetProgress(float Progress) {
    SetMaskWidth(BarImageMask, Progress);
    co_await sk::WaitForSeconds(kBackgroundLag);
    SetMaskWidth(BGBarImageMask, Progress);
}

void BossHealthBarUI::SetProgressForced(float Progress) {
    SetMaskWidth(BarImageMask, Progress);
}

void BossHealthBarUI::SetMaskWidth(sk::RectTransform* mask, float Progress) {
    // The panel's width is read at each call: it is the full-health width at that moment.
    if (mask && Panel())
        mask->SetSizeWithCurrentAnchors(sk::RectTransform::Axis::Horizontal, Progress * Panel()->Width());
}
