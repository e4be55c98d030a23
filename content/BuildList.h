#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/LevelFile.h"
#include "platform/core/Engine.h"

class LevelCheckCache;

// The folder of the game's own levels as this build found them (content/levels of its sources).
// A program that keeps them elsewhere (the web page preloads them into its own file system) says
// so to the code that reads them; nothing here is changed at run time.
std::filesystem::path DefaultLevelsDir();

// The level files named by a build list (buildlist.json: {"levels": ["level01.json", ...]}),
// relative to the list's folder, in order. Throws LevelFileError for the list or any level.
std::vector<LevelFile> LoadLevelFiles(const std::filesystem::path& buildListPath);
// The list's checks without the levels': each file the list names is read once (with the bound)
// and handed to `level` with its path, in order, before the next entry is looked at, so that the
// first mistake found is the one LoadLevelFiles reports. Throws LevelFileError for the list;
// what `level` throws passes through.
void ForEachListedLevel(const std::filesystem::path& buildListPath,
                        const std::function<void(const std::filesystem::path&, std::string)>& level);

// One scene per level of `dir`/buildlist.json, in the list's order. Every file the list names is
// read once and checked now, so a broken level is refused (LevelFileError, as LoadLevelFiles
// reports it) before the game starts; a file whose text this run, or `cache`, has already found
// valid is not checked again. A level is parsed when its scene is first built, and that parse is
// kept for the run, so reloading a level costs no parse.
std::vector<sk::SceneDef> LoadBuildList(const std::filesystem::path& dir, LevelCheckCache* cache = nullptr);

// A file of a build list as it was checked: its path and the hash of the text read (sk::Fnv1a hex).
struct ListedLevelFile {
    std::filesystem::path Path;
    std::string Hash;
};

class ListedLevelFiles;
// LoadBuildList in short steps, for a start that must not hold its thread long: the list and
// its first files at the first Step, `filesPerStep` files a step, the cache saved at the last.
// The scenes, the checks and the mistakes reported are LoadBuildList's.
class BuildListLoad {
public:
    BuildListLoad(std::filesystem::path dir, LevelCheckCache* cache, size_t filesPerStep);
    ~BuildListLoad();
    BuildListLoad(const BuildListLoad&) = delete;
    BuildListLoad& operator=(const BuildListLoad&) = delete;

    // Reads and checks the next files; true once the whole list is loaded. Throws LevelFileError
    // for the list or a level, as LoadBuildList.
    bool Step();
    // The scenes, once Step has returned true.
    std::vector<sk::SceneDef> Take();

private:
    void Add(const std::filesystem::path& path, std::string text);

    std::filesystem::path m_Dir;
    LevelCheckCache* m_Cache;
    size_t m_FilesPerStep;
    std::unique_ptr<ListedLevelFiles> m_Files;
    std::vector<sk::SceneDef> m_Scenes;
    std::vector<ListedLevelFile> m_Loaded;
    bool m_Done = false;
};

// The files of `dir`'s build list as this run's last LoadBuildList of it read and checked them,
// without reading them again; empty when none has loaded it.
std::vector<ListedLevelFile> LoadedLevelFiles(const std::filesystem::path& dir);

// The scene of one level file, for tools and level designers.
sk::SceneDef MakeLevelScene(LevelFile level);
