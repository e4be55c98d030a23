#pragma once
#include <set>
#include <string>

#include "content/LevelFile.h"

namespace sk {
class Scene;
}

// Layers of a level scene, made known to the engine and the physics matrix.
namespace levellayers {
inline constexpr const char* kUnits = "Default";
inline constexpr const char* kFalling = "SoldiersLayer";
inline constexpr const char* kGround = "Ground";
inline constexpr const char* kHoleVolumes = "HoleVolumes";
// The camera's drop body after a loss and the floor it lands on; they touch nothing else.
inline constexpr const char* kCameraDrop = "CameraDrop";
}  // namespace levellayers

// Fills an empty scene with everything a level holds: physics layers, light, ground, managers,
// hole, units under the army controller, boss, canvas, camera rig and audio.
void BuildLevelScene(sk::Scene& scene, const LevelFile& level);

// The names of the objects a level scene is built with, whatever the level (the managers, hole,
// boss, canvas and camera rig, the parts of every kind of unit and prop), less the tracks' own
// objects, whose names the level gives. Found once per run by building a level with one of
// everything into a scene whose components are never created, so nothing of the game runs and
// the engine's random sequence is left as it was. A track's object may not take one of these
// names: a tap on "StartButton" or a search for "Hole" would find the track.
const std::set<std::string>& LevelSceneObjectNames();
// One more of the levels those names are found from (a start in short steps does them ahead of
// the first check that needs them); true once all are done. The names are the same either way.
bool PrepareLevelSceneObjectNames();
bool IsBuiltObjectName(const std::string& name);

// The layer collision matrix of a level: the ground carries units on "Default" and lets units on
// "SoldiersLayer" drop through.
void SetupLevelLayers();
