/*
 * Builds rotations from directions or angles, and guards normalizing against vectors too short to
 * divide by.
 */
#include "platform/core/Math.h"

#include <algorithm>
#include <cmath>

namespace sk {

Quat LookRotation(Vec3 forward, Vec3 up) {
    float len = glm::length(forward);
    if (len < 0.00001f) return IdentityQuat();
    Vec3 f = forward / len;
    Vec3 r = glm::cross(up, f);
    // For forward (0, 1, 0) and the default up the cross product is zero; kForward then steps in
    // and gives r = (-1, 0, 0).
    if (glm::length(r) < 0.00001f) {
        // Looking straight along `up`: pick any perpendicular right axis.
        r = glm::cross(std::abs(f.y) < 0.99f ? kUp : kForward, f);
    }
    r = glm::normalize(r);
    // Recomputed because the given `up` may lean towards `f`; the three matrix columns must be
    // perpendicular.
    Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

Quat EulerDegrees(float x, float y, float z) {
    Quat qx = glm::angleAxis(glm::radians(x), kRight);
    Quat qy = glm::angleAxis(glm::radians(y), kUp);
    Quat qz = glm::angleAxis(glm::radians(z), kForward);
    // The rightmost factor acts on a vector first.
    return qy * qx * qz;
}

Vec3 ToEulerDegrees(const Quat& q) {
    return glm::degrees(glm::eulerAngles(q));
}

Vec3 SafeNormalize(Vec3 v, float epsilon) {
    float len = glm::length(v);
    if (len < epsilon) return Vec3(0.f);
    return v / len;
}

float Clamp01(float v) {
    return std::clamp(v, 0.f, 1.f);
}

}  // namespace sk
