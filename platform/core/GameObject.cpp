/*
 * Carries layer and activity changes of one object to its components and, for activity, down its
 * subtree. SetActive flips the object's own flag and PropagateActive settles the cached hierarchy
 * state, then creates, enables or stops components. Attach hands a new component to the object
 * first and to the scene second.
 */
#include "platform/core/GameObject.h"

#include "platform/core/Component.h"
#include "platform/core/Scene.h"

namespace sk {

GameObject::GameObject(Scene& scene, std::string name)
    : m_Scene(&scene), m_Name(std::move(name)), m_Transform(*this) {}

GameObject::~GameObject() = default;

// Reads the parent's cached state instead of walking up the tree, so the parent must be settled
// before its children.
bool GameObject::ComputeActiveInHierarchy() const {
    const Transform* parent = m_Transform.Parent();
    return m_ActiveSelf && (!parent || parent->gameObject().m_ActiveInHierarchy);
}

void GameObject::SetLayer(int layer) {
    if (layer == m_Layer) return;
    m_Layer = layer;
    // Components that are not created yet get no call.
    for (auto& c : m_Components)
        if (c->IsCreated()) c->OnLayerChanged();
}

void GameObject::SetActive(bool active) {
    if (active == m_ActiveSelf || m_Destroyed) return;
    bool was = ActiveInHierarchy();
    m_ActiveSelf = active;
    PropagateActive(was);
}

void GameObject::PropagateActive(bool wasActive) {
    bool now = ComputeActiveInHierarchy();
    // Under an inactive parent, flipping the own flag ends here (false before and after); the flag
    // counts once the parent turns active.
    if (wasActive == now) return;
    m_Scene->Touch(now);
    m_Scene->Record(ShapeChange::Kind::Activation, *this);
    // This object and every descendant whose own flag is on changed state with it.
    std::vector<GameObject*> changed;
    // Children are pushed last to first, so the first child is popped first and its subtree is
    // listed before its siblings. A child whose own flag is off is left out with its whole
    // subtree, since nothing below it changes state.
    std::vector<GameObject*> stack{this};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        changed.push_back(o);
        const auto& kids = o->m_Transform.Children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if ((*it)->gameObject().m_ActiveSelf) stack.push_back(&(*it)->gameObject());
    }
    // Every state is settled before any component hears of the change.
    for (GameObject* o : changed) o->m_ActiveInHierarchy = now;
    if (!now) {
        for (GameObject* o : changed) {
            for (auto& c : o->m_Components) {
                c->StopAllSequences();
                c->RefreshEnabledState();
            }
        }
        return;
    }
    // Creation runs over the whole subtree before the enabled states are refreshed below. During a
    // batch, components are only queued on the scene.
    for (GameObject* o : changed) {
        for (auto& c : o->m_Components) {
            if (!c->IsCreated()) {
                if (m_Scene->InBatch()) {
                    m_Scene->m_PendingCreate.push_back(c.get());
                } else {
                    m_Scene->CreateComponent(*c);
                }
            }
        }
    }
    for (GameObject* o : changed)
        for (auto& c : o->m_Components) c->RefreshEnabledState();
}

Component& GameObject::Attach(std::unique_ptr<Component> c) {
    c->m_GameObject = this;
    // Taken before the move, which leaves `c` null.
    Component& ref = *c;
    m_Components.push_back(std::move(c));
    m_Scene->OnComponentAttached(ref);
    return ref;
}

}  // namespace sk
