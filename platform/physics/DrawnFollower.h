#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace sk {

class RigidBody;

// For an object that copies a body's position every frame (a camera rig sitting on the hole):
// it is drawn shifted by the same amount as the body's drawn pose, so the two move together on
// the screen instead of the follower jerking at the physics rate. Logic positions stay as they
// are.
class DrawnFollower : public Component {
public:
    Ref<RigidBody> Target;

    // How far the target's drawn position lies from its logic position (zero without a target).
    Vec3 DrawnOffset() const;
};

}  // namespace sk
