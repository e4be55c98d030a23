/*
 * Keeps a collider's settings and reports changes to the physics world, which holds a record of it
 * from OnCreate on. Setters and enable hooks mostly just mark that record, and the world catches
 * up when it reconciles. Without a record, setters simply store the value.
 */
#include "platform/physics/Collider.h"

#include <atomic>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/physics/PhysicsInternal.h"

namespace sk {

namespace {
std::atomic<uint32_t> g_NextId{1};
}

Collider::Collider() : m_Id(g_NextId++) {}

Collider::~Collider() {
    if (m_Data) m_Data->world->RemoveCollider(m_Data);
}

void Collider::SetTrigger(bool trigger) {
    if (m_IsTrigger == trigger) return;
    m_IsTrigger = trigger;
    if (m_Data) m_Data->world->MarkCollider(m_Data);
}

void Collider::SetCenter(Vec3 center) {
    if (m_Center == center) return;
    m_Center = center;
    if (m_Data) m_Data->world->MarkCollider(m_Data);
}

// Before creation this walks up from the collider's own object, so the nearest RigidBody wins.
RigidBody* Collider::AttachedRigidBody() const {
    if (!m_Data) {
        // Not in a world yet: the body it will belong to.
        for (Transform* t = &transform(); t; t = t->Parent())
            if (RigidBody* rb = t->gameObject().GetComponent<RigidBody>()) return rb;
        return nullptr;
    }
    // Pending marks may still change which body owns this collider, so they are settled before the
    // record is read.
    m_Data->world->Reconcile();
    return m_Data->body ? m_Data->body->rb : nullptr;
}

void Collider::ShapeChanged() {
    if (!m_Data) return;
    // Only this flag reports a changed shape; centre and trigger changes mark the collider without
    // it.
    m_Data->shapeDirty = true;
    m_Data->world->MarkCollider(m_Data);
}

void Collider::OnCreate() {
    m_Data = gameObject().scene().engine().Module<PhysicsWorld>().impl().AddCollider(*this);
}

void Collider::OnEnable() {
    if (m_Data) m_Data->world->MarkCollider(m_Data);
}

void Collider::OnDisable() {
    if (!m_Data) return;
    // Leaving the world says nothing to the other side: its overlaps are just forgotten.
    m_Data->world->ForgetOverlaps(m_Data);
    m_Data->world->MarkCollider(m_Data);
}

void Collider::OnDestroy() {
    if (m_Data) m_Data->world->RemoveCollider(m_Data);
}

void Collider::OnLayerChanged() {
    if (m_Data) m_Data->world->ColliderLayerChanged(m_Data);
}

}  // namespace sk
