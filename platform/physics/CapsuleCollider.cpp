/*
 * Describes a capsule by radius and full height; a setter that changes a value reports it, and
 * BuildShape makes the scaled Bullet shape.
 */
#include "platform/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsInternal.h"

namespace sk {

void CapsuleCollider::SetRadius(float radius) {
    if (radius == m_Radius) return;
    m_Radius = radius;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
    if (height == m_Height) return;
    m_Height = height;
    ShapeChanged();
}

btCollisionShape* CapsuleCollider::BuildShape(Vec3 s) const {
    // Radius 0.5 and height 2 at scale (2, 1, 1) give r = 1 and h = 2, leaving no straight part: a
    // sphere.
    float r = std::max(std::abs(m_Radius) * std::max(std::abs(s.x), std::abs(s.z)), 1e-4f);
    float h = std::abs(m_Height * s.y);
    // Bullet's height is the straight part between the two caps.
    return new btCapsuleShape(r, std::max(h - 2.f * r, 0.f));
}

}  // namespace sk
