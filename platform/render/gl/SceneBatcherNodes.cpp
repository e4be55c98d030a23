// SceneBatcher's picture of the scene: a node for every active object, with the renderers,
// drawn poses, cameras, lights, canvases, panels and particle systems on it. Built afresh for a
// new scene; after that kept in step with the scene's record of shape changes, each change
// costing what it touched: a subtree made or dropped, an object's components listed again.
#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/physics/DrawnFollower.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/gl/Renderer.h"
#include "platform/render/gl/SceneBatcher.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace sk {

void SceneBatcher::RefreshCache(Scene* scene) {
    if (!scene || scene != m_CachedScene || scene->Id() != m_CachedSceneId) {
        Rebuild(scene);
        return;
    }
    std::span<const ShapeChange> changes;
    if (!scene->ShapeChangesSince(m_ChangesSeen, changes)) {
        Rebuild(scene);
        return;
    }
    m_NeedRebuild = false;
    for (const ShapeChange& change : changes) {
        ApplyChange(change);
        if (m_NeedRebuild) break;
    }
    m_ChangesSeen = scene->ShapeChangeCount();
    // Renderers and drawn poses that went leave their entries empty; once they are the most,
    // the lists are made again without them.
    if (m_NeedRebuild ||
        (m_GoneRenderers > 1024 && 2 * m_GoneRenderers > m_Renderers.size() + m_Drawn.size())) {
        Rebuild(scene);
        return;
    }
    ListSpecials();
}

void SceneBatcher::Rebuild(Scene* scene) {
    ++m_Rebuilds;
    m_CachedScene = scene;
    m_CachedSceneId = scene ? scene->Id() : 0;
    m_ChangesSeen = scene ? scene->ShapeChangeCount() : 0;
    m_Renderers.clear();
    m_RendererNode.clear();
    m_GoneRenderers = 0;
    m_Nodes.clear();
    m_Links.clear();
    m_NodeWorld.clear();
    m_FreeNodes.clear();
    m_FirstRoot = m_LastRoot = -1;
    m_NodeOf.clear();
    m_NewNodes.clear();
    m_Specials.clear();
    m_Drawn.clear();
    m_IsGliding.clear();
    m_Gliding.clear();
    ResetInstances();
    // Every shadow is written again once the ground is known.
    m_ShadowsStale = true;
    if (scene) {
        m_NodeOf.reserve(scene->ObjectCount());
        for (Transform* root : scene->Roots()) AddSubtree(root->gameObject(), -1);
    }
    // Listed depth first in hierarchy order, as the specials are to be.
    m_SpecialsUnsorted = false;
    m_SpecialsChanged = true;
    ListSpecials();
}

void SceneBatcher::ApplyChange(const ShapeChange& change) {
    switch (change.kind) {
        case ShapeChange::Kind::Removed:
            // Whatever node stands at the address goes: an object made there since has a
            // change of its own further on.
            if (auto it = m_NodeOf.find(change.address); it != m_NodeOf.end()) RemoveNode(it->second);
            return;
        case ShapeChange::Kind::Order:
            m_SpecialsUnsorted = m_SpecialsChanged = true;
            return;
        default:
            if (GameObject* o = change.object.Get())
                Reconcile(*o, change.kind == ShapeChange::Kind::Components);
            return;
    }
}

bool SceneBatcher::Below(int node, int ancestor) const {
    for (int a = node; a >= 0; a = m_Nodes[static_cast<size_t>(a)].parent)
        if (a == ancestor) return true;
    return false;
}

int SceneBatcher::EnsureNode(GameObject& object) {
    auto it = m_NodeOf.find(&object);
    return it != m_NodeOf.end() ? it->second : Reconcile(object, false);
}

int SceneBatcher::Reconcile(GameObject& object, bool componentsChanged) {
    auto it = m_NodeOf.find(&object);
    int node = it != m_NodeOf.end() ? it->second : -1;
    if (!object.ActiveInHierarchy() || object.IsDestroyed()) {
        if (node >= 0) RemoveNode(node);
        return -1;
    }
    int parent = -1;
    if (Transform* p = object.transform().Parent()) {
        parent = EnsureNode(p->gameObject());
        if (parent < 0) return -1;
        // Making the parent's node made this one with it.
        it = m_NodeOf.find(&object);
        node = it != m_NodeOf.end() ? it->second : -1;
    }
    const bool underCanvas = parent >= 0 && m_Nodes[static_cast<size_t>(parent)].uiBelow;
    if (node >= 0) {
        Node& n = m_Nodes[static_cast<size_t>(node)];
        if (n.parent == parent && n.underCanvas == underCanvas) {
            if (!componentsChanged) return node;
            const bool uiBelow = n.uiBelow;
            UnregisterComponents(node);
            RegisterComponents(node);
            // What its children are drawn as stays: only its own world and meshes are new.
            if (m_Nodes[static_cast<size_t>(node)].uiBelow == uiBelow) {
                m_NewNodes.push_back(node);
                return node;
            }
        }
        // In the wrong place: made again where it is.
        if (Below(parent, node)) {
            m_NeedRebuild = true;  // its parent's node stands under it: the record is not enough
            return -1;
        }
        RemoveNode(node);
    }
    AddSubtree(object, parent);
    it = m_NodeOf.find(&object);
    return it != m_NodeOf.end() ? it->second : -1;
}

