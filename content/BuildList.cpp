#include "content/BuildList.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "content/LevelScene.h"
#include "platform/core/TextFile.h"

namespace {

// With the bound the full check reads with: a pipe or an endless device named by the list must
// not hang or fill memory here, before that check could refuse it.
std::optional<std::string> ReadText(const std::filesystem::path& path) {
    std::string text, error;
    if (!sk::ReadTextFile(path, text, error)) return std::nullopt;
    return text;
}

// The texts of a build list and of every file it names, in order; nothing when one of them
// cannot be read (the full check then says what is wrong).
std::optional<std::vector<std::pair<std::filesystem::path, std::string>>> ListTexts(
    const std::filesystem::path& listPath) {
    auto list = ReadText(listPath);
    if (!list) return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(*list, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("levels") || !j["levels"].is_array())
        return std::nullopt;
    std::vector<std::pair<std::filesystem::path, std::string>> texts{{listPath, std::move(*list)}};
    for (const auto& entry : j["levels"]) {
        if (!entry.is_string()) return std::nullopt;
        std::filesystem::path file = listPath.parent_path() / entry.get<std::string>();
        auto text = ReadText(file);
        if (!text) return std::nullopt;
        texts.emplace_back(file, std::move(*text));
    }
    return texts;
}

// Build lists checked in this run, with the very texts they were checked from: the same texts
// are the same levels, so loading the list again (a test, a tool, a benchmark making one game
// after another) skips parsing and checking it again. A change to any file checks it anew.
struct CheckedList {
    std::vector<std::pair<std::filesystem::path, std::string>> texts;
    std::vector<LevelFile> levels;
};
std::map<std::string, CheckedList>& Checked() {
    static std::map<std::string, CheckedList> checked;
    return checked;
}

std::vector<LevelFile> CheckedLevels(const std::filesystem::path& listPath) {
    auto texts = ListTexts(listPath);
    CheckedList& known = Checked()[listPath.lexically_normal().string()];
    if (texts && *texts == known.texts) return known.levels;
    std::vector<LevelFile> levels = LoadLevelFiles(listPath);
    if (texts) known = {std::move(*texts), levels};
    return levels;
}

}  // namespace

sk::SceneDef MakeLevelScene(LevelFile level) {
    auto shared = std::make_shared<const LevelFile>(std::move(level));
    // Scenes are reloaded by name (retry): the file's stem is unique within a build list.
    std::string name = shared->Path.empty() ? shared->Name : shared->Path.stem().string();
    return sk::SceneDef{name, [shared](sk::Scene& scene) { BuildLevelScene(scene, *shared); }};
}

std::vector<sk::SceneDef> LoadBuildList(const std::filesystem::path& dir) {
    std::vector<sk::SceneDef> scenes;
    for (LevelFile& level : CheckedLevels(dir / "buildlist.json"))
        scenes.push_back(MakeLevelScene(std::move(level)));
    return scenes;
}
