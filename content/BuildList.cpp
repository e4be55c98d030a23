#include "content/BuildList.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "content/JsonReader.h"
#include "content/LevelCheckCache.h"
#include "content/LevelScene.h"
#include "platform/core/Fnv1a.h"
#include "platform/core/Log.h"

namespace {

// What this run knows of level files: the hashes of texts it found valid (a second game in the
// same process checks nothing again), the levels parsed (a reload parses nothing again) and each
// list's files as last loaded. Guarded: tools may load lists from more than one thread.
struct RunMemory {
    std::mutex mu;
    std::set<std::string> valid;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const LevelFile>> parsed;
    std::map<std::string, std::vector<ListedLevelFile>> lists;
};
RunMemory& Memory() {
    static RunMemory memory;
    return memory;
}

// The same list named relatively or absolutely is one list.
std::string ListKey(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::path list = std::filesystem::absolute(dir / "buildlist.json", ec);
    return (ec ? dir / "buildlist.json" : list).lexically_normal().string();
}

// One listed level: its text as read at start, parsed when its scene is first built.
class ListedLevel {
public:
    ListedLevel(std::filesystem::path path, std::string hash, std::string text)
        : m_Path(std::move(path)), m_Hash(std::move(hash)), m_Text(std::move(text)) {}

    // The full check, which throws the text's first mistake (LevelFileError); the parse of a
    // valid text is kept for the scene, and the text known valid for the run.
    void Parse() {
        LevelFile level = ParseLevelFile(m_Text, m_Path.string());
        level.Path = m_Path;
        auto shared = std::make_shared<const LevelFile>(std::move(level));
        std::lock_guard<std::mutex> lock(Memory().mu);
        Memory().parsed[{m_Path.string(), m_Hash}] = shared;
        Memory().valid.insert(m_Hash);
    }

    // Null, with the mistake logged, only when the text was taken as valid on the word of a
    // cache and is not: the scene stays empty rather than the game stopping.
    std::shared_ptr<const LevelFile> Level() {
        if (auto kept = Kept()) return kept;
        try {
            Parse();
        } catch (const LevelFileError& e) {
            sk::Log::Error(e.what());
            return nullptr;
        }
        return Kept();
    }

    // The parse, ahead of the build, for a start in steps. A text that turns out broken is left
    // for the build to report, as it would have without this.
    void Prepare() {
        if (Kept()) return;
        try {
            Parse();
        } catch (const LevelFileError&) {
        }
    }

private:
    std::shared_ptr<const LevelFile> Kept() const {
        std::lock_guard<std::mutex> lock(Memory().mu);
        auto it = Memory().parsed.find({m_Path.string(), m_Hash});
        return it == Memory().parsed.end() ? nullptr : it->second;
    }

    std::filesystem::path m_Path;
    std::string m_Hash;
    std::string m_Text;
};

}  // namespace

std::filesystem::path DefaultLevelsDir() {
#ifdef SK_CONTENT_DIR
    return std::filesystem::path(SK_CONTENT_DIR) / "levels";
#else
    return "content/levels";
#endif
}

// The files of a build list one at a time: the list read and its shape checked when made, each
// entry checked and its file read by Next, so that the first mistake found is the one a walk of
// the whole list meets first.
class ListedLevelFiles {
public:
    explicit ListedLevelFiles(const std::filesystem::path& buildListPath)
        : m_ListPath(buildListPath),
          m_File(buildListPath.string()),
          m_Json(ParseJsonText(ReadContentText(buildListPath), m_File)) {
        JsonReader root(m_File, m_Json, "");
        root.ExpectObject({"levels"});
        m_Count = root.Field("levels").ArraySize(1, 1000);
    }

    // The next entry's file and its text; false after the last.
    bool Next(std::filesystem::path& path, std::string& text) {
        if (m_At == m_Count) return false;
        JsonReader root(m_File, m_Json, "");
        JsonReader entry = root.Field("levels").Index(m_At++);
        std::filesystem::path rel = entry.String(200);
        if (rel.is_absolute() || rel.extension() != ".json")
            entry.Fail("expected a .json file name relative to the list's folder");
        // Scenes are reloaded by name: two entries with one name would reload the wrong level.
        if (auto [at, fresh] = m_Stems.emplace(rel.stem().string(), rel.string()); !fresh)
            entry.Fail(at->second == rel.string()
                           ? "\"" + rel.string() + "\" is listed twice (scene names must be unique)"
                           : "\"" + rel.string() + "\" has the scene name \"" + at->first + "\" of \"" +
                                 at->second + "\", listed before it (scene names must be unique)");
        path = m_ListPath.parent_path() / rel;
        // A file that is not there is the list's mistake as much as the file's: say who named it.
        try {
            text = ReadContentText(path);
        } catch (const LevelFileError& e) {
            entry.Fail("names \"" + rel.string() + "\", but " + e.what());
        }
        return true;
    }

private:
    std::filesystem::path m_ListPath;
    std::string m_File;
    nlohmann::json m_Json;
    size_t m_Count = 0;
    size_t m_At = 0;
    std::map<std::string, std::string> m_Stems;  // scene name -> the entry that has it
};

