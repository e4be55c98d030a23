/*
 * Stores position, rotation and scale relative to the parent and works out world values on demand
 * by walking up m_Parent. World setters convert back into the parent's space and then call
 * Stamp(). Sibling order is the order of the parent's m_Children, or of the scene's root list
 * without a parent, so changing the parent has to update both ends of the link.
 */
#include "platform/core/Transform.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

namespace sk {

int Transform::SiblingIndex() const {
    const auto& list = m_Parent ? m_Parent->m_Children : m_Owner->scene().Roots();
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Leaves the transform in no list at all; SetParent links it again, while Scene::DestroyNow goes
// on to free it.
void Transform::DetachFromParent() {
    if (m_Parent) {
        auto& c = m_Parent->m_Children;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
        m_Parent = nullptr;
    } else {
        m_Owner->scene().RemoveRoot(*this);
    }
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_Parent) return;
    if (parent && (parent == this || parent->IsChildOf(*this))) return;  // would make a cycle
    bool wasActive = m_Owner->ActiveInHierarchy();
    // The world pose must be read before detaching, while the old chain of parents still holds.
    Vec3 pos = Position();
    Quat rot = Rotation();
    Vec3 scale = LossyScale();
    DetachFromParent();
    m_Parent = parent;
    if (parent) {
        parent->m_Children.push_back(this);
    } else {
        m_Owner->scene().AddRoot(*this);
    }
    if (worldPositionStays) {
        SetPosition(pos);
        SetRotation(rot);
        Vec3 ps = parent ? parent->LossyScale() : Vec3(1.f);
        // World scale 6 under a parent of scale 2 gives local 3. An axis where the parent's scale
        // is 0 cannot be divided and takes the world value.
        m_LocalScale = Vec3(ps.x != 0.f ? scale.x / ps.x : scale.x, ps.y != 0.f ? scale.y / ps.y : scale.y,
                            ps.z != 0.f ? scale.z / ps.z : scale.z);
    }
    Stamp();
    m_Owner->scene().Touch();
    m_Owner->scene().Record(ShapeChange::Kind::Moved, *m_Owner);
    m_Owner->PropagateActive(wasActive);
}

void Transform::SetAsLastSibling() {
    auto& list = m_Parent ? m_Parent->m_Children : m_Owner->scene().m_Roots;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    list.push_back(this);
    m_Owner->scene().Record(ShapeChange::Kind::Order, *m_Owner);
}

Transform* Transform::Find(std::string_view name) const {
    for (Transform* c : m_Children)
        if (c->m_Owner->Name() == name) return c;
    return nullptr;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = m_Parent; t; t = t->m_Parent)
        if (t == &ancestor) return true;
    return false;
}

Mat4 Transform::LocalMatrix() const {
    Mat4 m = glm::translate(Mat4(1.f), m_LocalPosition);
    m *= glm::mat4_cast(m_LocalRotation);
    m = glm::scale(m, m_LocalScale);
    return m;
}

Mat4 Transform::LocalToWorld() const {
    Mat4 m = LocalMatrix();
    // Each parent multiplies from the left, so a point passes through the nearest parent first and
    // the root last.
    for (const Transform* p = m_Parent; p; p = p->m_Parent) m = p->LocalMatrix() * m;
    return m;
}

Mat4 Transform::WorldToLocal() const {
    return glm::inverse(LocalToWorld());
}

Vec3 Transform::Position() const {
    if (!m_Parent) return m_LocalPosition;
    return Vec3(m_Parent->LocalToWorld() * Vec4(m_LocalPosition, 1.f));
}

void Transform::SetPosition(Vec3 world) {
    if (!m_Parent)
        m_LocalPosition = world;
    else
        m_LocalPosition = Vec3(m_Parent->WorldToLocal() * Vec4(world, 1.f));
    Stamp();
}

Quat Transform::Rotation() const {
    Quat q = m_LocalRotation;
    for (const Transform* p = m_Parent; p; p = p->m_Parent) q = p->m_LocalRotation * q;
    return q;
}

void Transform::SetRotation(Quat world) {
    Quat parent = m_Parent ? m_Parent->Rotation() : IdentityQuat();
    // Normalised so that rounding does not build up over repeated sets.
    m_LocalRotation = glm::normalize(glm::inverse(parent) * world);
    Stamp();
}

Vec3 Transform::LossyScale() const {
    Vec3 s = m_LocalScale;
    // Multiplies axis by axis and ignores rotations, so it is only approximate when a rotated
    // child sits under an unevenly scaled parent.
    for (const Transform* p = m_Parent; p; p = p->m_Parent) s *= p->m_LocalScale;
    return s;
}

void Transform::SetForward(Vec3 dir) {
    SetRotation(LookRotation(dir, kUp));
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    return Vec3(LocalToWorld() * Vec4(local, 1.f));
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    return Vec3(WorldToLocal() * Vec4(world, 1.f));
}

}  // namespace sk
