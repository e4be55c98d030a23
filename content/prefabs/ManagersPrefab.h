#pragma once
#include "content/LevelFile.h"

namespace sk {
class GameObject;
class Scene;
}  // namespace sk

namespace prefabs {

// Layer of the play area's box: it meets nothing.
inline constexpr const char* kPlayAreaLayer = "PlayArea";

// The level's managers under one object "Managers": "MainGameManager", "GameController" and the
// three upgrade tracks, each on an object named after the level's track (the name is part of its
// stored keys); plus the root object "_Dynamic", parent of effects made during play.
// "PlayArea" with the PlayAreaVolume over the ground that keeps the hole on the field.
// Returns the "Managers" object.
sk::GameObject& BuildManagers(sk::Scene& scene, const LevelFile& level);

}  // namespace prefabs