void ForEachListedLevel(const std::filesystem::path& buildListPath,
                        const std::function<void(const std::filesystem::path&, std::string)>& level) {
    ListedLevelFiles files(buildListPath);
    std::filesystem::path path;
    std::string text;
    while (files.Next(path, text)) level(path, std::move(text));
}

std::vector<LevelFile> LoadLevelFiles(const std::filesystem::path& buildListPath) {
    std::vector<LevelFile> levels;
    ForEachListedLevel(buildListPath, [&](const std::filesystem::path& path, std::string text) {
        LevelFile level = ParseLevelFile(text, path.string());
        level.Path = path;
        levels.push_back(std::move(level));
    });
    return levels;
}

sk::SceneDef MakeLevelScene(LevelFile level) {
    auto shared = std::make_shared<const LevelFile>(std::move(level));
    // Scenes are reloaded by name (retry): the file's stem is unique within a build list.
    std::string name = shared->Path.empty() ? shared->Name : shared->Path.stem().string();
    return sk::SceneDef{name, [shared](sk::Scene& scene) { BuildLevelScene(scene, *shared); }};
}

BuildListLoad::BuildListLoad(std::filesystem::path dir, LevelCheckCache* cache, size_t filesPerStep)
    : m_Dir(std::move(dir)), m_Cache(cache), m_FilesPerStep(filesPerStep > 0 ? filesPerStep : 1) {}

BuildListLoad::~BuildListLoad() = default;

bool BuildListLoad::Step() {
    if (m_Done) return true;
    if (!m_Files) m_Files = std::make_unique<ListedLevelFiles>(m_Dir / "buildlist.json");
    std::filesystem::path path;
    std::string text;
    for (size_t n = 0; n < m_FilesPerStep; ++n) {
        if (!m_Files->Next(path, text)) {
            m_Done = true;
            break;
        }
        Add(path, std::move(text));
    }
    if (!m_Done) return false;
    m_Files.reset();
    if (m_Cache) m_Cache->Save();
    std::lock_guard<std::mutex> lock(Memory().mu);
    Memory().lists[ListKey(m_Dir)] = std::move(m_Loaded);
    return true;
}

void BuildListLoad::Add(const std::filesystem::path& path, std::string text) {
    std::string hash = sk::Fnv1a::HexOf(text);
    bool known;
    {
        std::lock_guard<std::mutex> lock(Memory().mu);
        known = Memory().valid.count(hash) > 0;
    }
    auto level = std::make_shared<ListedLevel>(path, hash, std::move(text));
    if (!known && !(m_Cache && m_Cache->Knows(hash))) {
        // The full check, which throws the file's first mistake; what it parsed is kept for the
        // scene.
        level->Parse();
    }
    if (m_Cache) m_Cache->Add(hash);
    m_Loaded.push_back({path, hash});
    m_Scenes.push_back(sk::SceneDef{path.stem().string(),
                                    [level](sk::Scene& scene) {
                                        if (auto l = level->Level()) BuildLevelScene(scene, *l);
                                    },
                                    [level] { level->Prepare(); }});
}

std::vector<sk::SceneDef> BuildListLoad::Take() {
    return std::move(m_Scenes);
}

std::vector<sk::SceneDef> LoadBuildList(const std::filesystem::path& dir, LevelCheckCache* cache) {
    BuildListLoad load(dir, cache, SIZE_MAX);
    while (!load.Step()) {
    }
    return load.Take();
}

std::vector<ListedLevelFile> LoadedLevelFiles(const std::filesystem::path& dir) {
    std::lock_guard<std::mutex> lock(Memory().mu);
    auto it = Memory().lists.find(ListKey(dir));
    return it == Memory().lists.end() ? std::vector<ListedLevelFile>{} : it->second;
}
