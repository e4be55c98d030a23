#pragma once
#include "content/LevelFile.h"

namespace sk {
class GameObject;
class Scene;
}  // namespace sk

namespace prefabs {

// The level's managers under one object "Managers": "MainGameManager", "GameController" and the
// three upgrade tracks, each on an object named after the level's track (the name is part of its
// stored keys); plus the root object "_Dynamic", parent of effects made during play.
// Returns the "Managers" object.
sk::GameObject& BuildManagers(sk::Scene& scene, const LevelFile& level);

}  // namespace prefabs