void SceneBatcher::AddSubtree(GameObject& object, int parent) {
    // Depth first in hierarchy order, active objects only.
    struct Visit {
        Transform* t;
        int parent;
    };
    std::vector<Visit> stack{{&object.transform(), parent}};
    while (!stack.empty()) {
        auto [t, p] = stack.back();
        stack.pop_back();
        GameObject& o = t->gameObject();
        if (!o.ActiveSelf() || o.IsDestroyed()) continue;
        // A node left elsewhere by a change further on in the record (an object moved here).
        if (auto it = m_NodeOf.find(&o); it != m_NodeOf.end()) {
            if (Below(p, it->second)) {
                m_NeedRebuild = true;
                return;
            }
            RemoveNode(it->second);
        }
        int node;
        if (!m_FreeNodes.empty()) {
            node = m_FreeNodes.back();
            m_FreeNodes.pop_back();
        } else {
            node = static_cast<int>(m_Nodes.size());
            m_Nodes.emplace_back();
            m_Links.emplace_back();
            m_NodeWorld.emplace_back(1.f);
        }
        Node& n = m_Nodes[static_cast<size_t>(node)];
        n = Node{};
        m_Links[static_cast<size_t>(node)] = NodeLinks{t, -1, -1};
        n.object = &o;
        n.parent = p;
        n.underCanvas = p >= 0 && m_Nodes[static_cast<size_t>(p)].uiBelow;
        int& first = p >= 0 ? m_Links[static_cast<size_t>(p)].firstChild : m_FirstRoot;
        int& last = p >= 0 ? m_Nodes[static_cast<size_t>(p)].lastChild : m_LastRoot;
        n.prev = last;
        if (last >= 0)
            m_Links[static_cast<size_t>(last)].next = node;
        else
            first = node;
        last = node;
        m_NodeOf[&o] = node;
        RegisterComponents(node);
        m_NewNodes.push_back(node);
        const auto& kids = t->Children();
        for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back({*k, node});
    }
}

void SceneBatcher::RegisterComponents(int node) {
    Node& n = m_Nodes[static_cast<size_t>(node)];
    const GameObject& o = *n.object;
    const bool underCanvas = n.underCanvas;
    bool canvasHere = false;
    bool rectHere = false;
    RectTransform* rect = nullptr;
    for (auto& c : o.Components()) {
        if (!underCanvas && dynamic_cast<Canvas*>(c.get())) canvasHere = true;
        if (auto* rt = dynamic_cast<RectTransform*>(c.get())) {
            rectHere = true;
            rect = rt;
        }
    }
    n.firstRenderer = static_cast<int>(m_Renderers.size());
    n.firstDrawn = static_cast<int>(m_Drawn.size());
    const size_t specials = m_Specials.size();
    for (auto& c : o.Components()) {
        Component* comp = c.get();
        if (auto* mr = dynamic_cast<MeshRenderer*>(comp)) {
            if (!underCanvas) {
                m_Renderers.push_back(mr);
                m_RendererNode.push_back(node);
                m_Slots.emplace_back();
            }
        } else if (dynamic_cast<Camera*>(comp)) {
            m_Specials.push_back({Special::Kind::Camera, comp, node});
        } else if (dynamic_cast<DirectionalLight*>(comp)) {
            m_Specials.push_back({Special::Kind::Light, comp, node});
        } else if (dynamic_cast<Canvas*>(comp)) {
            if (canvasHere) m_Specials.push_back({Special::Kind::Canvas, comp, node});
        } else if (auto* body = dynamic_cast<RigidBody*>(comp)) {
            if (!underCanvas) m_Drawn.push_back({node, body, nullptr});
        } else if (auto* follower = dynamic_cast<DrawnFollower*>(comp)) {
            if (!underCanvas) m_Drawn.push_back({node, nullptr, follower});
        } else if (ParticleCollector::IsSystem(comp)) {
            m_Specials.push_back({Special::Kind::Particles, comp, node});
        }
    }
    // A rectangle outside any canvas whose parent is no rectangle: a panel in the 3D scene
    // (a label lying on the ground, say).
    if (rect && !underCanvas && !canvasHere && !rect->ParentRect())
        m_Specials.push_back({Special::Kind::WorldUi, rect, node});
    n.renderers = static_cast<int>(m_Renderers.size()) - n.firstRenderer;
    n.drawn = static_cast<int>(m_Drawn.size()) - n.firstDrawn;
    m_IsGliding.resize(m_Drawn.size(), 0);
    n.uiBelow = underCanvas || canvasHere || rectHere;
    n.special = m_Specials.size() != specials;
    if (n.special) m_SpecialsUnsorted = m_SpecialsChanged = true;
}

