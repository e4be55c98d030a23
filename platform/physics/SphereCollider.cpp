/*
 * Builds Bullet's sphere from the radius and scale, and reports a radius that really changed.
 */
#include "platform/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsInternal.h"

namespace sk {

void SphereCollider::SetRadius(float radius) {
    if (radius == m_Radius) return;
    m_Radius = radius;
    ShapeChanged();
}

btCollisionShape* SphereCollider::BuildShape(Vec3 s) const {
    // A sphere can't stretch, so the largest axis decides: radius 0.5 at scale (1, -3, 2) gives
    // 1.5.
    float k = std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
    return new btSphereShape(std::max(std::abs(m_Radius) * k, 1e-4f));
}

}  // namespace sk
