/*
 * Measures how far a body's drawn position is from its logic position, giving zero while the
 * follower is disabled.
 */
#include "platform/physics/DrawnFollower.h"

#include "platform/core/Transform.h"
#include "platform/physics/RigidBody.h"

namespace sk {

Vec3 DrawnFollower::DrawnOffset() const {
    RigidBody* body = Target.Get();
    if (!body || !Enabled()) return Vec3(0.f);
    return body->RenderPosition() - body->transform().Position();
}

}  // namespace sk
