#pragma once
#include "platform/physics/Collider.h"

namespace sk {

// A capsule along the object's local y axis; Height is the full length, caps included.
class CapsuleCollider : public Collider {
public:
    float Radius() const { return m_Radius; }
    void SetRadius(float radius);
    float Height() const { return m_Height; }
    void SetHeight(float height);

    btCollisionShape* BuildShape(Vec3 lossyScale) const override;

private:
    float m_Radius = 0.5f;
    float m_Height = 2.f;
};

}  // namespace sk
