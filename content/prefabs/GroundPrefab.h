#pragma once
#include "content/LevelFile.h"

namespace sk {
class GameObject;
class Scene;
}  // namespace sk

namespace prefabs {

// The battlefield: a static box collider on the "Ground" layer whose top is at y = 0 (centre
// height), dressed as ground in a setting, with optional invisible walls at its edges.
sk::GameObject& BuildGround(sk::Scene& scene, const LevelGround& ground,
                            LevelTheme theme = LevelTheme::Grass);

}  // namespace prefabs
