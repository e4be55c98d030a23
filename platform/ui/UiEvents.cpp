#include "platform/ui/UiEvents.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace sk {

UiEvents::UiEvents(Engine& engine) : m_Engine(engine) {
    Input& in = engine.Module<Input>();
    m_Tokens.push_back(in.SubscribeDown([this](const Finger& f) { OnDown(f); }));
    m_Tokens.push_back(in.SubscribeUp([this](const Finger& f) { OnUp(f); }));
}

UiEvents::~UiEvents() {
    if (Input* in = m_Engine.FindModule<Input>()) {
        for (int t : m_Tokens) in->RemoveSubscription(t);
    }
}

UiEvents& UiEvents::Get() {
    return Engine::Current().Module<UiEvents>();
}

Button* UiEvents::RaycastButton(Vec2 px) {
    return Get().Raycast(px);
}

void UiEvents::RegisterCanvas(Canvas& canvas) {
    for (auto& c : m_Canvases)
        if (c.Get() == &canvas) return;
    m_Canvases.emplace_back(canvas);
}

void UiEvents::UnregisterCanvas(Canvas& canvas) {
    m_Canvases.erase(std::remove_if(m_Canvases.begin(), m_Canvases.end(),
                                    [&](const Ref<Canvas>& c) { return !c || c.Get() == &canvas; }),
                     m_Canvases.end());
}

void UiEvents::RefreshCanvases() {
    m_Canvases.erase(
        std::remove_if(m_Canvases.begin(), m_Canvases.end(), [](const Ref<Canvas>& c) { return !c; }),
        m_Canvases.end());
    for (auto& c : m_Canvases) c->Refresh();
}

void UiEvents::BeginFrame() {
    RefreshCanvases();
}

void UiEvents::SceneUnloaded() {
    m_Pressed.clear();
    m_Canvases.clear();
}

namespace {

// Walks active objects in draw order (depth first, children in order) and remembers the last
// raycast target under the point.
void Visit(const GameObject& o, float parentAlpha, Vec2 px, const GameObject*& hit) {
    if (!o.ActiveSelf() || o.IsDestroyed()) return;
    float alpha = parentAlpha;
    bool target = false;
    for (auto& c : o.Components()) {
        if (!c->Enabled()) continue;
        if (auto* g = dynamic_cast<CanvasGroup*>(c.get())) {
            if (!g->BlocksRaycasts) return;  // the whole subtree lets taps through
            alpha *= g->Alpha();
        } else if (dynamic_cast<Button*>(c.get())) {
            target = true;
        } else if (auto* img = dynamic_cast<Image*>(c.get())) {
            target = target || img->RaycastTarget;
        } else if (auto* txt = dynamic_cast<Text*>(c.get())) {
            target = target || txt->RaycastTarget;
        }
    }
    if (alpha <= 0.f) return;  // invisible: neither takes nor blocks taps
    if (target) {
        if (auto* rt = o.GetComponent<RectTransform>(); rt && rt->ScreenRect().Contains(px)) hit = &o;
    }
    for (Transform* child : o.transform().Children()) Visit(child->gameObject(), alpha, px, hit);
}

// Whether the walk from the roots would reach `o`, and with which alpha: the objects above it
// are active and their groups block raycasts and are visible, multiplied from the root down.
bool ReachedAs(const GameObject& o, float& alpha) {
    std::vector<const GameObject*> above;
    for (const Transform* t = o.transform().Parent(); t; t = t->Parent()) above.push_back(&t->gameObject());
    alpha = 1.f;
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        const GameObject& a = **it;
        if (!a.ActiveSelf() || a.IsDestroyed()) return false;
        for (auto& c : a.Components()) {
            if (!c->Enabled()) continue;
            if (auto* g = dynamic_cast<CanvasGroup*>(c.get())) {
                if (!g->BlocksRaycasts) return false;
                alpha *= g->Alpha();
            }
        }
        if (alpha <= 0.f) return false;
    }
    return true;
}

// The place of `t` in the walk: its sibling index at each level from the root down.
std::vector<int> HierarchyPath(const Transform& t) {
    std::vector<int> path;
    for (const Transform* p = &t; p; p = p->Parent()) path.push_back(p->SiblingIndex());
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

Button* UiEvents::Raycast(Vec2 px) {
    Scene* scene = m_Engine.ActiveScene();
    if (!scene) return nullptr;
    RefreshCanvases();
    // Only the canvases' trees hold what takes a tap: the outermost canvases are walked in the
    // order of the scene's hierarchy, as a walk of the whole scene would reach them.
    std::vector<std::pair<std::vector<int>, const GameObject*>> tops;
    for (const Ref<Canvas>& c : m_Canvases) {
        const GameObject& o = c->gameObject();
        if (&o.scene() != scene) continue;
        tops.emplace_back(HierarchyPath(o.transform()), &o);
    }
    std::sort(tops.begin(), tops.end());
    const GameObject* hit = nullptr;
    const std::vector<int>* outer = nullptr;
    for (const auto& [path, o] : tops) {
        // A canvas inside one already walked was walked with it.
        if (outer && path.size() > outer->size() && std::equal(outer->begin(), outer->end(), path.begin()))
            continue;
        outer = &path;
        float alpha = 1.f;
        if (ReachedAs(*o, alpha)) Visit(*o, alpha, px, hit);
    }
    if (!hit) return nullptr;
    // The nearest enabled button on the hit object or above it takes the tap; if it cannot be
    // clicked, the tap is blocked rather than passed to what lies underneath.
    for (const Transform* t = &hit->transform(); t; t = t->Parent()) {
        for (Button* b : t->gameObject().GetComponents<Button>()) {
            if (!b->Enabled()) continue;
            return b->IsClickable() ? b : nullptr;
        }
    }
    return nullptr;
}

void UiEvents::OnDown(const Finger& f) {
    Release(f.Index);
    if (Button* b = Raycast(f.ScreenPosition)) {
        m_Pressed[f.Index] = Ref<Button>(b);
        ++b->m_PressCount;
    }
}

void UiEvents::Release(int fingerId) {
    auto it = m_Pressed.find(fingerId);
    if (it == m_Pressed.end()) return;
    if (Button* b = it->second.Get()) b->m_PressCount = std::max(0, b->m_PressCount - 1);
    m_Pressed.erase(it);
}

void UiEvents::OnUp(const Finger& f) {
    auto it = m_Pressed.find(f.Index);
    if (it == m_Pressed.end()) return;
    Button* pressed = it->second.Get();
    Release(f.Index);
    if (pressed && Raycast(f.ScreenPosition) == pressed) pressed->Click();
}

}  // namespace sk
