#pragma once
#include "platform/core/Math.h"
#include "platform/tween/Tween.h"

namespace sk {

class CanvasGroup;
class RectTransform;

// Tweens of UI values, bound to the component: they die with it.
Tween& TweenAlpha(CanvasGroup& group, float end, float duration);
Tween& TweenAnchoredPosition(RectTransform& rect, Vec2 end, float duration);
Tween& TweenSizeDelta(RectTransform& rect, Vec2 end, float duration);

}  // namespace sk
