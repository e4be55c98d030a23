#pragma once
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

// The layer collision matrix of a level: the ground carries units on "Default" and lets units on
// "SoldiersLayer" drop through.
void SetupLevelLayers();
