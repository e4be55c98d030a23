#include "game/ui/BossHealthBarUI.h"

#include "game/army/Boss.h"
#include "game/army/BossController.h"
#include "game/ui/MainCanvas.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/ui/RectTransform.h"

void BossHealthBarUI::OnFirstFrame() {
    PanelRectTrans = GetComponent<sk::RectTransform>();
    LastTimeProgressSet = sk::Time::TimeSinceLevelLoad();
}

sk::RectTransform* BossHealthBarUI::Panel() {
    if (!PanelRectTrans) PanelRectTrans = GetComponent<sk::RectTransform>();
    return PanelRectTrans;
}

void BossHealthBarUI::OnUpdate() {
    if (!BossController::Instance || !BossController::Instance->BossComp) return;
    if (!MainCanvas::Instance) return;
    sk::Vec2 p =
        MainCanvas::Instance->ConvertWorldToCanvasSpace(BossController::Instance->BossComp->GetTopPos());
    float top = 0.f;
    if (sk::RectTransform* canvas = MainCanvas::Instance->GetCanvasRectTransform())
        top = canvas->Height() - kTopMargin;
    // Lower bound first: on a canvas shorter than the margin the bar sits at the bottom.
    if (p.y < 0.f) {
        p.y = 0.f;
    } else if (p.y > top) {
        p.y = top;
    }
    if (sk::RectTransform* panel = Panel()) panel->SetAnchoredPosition(p);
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
