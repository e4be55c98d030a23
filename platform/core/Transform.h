#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

namespace sk {

class GameObject;

// A watcher's mark on one transform: raised by the transform's first change after it was
// lowered, which also lists it in the watcher's list (when it has one), so that the watcher
// visits only the transforms that changed instead of all it watches.
struct TransformWatch {
    bool raised = false;
    std::vector<TransformWatch*>* list = nullptr;
    void* owner = nullptr;  // the watcher's record for this transform
};

// Position, rotation and scale of a scene object, local to its parent, and the ordered
// parent-child hierarchy itself.
class Transform {
public:
    explicit Transform(GameObject& owner) : m_Owner(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *m_Owner; }

    Transform* Parent() const { return m_Parent; }
    const std::vector<Transform*>& Children() const { return m_Children; }
    size_t ChildCount() const { return m_Children.size(); }
    Transform* GetChild(size_t i) const { return m_Children.at(i); }
    int SiblingIndex() const;
    // Moves under `parent` (null: a root). With `worldPositionStays` the world pose is kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    void SetAsLastSibling();
    // Direct child with this name, or null.
    Transform* Find(std::string_view name) const;
    bool IsChildOf(const Transform& ancestor) const;

    Vec3 LocalPosition() const { return m_LocalPosition; }
    void SetLocalPosition(Vec3 p) {
        m_LocalPosition = p;
        Stamp();
    }
    Quat LocalRotation() const { return m_LocalRotation; }
    void SetLocalRotation(Quat q) {
        m_LocalRotation = glm::normalize(q);
        Stamp();
    }
    // Both at once, as one change.
    void SetLocalPose(Vec3 p, Quat q) {
        m_LocalPosition = p;
        m_LocalRotation = glm::normalize(q);
        Stamp();
    }
    Vec3 LocalScale() const { return m_LocalScale; }
    void SetLocalScale(Vec3 s) {
        m_LocalScale = s;
        Stamp();
    }

    Vec3 Position() const;
    void SetPosition(Vec3 world);
    Quat Rotation() const;
    void SetRotation(Quat world);
    // World scale along the object's own axes (exact for uniform or unrotated parents).
    Vec3 LossyScale() const;

    Vec3 Forward() const { return Rotation() * kForward; }
    Vec3 Up() const { return Rotation() * kUp; }
    Vec3 Right() const { return Rotation() * kRight; }
    // Turns the object so that its +z points along `dir` (normalized here; zero gives identity).
    void SetForward(Vec3 dir);

    Mat4 LocalMatrix() const;
    Mat4 LocalToWorld() const;
    Mat4 WorldToLocal() const;
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;

    // The latest change of this transform or any parent's (local values or parent): equal
    // stamps at two moments mean the world pose is the same. Lets physics skip resting bodies.
    uint64_t ChangeStamp() const {
        uint64_t s = m_Stamp;
        for (const Transform* p = m_Parent; p; p = p->m_Parent) s = s > p->m_Stamp ? s : p->m_Stamp;
        return s;
    }

    // This transform's own latest change (local values or parent), without its parents'.
    uint64_t OwnStamp() const { return m_Stamp; }
    // The latest change of this transform, of anything below it, or of what is drawn on any of
    // them (see MarkDrawChanged): equal tree stamps at two frames mean the subtree looks the same.
    uint64_t TreeStamp() const { return m_TreeStamp; }
    // What is drawn on this object changed (a renderer's mesh, material or visibility): its tree
    // stamp and its parents' move on; its pose stamp does not.
    void MarkDrawChanged() { RaiseTree(++s_Changes); }
    // The clock of every stamp.
    static uint64_t Clock() { return s_Changes; }

    // A watch raised by every change of this transform's own values or of its parent (a parent's
    // own changes show in the parent's stamp instead): lets physics leave a resting body's
    // transform unread until something writes to it. One watch at a time, lowered by its owner,
    // who unsets it (and takes it off its list) before the watch goes.
    void SetWatch(TransformWatch* watch) { m_Watch = watch; }
    TransformWatch* Watch() const { return m_Watch; }

private:
    friend class GameObject;
    friend class Scene;
    void DetachFromParent();
    void RaiseTree(uint64_t stamp) {
        for (Transform* t = this; t; t = t->m_Parent) t->m_TreeStamp = stamp;
    }
    void Stamp() {
        m_Stamp = ++s_Changes;
        RaiseTree(m_Stamp);
        if (m_Watch && !m_Watch->raised) {
            m_Watch->raised = true;
            if (m_Watch->list) m_Watch->list->push_back(m_Watch);
        }
    }
    static inline uint64_t s_Changes = 0;  // one clock for every transform

    GameObject* m_Owner;
    Transform* m_Parent = nullptr;
    std::vector<Transform*> m_Children;
    Vec3 m_LocalPosition{0.f};
    Quat m_LocalRotation = IdentityQuat();
    Vec3 m_LocalScale{1.f};
    uint64_t m_Stamp = 0;
    uint64_t m_TreeStamp = 0;
    TransformWatch* m_Watch = nullptr;
};

}  // namespace sk
