#include "app/Game.h"

#include <cstdlib>
#include <iostream>
#include <optional>

#include "app/Balance.h"
#include "app/Bot.h"
#include "app/ContentHash.h"
#include "app/Headless.h"
#include "app/LevelChecker.h"
#include "app/ReplayRun.h"
#include "app/Screenshot.h"
#include "app/Script.h"
#include "app/WindowRun.h"
#include "content/BuildList.h"
#include "content/LevelCheckCache.h"
#include "content/LevelFile.h"
#include "game/flow/MainGameManager.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/input/Input.h"
#include "platform/replay/ReplayRecorder.h"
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

}  // namespace

Game::~Game() {
    // The scene's components may still write settings while they are destroyed.
    m_Engine.reset();
    sk::Analytics::CloseFile();
    // The file is closed before the lock lets go of the folder.
    if (m_OwnsStore) sk::Settings::Use(nullptr);
}

std::unique_ptr<Game> Game::Create(const Options& options, std::string& error,
                                   const std::function<void(sk::Engine&)>& beforeFirstScene, int* exitCode) {
    if (exitCode) *exitCode = 2;
    std::vector<sk::SceneDef> scenes;
    int start = 0;
    try {
        if (options.LevelFile) {
            scenes.push_back(MakeLevelScene(LoadLevelFile(*options.LevelFile)));
        } else {
            LevelCheckCache cache(CheckCacheFile(), BuildId());
            if (options.ShippedLevelChecks) cache.AddFrom(*options.ShippedLevelChecks);
            scenes = LoadBuildList(options.BuildListDir(), &cache);
        }
    } catch (const LevelFileError& e) {
        error = e.what();
        return nullptr;
    }
    if (options.Level) {
        if (*options.Level > static_cast<int>(scenes.size())) {
            error = "--level " + std::to_string(*options.Level) + ": the build list has " +
                    std::to_string(scenes.size()) + " level" + (scenes.size() == 1 ? "" : "s");
            return nullptr;
        }
        start = *options.Level - 1;
    }

    std::unique_ptr<Game> game(new Game());
    game->m_Options = options;
    // A headless run is a tool or a test: it keeps the player's progress out of it unless a
    // data directory is named.
    bool persistent = options.DataDir || (!options.Headless && !options.Screenshot);
    bool noHome = false;
    if (persistent && !options.DataDir && DefaultDataDir().empty()) {
        persistent = false;
        noHome = true;
    }
    if (persistent) {
        game->m_DataDir = options.DataDir ? *options.DataDir : DefaultDataDir();
        game->m_Lock = std::make_unique<sk::DataFolderLock>(game->m_DataDir, kLockFileName);
        if (game->m_Lock->GetState() == sk::DataFolderLock::State::Taken) {
            const long pid = game->m_Lock->HolderPid();
            error = "another copy of the game" +
                    (pid > 0 ? " (pid " + std::to_string(pid) + ")" : std::string()) +
                    " is using the data folder " + game->m_DataDir.string() + "; close it first";
            if (exitCode) *exitCode = options.Headless ? 2 : 1;
            return nullptr;
        }
    }

    // A run's dump reports its own log lines and events only.
    sk::Log::ClearLines();
    sk::Analytics::CloseFile();
    sk::Analytics::ClearEvents();
    sk::Haptics::ResetCount();
    if (persistent) {
        auto store = std::make_unique<sk::SqliteSettingsStore>(game->m_DataDir / "settings.db");
        // Where the settings cannot be written, the store has said so once; the analytics file
        // would only repeat it.
        const bool writable = store->IsPersistent();
        if (writable && game->m_Lock->GetState() != sk::DataFolderLock::State::Held)
            sk::Log::Warn("settings: " + game->m_Lock->Error() +
                          "; another copy of the game would not be kept off this folder");
        sk::Settings::Use(std::move(store));
        game->m_OwnsStore = true;
        if (writable) sk::Analytics::OpenFile(game->m_DataDir / "analytics.jsonl");
    } else {
        sk::Settings::Use(std::make_unique<sk::MemorySettingsStore>());
        if (noHome)
            sk::Log::Warn(
                "settings: neither XDG_DATA_HOME nor HOME is set, so there is no data folder; "
                "this run plays with its settings in memory and keeps nothing");
    }

    if (options.Headless || options.Screenshot) {
        sk::Screen::SetSize(kHeadlessWidth, kHeadlessHeight);
    }
    sk::EngineConfig config;
    config.seed = options.Seed;
    // No sound card is needed or wanted for a run without a window.
    config.soundOutput = !(options.Headless || options.Screenshot || options.Silent);
    game->m_Engine = std::make_unique<sk::Engine>(config);
    game->m_Engine->SetBuildList(std::move(scenes));
    if (beforeFirstScene) beforeFirstScene(*game->m_Engine);
    // The campaign goes on where the player left it (in a window, a headless run on a data
    // folder, a page reloaded by the browser); a level asked for, or a level file, is played as
    // asked.
    if (!options.Level && !options.LevelFile)
        start = MainGameManager::LevelReached(game->m_Engine->SceneCount());
    game->m_Engine->LoadSceneNow(start);
    return game;
}

int Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ParseResult parsed = ParseCommandLine(args);
    if (!parsed.error.empty()) {
        std::cerr << "sinkhole: " << parsed.error << "\n";
        return 2;
    }
    const Options& o = parsed.options;
    if (o.Help) {
        std::cout << HelpText();
        return 0;
    }
    if (!o.CheckLevels.empty()) return RunLevelCheck(o.CheckLevels, std::cout);
    // A script is checked before anything starts, so a bad line costs no run.
    ScriptParseResult script;
    if (o.Script) {
        script = LoadScript(*o.Script);
        if (!script.error.empty()) {
            std::cerr << "sinkhole: " << script.error << "\n";
            return 2;
        }
    }
    if (o.Replay) return RunReplay(o, std::cout, std::cerr);
    if (o.Balance) return RunBalance(o, std::cerr);
    // A window run always records, so that F9 can save the level being played.
    const bool recording = o.Record || (!o.Headless && !o.Screenshot);
    std::string error;
    int code = 2;
    auto game = recording ? CreateRecordedGame(o, error, o.Record.has_value(), &code)
                          : Game::Create(o, error, {}, &code);
    if (!game) {
        std::cerr << "sinkhole: " << error << "\n";
        return code;
    }
    sk::ReplayRecorder* recorder = game->engine().FindModule<sk::ReplayRecorder>();
    auto saveRecord = [&](int code) {
        if (!o.Record) return code;
        sk::Replay whole = recorder->WholeRun();
        DescribeRun(whole, o);
        std::string saveError;
        if (!SaveReplay(*o.Record, whole, saveError)) {
            std::cerr << "sinkhole: " << saveError << "\n";
            return code ? code : 1;
        }
        return code;
    };
    if (o.Headless) return saveRecord(RunHeadless(*game, script.commands, std::cout, std::cerr));
    if (o.Screenshot) {
        ScreenshotOptions so;
        so.File = o.Screenshot->string();
        so.Frames = o.Frames.value_or(1);
        // The picture can show a scripted or bot-played moment.
        std::optional<Bot> bot;
        if (o.Bot) bot.emplace(o.BotLevels, o.BotUpgrades);
        ScriptPlayer player(script.commands, o.Script ? o.Script->string() : "script", std::cout);
        long long frame = 0;
        bool failed = false;
        int code = RunScreenshot(game->engine(), so, [&](sk::Engine&) {
            double t = static_cast<double>(frame++) * so.FrameStep;
            if (bot) bot->Step();
            std::string scriptError;
            if (!failed && !player.Feed(t, scriptError)) {
                std::cerr << "sinkhole: " << scriptError << "\n";
                failed = true;
            }
        });
        return failed ? 1 : code;
    }
    WindowOptions window;
    window.AfterFrame = [&](sk::Engine& engine) {
        return SaveLevelReplayOnKey(engine, o, game->DataDir(), std::cout);
    };
    return saveRecord(RunWindowed(game->engine(), window));
}

}  // namespace app
