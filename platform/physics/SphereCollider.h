/*
 * A collider that keeps one unscaled radius and builds its Bullet sphere from it on request.
 */
#pragma once
#include "platform/physics/Collider.h"

namespace sk {

class SphereCollider : public Collider {
public:
    float Radius() const { return m_Radius; }
    void SetRadius(float radius);

    btCollisionShape* BuildShape(Vec3 lossyScale) const override;

private:
    float m_Radius = 0.5f;
};

}  // namespace sk