void SceneBatcher::UnregisterComponents(int node) {
    Node& n = m_Nodes[static_cast<size_t>(node)];
    for (int r = 0; r < n.renderers; ++r) RemoveRenderer(n.firstRenderer + r);
    for (int d = 0; d < n.drawn; ++d) {
        Drawn& dr = m_Drawn[static_cast<size_t>(n.firstDrawn + d)];
        dr = Drawn{-1, nullptr, nullptr};
        ++m_GoneRenderers;
    }
    n.renderers = n.drawn = 0;
    if (n.special) {
        std::erase_if(m_Specials, [&](const Special& s) { return s.node == node; });
        m_SpecialsChanged = true;
        n.special = false;
    }
}

void SceneBatcher::RemoveRenderer(int ri) {
    // The renderer itself may be gone already: only the batcher's own records are read.
    RemoveInstance(ri);
    RemoveShadow(ri);
    Slot& slot = m_Slots[static_cast<size_t>(ri)];
    const bool wasGround = slot.ground;
    slot = Slot{};
    if (wasGround) UpdateGround();
    m_Renderers[static_cast<size_t>(ri)] = nullptr;
    m_RendererNode[static_cast<size_t>(ri)] = -1;
    ++m_GoneRenderers;
}

void SceneBatcher::RemoveNode(int node) {
    // Out of its parent's children (or the roots), then the whole subtree freed.
    {
        Node& n = m_Nodes[static_cast<size_t>(node)];
        const int next = m_Links[static_cast<size_t>(node)].next;
        int& first = n.parent >= 0 ? m_Links[static_cast<size_t>(n.parent)].firstChild : m_FirstRoot;
        int& last = n.parent >= 0 ? m_Nodes[static_cast<size_t>(n.parent)].lastChild : m_LastRoot;
        if (n.prev >= 0)
            m_Links[static_cast<size_t>(n.prev)].next = next;
        else
            first = next;
        if (next >= 0)
            m_Nodes[static_cast<size_t>(next)].prev = n.prev;
        else
            last = n.prev;
    }
    m_Stack.assign(1, node);
    while (!m_Stack.empty()) {
        const int i = m_Stack.back();
        m_Stack.pop_back();
        for (int c = m_Links[static_cast<size_t>(i)].firstChild; c >= 0;
             c = m_Links[static_cast<size_t>(c)].next)
            m_Stack.push_back(c);
        UnregisterComponents(i);
        m_NodeOf.erase(m_Nodes[static_cast<size_t>(i)].object);
        m_Nodes[static_cast<size_t>(i)] = Node{};
        m_Links[static_cast<size_t>(i)] = NodeLinks{};
        m_FreeNodes.push_back(i);
    }
}

void SceneBatcher::ListSpecials() {
    if (!m_SpecialsChanged) return;
    m_SpecialsChanged = false;
    if (m_SpecialsUnsorted) {
        m_SpecialsUnsorted = false;
        // Hierarchy order: the sibling places from the root down, then the component's place
        // on its object.
        std::vector<std::pair<std::vector<int>, size_t>> keys;
        keys.reserve(m_Specials.size());
        for (size_t i = 0; i < m_Specials.size(); ++i) {
            const Special& s = m_Specials[i];
            std::vector<int> path;
            const GameObject& o = s.component->gameObject();
            const auto& comps = o.Components();
            for (const Transform* t = &o.transform(); t; t = t->Parent()) path.push_back(t->SiblingIndex());
            std::reverse(path.begin(), path.end());
            path.push_back(
                static_cast<int>(std::find_if(comps.begin(), comps.end(),
                                              [&](const auto& c) { return c.get() == s.component; }) -
                                 comps.begin()));
            keys.push_back({std::move(path), i});
        }
        std::sort(keys.begin(), keys.end());
        std::vector<Special> sorted;
        sorted.reserve(m_Specials.size());
        for (const auto& k : keys) sorted.push_back(m_Specials[k.second]);
        m_Specials.swap(sorted);
    }
    m_Cameras.clear();
    m_CameraNode.clear();
    m_Lights.clear();
    m_Canvases.clear();
    m_WorldUi.clear();
    m_WorldUiNode.clear();
    m_Particles.Clear();
    for (const Special& s : m_Specials) {
        switch (s.kind) {
            case Special::Kind::Camera:
                m_Cameras.push_back(static_cast<Camera*>(s.component));
                m_CameraNode.push_back(s.node);
                break;
            case Special::Kind::Light:
                m_Lights.push_back(static_cast<DirectionalLight*>(s.component));
                break;
            case Special::Kind::Canvas:
                m_Canvases.push_back(static_cast<Canvas*>(s.component));
                break;
            case Special::Kind::WorldUi:
                m_WorldUi.push_back(static_cast<RectTransform*>(s.component));
                m_WorldUiNode.push_back(s.node);
                break;
            case Special::Kind::Particles:
                m_Particles.Consider(s.component);
                break;
        }
    }
}

}  // namespace sk
