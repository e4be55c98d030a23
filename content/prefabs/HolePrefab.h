#pragma once
#include "content/LevelFile.h"

namespace sk {
class GameObject;
class Scene;
}  // namespace sk

namespace prefabs {

// Sizes of the hole at scale 1, in world units.
inline constexpr float kHoleRadius = 1.2f;
// The catchment cylinder over the opening: a unit whose centre is inside it falls.
inline constexpr float kCatchmentRadius = 1.0f;
inline constexpr float kCatchmentHeight = 2.0f;
// Centre depth of the swallow box below the ground, and its size.
inline constexpr float kSwallowDepth = 1.5f;
inline constexpr float kSwallowBoxSize = 2.4f;

// The hole named "Hole": a kinematic rigid body, a sphere collider (its radius is the hole's),
// the PlayerController, a "HoleTag" catchment trigger over the opening, a "SwallowBox" trigger
// below the ground, the progress ring ("HoleRing") and the countdown display ("HoleTimer",
// world-space label and bar riding over the hole).
// Its inside takes the setting's light.
sk::GameObject& BuildHole(sk::Scene& scene, const LevelHole& hole, LevelTheme theme = LevelTheme::Grass);

}  // namespace prefabs
