/*
 * Keeps a canvas matched to the screen and converts between pixels, canvas units and world points.
 * Everything rests on ScaleFactor: Refresh stores it in the transform and sizes the rectangle with
 * it, while the conversions work it out anew on each call. Enabling refreshes the canvas and
 * registers it with UiEvents; disabling unregisters it.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Screen.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiEvents.h"

namespace sk {
namespace {
Vec2 ScreenSize() {
    return {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
}
}  // namespace

float Canvas::ScaleFactor() const {
    Vec2 screen = ScreenSize();
    // A reference axis of zero or less (a bad scene value) does not take part.
    bool useX = ReferenceSize.x > 0.f, useY = ReferenceSize.y > 0.f;
    float s = 1.f;
    if (useX && useY) {
        // A 1080 x 2400 screen with a 1080 x 1920 reference gives min(1, 1.25) = 1, so the canvas
        // is 1080 x 2400 units and the spare height lies outside the reference area.
        s = std::min(screen.x / ReferenceSize.x, screen.y / ReferenceSize.y);
    } else if (useX) {
        s = screen.x / ReferenceSize.x;
    } else if (useY) {
        s = screen.y / ReferenceSize.y;
    }
    // Callers divide by this, so a screen size of zero must not give a factor of zero.
    return s > 0.f ? s : 1.f;
}

RectTransform& Canvas::Rect() {
    if (auto* rt = GetComponent<RectTransform>()) return *rt;
    return gameObject().AddComponent<RectTransform>();
}

void Canvas::Refresh() {
    float s = ScaleFactor();
    RectTransform& rt = Rect();
    // Centred on the screen and scaled about its centre: the scaled rectangle covers the screen.
    rt.SetAnchors({0.5f, 0.5f});
    rt.SetPivot({0.5f, 0.5f});
    rt.SetAnchoredPosition({0.f, 0.f});
    // With both anchors at one point the parent's size drops out and the delta is the whole size.
    rt.SetSizeDelta(ScreenSize() / s);
    transform().SetLocalScale({s, s, s});
}

Vec2 Canvas::CanvasSize() const {
    return ScreenSize() / ScaleFactor();
}

Screen::Insets Canvas::SafeAreaInsets() const {
    const Screen::Insets px = Screen::SafeArea();
    const float s = ScaleFactor();
    return {px.Left / s, px.Right / s, px.Top / s, px.Bottom / s};
}

Vec2 Canvas::ScreenToCanvas(Vec2 px) const {
    return px / ScaleFactor();
}
Vec2 Canvas::CanvasToScreen(Vec2 canvasPos) const {
    return canvasPos * ScaleFactor();
}

Vec2 Canvas::WorldToCanvas(const Camera& camera, Vec3 world) const {
    Vec3 vp = camera.WorldToViewportPoint(world);
    return Vec2(vp.x, vp.y) * CanvasSize();
}

void Canvas::OnCreate() {
    Refresh();
    UiEvents::Get();  // taps reach buttons only once the router exists
}

void Canvas::OnEnable() {
    Refresh();
    UiEvents::Get().RegisterCanvas(*this);
}

void Canvas::OnDisable() {
    // With no current engine or no router there is nothing to unregister from.
    if (!Engine::HasCurrent()) return;
    if (auto* ev = Engine::Current().FindModule<UiEvents>()) ev->UnregisterCanvas(*this);
}

}  // namespace sk
