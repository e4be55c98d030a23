#include "app/GameStart.h"

#include <cstdlib>

#include "app/ContentHash.h"
#include "app/Headless.h"
#include "content/BuildList.h"
#include "content/LevelCheckCache.h"
#include "content/LevelFile.h"
#include "content/LevelScene.h"
#include "game/flow/MainGameManager.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/services/Analytics.h"
#include "platform/services/Haptics.h"
#include "platform/services/MemorySettingsStore.h"
#include "platform/services/Settings.h"
#include "platform/services/SqliteSettingsStore.h"

namespace app {
namespace {

// Where the level checks of past starts are kept: $XDG_CACHE_HOME/sinkhole-siege, else
// ~/.cache/sinkhole-siege. Nowhere (each start checks every file) when the folder that would hold
// the cache folder is not there: a home that does not exist (a service account's) is not made by
// a game.
std::filesystem::path CheckCacheFile() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".cache";
    std::error_code ec;
    if (base.empty() ||
        !std::filesystem::is_directory(base.has_parent_path() ? base.parent_path() : base, ec))
        return {};
    return base / "sinkhole-siege" / "checked-levels";
}

// How many of the build list's files a step reads and hashes (a few dozen kilobytes).
constexpr size_t kListFilesPerStep = 12;

}  // namespace

GameStart::GameStart(const Options& options, std::function<void(sk::Engine&)> beforeFirstScene,
                     std::function<void(Game&)> created)
    : m_Options(options), m_BeforeFirstScene(std::move(beforeFirstScene)), m_Created(std::move(created)) {}

GameStart::~GameStart() = default;

void GameStart::Failed(std::string error, int exitCode) {
    m_Error = std::move(error);
    m_ExitCode = exitCode;
    m_List.reset();
    m_Checks.reset();
    m_Store.reset();
    m_Game.reset();
    m_Stage = Stage::Over;
}

bool GameStart::Step() {
    switch (m_Stage) {
        case Stage::Levels:
            Levels();
            break;
        case Stage::Lock:
            Lock();
            break;
        case Stage::Store:
            Store();
            break;
        case Stage::Engine:
            MakeEngine();
            break;
        case Stage::Names:
            // Done ahead here rather than inside the first level's check, in a step of their own.
            if (PrepareLevelSceneObjectNames()) m_Stage = Stage::Parse;
            break;
        case Stage::Parse:
            m_Game->engine().PrepareScene(m_Start);
            m_Stage = Stage::Scene;
            break;
        case Stage::Scene:
            m_Game->engine().LoadSceneNow(m_Start);
            if (m_Created) m_Created(*m_Game);
            m_Stage = Stage::Over;
            break;
        case Stage::Over:
            break;
    }
    return m_Stage == Stage::Over;
}

std::unique_ptr<Game> GameStart::Finish(std::string& error, int* exitCode) {
    while (!Step()) {
    }
    if (exitCode) *exitCode = m_ExitCode;
    if (!m_Game) error = m_Error;
    return std::move(m_Game);
}

void GameStart::Levels() {
    const Options& options = m_Options;
    try {
        if (options.LevelFile) {
            m_Scenes.push_back(MakeLevelScene(LoadLevelFile(*options.LevelFile)));
        } else {
            if (!m_List) {
                m_Checks = std::make_unique<LevelCheckCache>(CheckCacheFile(), BuildId());
                if (options.ShippedLevelChecks) m_Checks->AddFrom(*options.ShippedLevelChecks);
                m_List = std::make_unique<BuildListLoad>(options.BuildListDir(), m_Checks.get(),
                                                         kListFilesPerStep);
                return;
            }
            if (!m_List->Step()) return;
            m_Scenes = m_List->Take();
            m_List.reset();
            m_Checks.reset();
        }
    } catch (const LevelFileError& e) {
        Failed(e.what());
        return;
    }
    if (options.Level) {
        if (*options.Level > static_cast<int>(m_Scenes.size())) {
            Failed("--level " + std::to_string(*options.Level) + ": the build list has " +
                   std::to_string(m_Scenes.size()) + " level" + (m_Scenes.size() == 1 ? "" : "s"));
            return;
        }
        m_Start = *options.Level - 1;
    }
    m_Stage = Stage::Lock;
}

