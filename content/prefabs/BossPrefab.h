#pragma once
#include "content/LevelTheme.h"
#include "platform/core/Math.h"

namespace sk {
class GameObject;
class Scene;
}  // namespace sk

namespace prefabs {

struct BossSettings {
    sk::Vec3 Position{0.f, 0.f, 40.f};  // on the +z side of the hole, in line with it
    float DamageThreshold = 1.f;
    LevelTheme Theme = LevelTheme::Grass;  // its armour
};

// The boss object (tag "Boss", capsule collider, animator, impact points, Boss) and the
// object holding the BossController that points at it. Returns the boss object.
sk::GameObject& BuildBoss(sk::Scene& scene, const BossSettings& settings);

}  // namespace prefabs
