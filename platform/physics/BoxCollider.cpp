#include "platform/physics/BoxCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsInternal.h"

namespace sk {

void BoxCollider::SetSize(Vec3 size) {
    if (size == m_Size) return;
    m_Size = size;
    ShapeChanged();
}

btCollisionShape* BoxCollider::BuildShape(Vec3 s) const {
    Vec3 half = glm::abs(m_Size * s) * 0.5f;
    half = glm::max(half, Vec3(1e-4f));
    auto* box = new btBoxShape(ToBt(half));
    // Bullet keeps the margin inside the box; thin boxes need a thinner one.
    float smallest = std::min({half.x, half.y, half.z});
    box->setMargin(std::min(0.04f, smallest * 0.5f));
    return box;
}

}  // namespace sk
