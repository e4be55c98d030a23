#include "content/BuildList.h"

#include <memory>

#include "content/LevelScene.h"

sk::SceneDef MakeLevelScene(LevelFile level) {
    auto shared = std::make_shared<const LevelFile>(std::move(level));
    // Scenes are reloaded by name (retry): the file's stem is unique within a build list.
    std::string name = shared->Path.empty() ? shared->Name : shared->Path.stem().string();
    return sk::SceneDef{name, [shared](sk::Scene& scene) { BuildLevelScene(scene, *shared); }};
}

std::vector<sk::SceneDef> LoadBuildList(const std::filesystem::path& dir) {
    std::vector<sk::SceneDef> scenes;
    for (LevelFile& level : LoadLevelFiles(dir / "buildlist.json"))
        scenes.push_back(MakeLevelScene(std::move(level)));
    return scenes;
}
