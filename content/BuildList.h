#pragma once
#include <filesystem>
#include <vector>

#include "content/LevelFile.h"
#include "platform/core/Engine.h"

// One scene per level of `dir`/buildlist.json, in the list's order: each builds its scene from
// the level file with BuildLevelScene. Throws LevelFileError when a file is missing or broken,
// so a broken level is refused before the game starts.
std::vector<sk::SceneDef> LoadBuildList(const std::filesystem::path& dir);

// The scene of one level file, for tools and level designers.
sk::SceneDef MakeLevelScene(LevelFile level);
