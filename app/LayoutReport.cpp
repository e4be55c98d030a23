/*
 * Turns the active scene into JSON that lists the labels a player can see and the buttons that can
 * be tapped. LayoutReport fills one pair of arrays in two passes: enabled canvases first, then
 * panels lying in the scene, seen through the main camera. Both passes use Walk, which goes from
 * parent to child and hands down the fading and greying gathered so far. Space decides how a
 * rectangle becomes screen pixels, so Walk itself is the same for both.
 */
#include "app/LayoutReport.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Screen.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace app {
namespace {

using nlohmann::json;

json Rect(const sk::RectF& r) {
    return json::array({r.x, r.y, r.width, r.height});
}
json Color(sk::Vec4 c) {
    return json::array({c.r, c.g, c.b, c.a});
}

// Maps a rectangle's own rect to the screen: straight for canvases, through the camera for a
// panel lying in the scene (its root's local units placed by the root's transform).
struct Space {
    const sk::RectTransform* worldRoot = nullptr;
    // Set together with worldRoot: Of tests only worldRoot and then uses the camera unchecked.
    const sk::Camera* camera = nullptr;

    sk::RectF Of(const sk::RectTransform& rt) const {
        if (!worldRoot) return rt.ScreenRect();
        const sk::RectF r = rt.Rect();
        sk::Vec2 lo(1e9f), hi(-1e9f);
        // A tilted panel projects to a skewed shape, so all four corners go through the camera and
        // the result is the upright box around them.
        for (sk::Vec2 corner :
             {r.Min(), r.Max(), sk::Vec2(r.x, r.y + r.height), sk::Vec2(r.x + r.width, r.y)}) {
            // ScreenToLocal on the root takes the corner into the root's own units, which its 3D
            // transform can then place in the scene.
            const sk::Vec2 local = worldRoot->ScreenToLocal(rt.LocalToScreen(corner));
            const sk::Vec3 world = worldRoot->transform().TransformPoint(sk::Vec3(local, 0.f));
            const sk::Vec3 p = camera->WorldToScreenPoint(world);
            lo = glm::min(lo, sk::Vec2(p.x, p.y));
            hi = glm::max(hi, sk::Vec2(p.x, p.y));
        }
        return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    }
};

void Walk(sk::GameObject& o, float alpha, float grey, const Space& space, json& texts, json& buttons) {
    if (!o.ActiveSelf() || o.IsDestroyed()) return;
    // Groups multiply: 0.5 inside 0.4 leaves 0.2. alpha and grey are passed by value, so siblings
    // do not affect each other.
    if (auto* g = o.GetComponent<sk::CanvasGroup>(); g && g->Enabled()) alpha *= g->Alpha();
    // Ends the whole branch, so buttons under a faded-out group are left out too.
    if (alpha <= 0.01f) return;
    if (auto* rt = o.GetComponent<sk::RectTransform>()) {
        if (auto* img = o.GetComponent<sk::Image>();
            img && img->Enabled() && img->Material && img->Material->HasFloat("_Factor"))
            grey = std::max(grey, std::clamp(img->Material->GetFloat("_Factor"), 0.f, 1.f));
        const sk::RectF r = space.Of(*rt);
        // A rectangle scaled to nothing (a banner folded away) shows nothing.
        const bool flat = r.width <= 0.5f || r.height <= 0.5f;
        if (auto* t = o.GetComponent<sk::Text>(); t && t->Enabled() && !t->GetText().empty() && !flat) {
            sk::Vec4 drawn = t->DrawnColor(grey);
            // The outline is worked out from the greyed colour before the groups' alpha is
            // multiplied in.
            const float outline = t->OutlineFor(drawn);
            drawn.a *= alpha;
            if (drawn.a > 0.01f) {
                // The line height on the screen: the label's units through its rectangle's scale.
                const float scale = rt->Height() != 0.f ? r.height / std::abs(rt->Height()) : 1.f;
                // A label 50 units high that covers 100 pixels has scale 2, so a FontSize of 24
                // gives a line of 48 pixels.
                const float line = t->FontSize * scale;
                texts.push_back({{"name", o.Name()},
                                 {"text", t->GetText()},
                                 {"rect", Rect(r)},
                                 {"line", line},
                                 {"cap", line * sk::Text::kCapHeight},
                                 {"color", Color(drawn)},
                                 {"outline", outline * line},
                                 {"outlineColor", Color(t->OutlineColor)},
                                 {"disabled", grey > 0.f},
                                 {"world", space.worldRoot != nullptr}});
            }
        }
        if (auto* b = o.GetComponent<sk::Button>();
            b && b->Enabled() && !space.worldRoot && sk::BlocksRaycastsInHierarchy(o))
            buttons.push_back({{"name", o.Name()}, {"rect", Rect(r)}});
    }
    for (sk::Transform* child : o.transform().Children())
        Walk(child->gameObject(), alpha, grey, space, texts, buttons);
}

}  // namespace

nlohmann::json LayoutReport(sk::Engine& engine) {
    const sk::Screen::Insets safe = sk::Screen::SafeArea();
    json out = {{"screen", json::array({sk::Screen::Width(), sk::Screen::Height()})},
                {"safe", json::array({safe.Left, safe.Right, safe.Top, safe.Bottom})},
                {"texts", json::array()},
                {"buttons", json::array()}};
    sk::Scene* scene = engine.ActiveScene();
    // Without a scene the report keeps its four keys, with both lists empty.
    if (!scene) return out;
    for (sk::Canvas* c : scene->FindObjectsOfType<sk::Canvas>())
        if (c->Enabled()) Walk(c->gameObject(), 1.f, 0.f, Space{}, out["texts"], out["buttons"]);
    // Panels lying in the scene: top-level rectangles outside any canvas.
    if (const sk::Camera* cam = sk::Camera::Main()) {
        for (sk::RectTransform* rt : scene->FindObjectsOfType<sk::RectTransform>()) {
            // Lower rectangles are reached by Walk from their top one, and canvases were done
            // above. The whole parent chain is checked here because Walk looks only at an object's
            // own active flag.
            if (rt->ParentRect() || rt->GetComponent<sk::Canvas>() || !rt->gameObject().ActiveInHierarchy())
                continue;
            Walk(rt->gameObject(), 1.f, 0.f, Space{rt, cam}, out["texts"], out["buttons"]);
        }
    }
    return out;
}

}  // namespace app
