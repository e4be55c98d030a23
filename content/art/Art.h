#pragma once
#include <string_view>

namespace sk {
class GameObject;
}

namespace art {

// Gives a scene object its look: adds mesh renderers (on the object or on child objects named
// "Model" and below) for one kind of thing. Runs headless too; it adds no colliders and no
// behaviour, so game logic never depends on it. Unknown kinds add nothing.
//
// Kinds: "Ground", "Hole", "HoleRing", "SmallSoldier", "BigSoldier", "Jeep", "Tank", "Gold",
// "Boss", "Rocket", "Explosion", "GroundSmack", "MuzzleFlash", "GunLine", "WinEffect",
// "BulletImpact", "PropTree", "PropRock", "PropCrate", "PropBarrier".
void Dress(sk::GameObject& object, std::string_view kind);

}  // namespace art
