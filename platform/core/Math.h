#pragma once
// Vector and rotation types shared by the engine and the game: world units, y up.
#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace sk {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr Vec3 kForward{0.f, 0.f, 1.f};
inline constexpr Vec3 kUp{0.f, 1.f, 0.f};
inline constexpr Vec3 kRight{1.f, 0.f, 0.f};

inline Quat IdentityQuat() {
    return Quat(1.f, 0.f, 0.f, 0.f);
}

// Rotation whose +z looks along `forward` with `up` as up; identity for a zero direction.
Quat LookRotation(Vec3 forward, Vec3 up = kUp);

// Rotation from Euler angles in degrees, applied z, then x, then y.
Quat EulerDegrees(float x, float y, float z);
Vec3 ToEulerDegrees(const Quat& q);

// Normalized vector, or zero when shorter than `epsilon`.
Vec3 SafeNormalize(Vec3 v, float epsilon = 0.00001f);

float Clamp01(float v);

}  // namespace sk
