/*
 * Animates a group's alpha and a rect's anchored position or size delta by handing Tweens::To a
 * getter, a setter, the end value and the duration.
 */
#include "platform/ui/UiTweens.h"

#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

namespace sk {

Tween& TweenAlpha(CanvasGroup& group, float end, float duration) {
    // Captured by value below: the callbacks run after this function returns, when its locals are
    // gone.
    CanvasGroup* g = &group;
    return Tweens::To<float>(
        group, [g] { return g->Alpha(); }, [g](float a) { g->SetAlpha(a); }, end, duration);
}

Tween& TweenAnchoredPosition(RectTransform& rect, Vec2 end, float duration) {
    RectTransform* r = &rect;
    return Tweens::To<Vec2>(
        rect, [r] { return r->AnchoredPosition(); }, [r](Vec2 p) { r->SetAnchoredPosition(p); }, end,
        duration);
}

Tween& TweenSizeDelta(RectTransform& rect, Vec2 end, float duration) {
    RectTransform* r = &rect;
    return Tweens::To<Vec2>(
        rect, [r] { return r->SizeDelta(); }, [r](Vec2 s) { r->SetSizeDelta(s); }, end, duration);
}

}  // namespace sk
