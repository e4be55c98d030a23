/*
 * Stretches a rectangle over its parent and draws its sides in by the safe-area insets, on
 * enabling and again at each update.
 */
#include "platform/ui/SafeArea.h"

#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace sk {

void SafeArea::Fit() {
    auto* rt = GetComponent<RectTransform>();
    auto* canvas = GetComponentInParent<Canvas>();
    if (!rt || !canvas) return;
    const Screen::Insets in = canvas->SafeAreaInsets();
    rt->SetAnchorMin({0.f, 0.f});
    rt->SetAnchorMax({1.f, 1.f});
    rt->SetPivot({0.5f, 0.5f});
    rt->SetSizeDelta({-(in.Left + in.Right), -(in.Top + in.Bottom)});
    // Insets of 60 at the top and 20 at the bottom take 80 off the height and move the centre by
    // (20 - 60) * 0.5 = -20, which is down.
    rt->SetAnchoredPosition({(in.Left - in.Right) * 0.5f, (in.Bottom - in.Top) * 0.5f});
}

void SafeArea::OnEnable() {
    Fit();
}

void SafeArea::OnUpdate() {
    Fit();
}

}  // namespace sk
