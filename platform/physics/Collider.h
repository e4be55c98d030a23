#pragma once
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

class btCollisionShape;

namespace sk {

class RigidBody;
struct ColliderData;

// Base of the box, sphere and capsule colliders. A collider with no enabled RigidBody on its
// object or its parents is static and follows its transform. Shapes are scaled by the object's
// world (lossy) scale.
class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    bool IsTrigger() const { return m_IsTrigger; }
    void SetTrigger(bool trigger);
    // Centre in the object's local space.
    Vec3 Center() const { return m_Center; }
    void SetCenter(Vec3 center);

    // The rigid body this collider belongs to, or null for a static collider.
    RigidBody* AttachedRigidBody() const;

    // Creation order; trigger callbacks are delivered in this order.
    uint32_t Id() const { return m_Id; }

    // Engine hooks.
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnLayerChanged() override;

    // Engine-facing: a Bullet shape for this collider at the given world scale (owned by caller).
    virtual btCollisionShape* BuildShape(Vec3 lossyScale) const = 0;

protected:
    // Size or shape changed: the world rebuilds the shape before the next step.
    void ShapeChanged();

private:
    friend struct PhysicsWorld_Access;
    bool m_IsTrigger = false;
    Vec3 m_Center{0.f};
    uint32_t m_Id = 0;
    ColliderData* m_Data = nullptr;  // the world's record of this collider, while created
};

}  // namespace sk