void GameStart::Lock() {
    const Options& options = m_Options;
    m_Game.reset(new Game());
    m_Game->m_Options = options;
    // A headless run is a tool or a test: it keeps the player's progress out of it unless a
    // data directory is named.
    m_Persistent = options.DataDir || (!options.Headless && !options.Screenshot);
    if (m_Persistent && !options.DataDir && DefaultDataDir().empty()) {
        m_Persistent = false;
        m_NoHome = true;
    }
    if (m_Persistent) {
        m_Game->m_DataDir = options.DataDir ? *options.DataDir : DefaultDataDir();
        m_Game->m_Lock = std::make_unique<sk::DataFolderLock>(m_Game->m_DataDir, kLockFileName);
        if (m_Game->m_Lock->GetState() == sk::DataFolderLock::State::Taken) {
            const long pid = m_Game->m_Lock->HolderPid();
            Failed("another copy of the game" +
                       (pid > 0 ? " (pid " + std::to_string(pid) + ")" : std::string()) +
                       " is using the data folder " + m_Game->m_DataDir.string() + "; close it first",
                   options.Headless ? 2 : 1);
            return;
        }
    }

    // A run's dump reports its own log lines and events only.
    sk::Log::ClearLines();
    sk::Analytics::CloseFile();
    sk::Analytics::ClearEvents();
    sk::Haptics::ResetCount();
    if (m_Persistent)
        m_Store = std::make_unique<sk::SqliteSettingsStore>(m_Game->m_DataDir / "settings.db",
                                                            sk::SqliteSettingsStore::InSteps{});
    m_Stage = Stage::Store;
}

void GameStart::Store() {
    if (!m_Persistent) {
        sk::Settings::Use(std::make_unique<sk::MemorySettingsStore>());
        if (m_NoHome)
            sk::Log::Warn(
                "settings: neither XDG_DATA_HOME nor HOME is set, so there is no data folder; "
                "this run plays with its settings in memory and keeps nothing");
        m_Stage = Stage::Engine;
        return;
    }
    // The opening one phase a step; the last one says whatever it has to say about the file.
    if (!m_Store->OpenStep()) return;
    // Where the settings cannot be written, the store has said so once; the analytics file
    // would only repeat it.
    const bool writable = m_Store->IsPersistent();
    if (writable && m_Game->m_Lock->GetState() != sk::DataFolderLock::State::Held)
        sk::Log::Warn("settings: " + m_Game->m_Lock->Error() +
                      "; another copy of the game would not be kept off this folder");
    sk::Settings::Use(std::move(m_Store));
    m_Game->m_OwnsStore = true;
    if (writable) sk::Analytics::OpenFile(m_Game->m_DataDir / "analytics.jsonl");
    m_Stage = Stage::Engine;
}

void GameStart::MakeEngine() {
    const Options& options = m_Options;
    if (options.Headless || options.Screenshot) {
        sk::Screen::SetSize(kHeadlessWidth, kHeadlessHeight);
    }
    sk::EngineConfig config;
    config.seed = options.Seed;
    // No sound card is needed or wanted for a run without a window.
    config.soundOutput = !(options.Headless || options.Screenshot || options.Silent);
    m_Game->m_Engine = std::make_unique<sk::Engine>(config);
    m_Game->m_Engine->SetBuildList(std::move(m_Scenes));
    if (m_BeforeFirstScene) m_BeforeFirstScene(*m_Game->m_Engine);
    // The campaign goes on where the player left it (in a window, a headless run on a data
    // folder, a page reloaded by the browser); a level asked for, or a level file, is played as
    // asked.
    if (!options.Level && !options.LevelFile)
        m_Start = MainGameManager::LevelReached(m_Game->m_Engine->SceneCount());
    m_Stage = Stage::Names;
}

}  // namespace app
