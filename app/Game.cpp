/*
 * Picks one kind of run from the command line, carries it out and tears the game down in a fixed
 * order. Level checks, replays and balance reports return before Main makes a game of its own. The
 * other runs get one from Create or CreateRecordedGame, then hand it or its engine to the
 * headless, screenshot or window loop. That loop's result becomes the exit code unless a script
 * error or a failed save changes it.
 */
#include "app/Game.h"

#include <iostream>
#include <optional>

#include "app/Balance.h"
#include "app/Bot.h"
#include "app/GameStart.h"
#include "app/Headless.h"
#include "app/LevelChecker.h"
#include "app/ReplayRun.h"
#include "app/Screenshot.h"
#include "app/Script.h"
#include "app/WindowRun.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/replay/ReplayRecorder.h"
#include "platform/services/Analytics.h"
#include "platform/services/Settings.h"

namespace app {

// Members, m_Lock among them, are destroyed only after this body, so the steps below run while the
// folder is still locked. GameStart sets m_OwnsStore once it has installed the SQLite store; a
// game dropped earlier, say on a taken lock, leaves the current store alone.
Game::~Game() {
    // The scene's components may still write settings while they are destroyed.
    m_Engine.reset();
    sk::Analytics::CloseFile();
    // The file is closed before the lock lets go of the folder.
    if (m_OwnsStore) sk::Settings::Use(nullptr);
}

std::unique_ptr<Game> Game::Create(const Options& options, std::string& error,
                                   const std::function<void(sk::Engine&)>& beforeFirstScene, int* exitCode) {
    return GameStart(options, beforeFirstScene).Finish(error, exitCode);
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
    // The run's own failure code wins over a failed save: 1 stays 1, while 0 becomes 1. Without
    // o.Record it returns before touching recorder, which may be null then.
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
            // The old count is used, so the first call feeds the script t = 0 and the third 2 *
            // FrameStep.
            double t = static_cast<double>(frame++) * so.FrameStep;
            if (bot) bot->Step();
            std::string scriptError;
            // The first script error latches: it is printed once and feeding stops, while the bot
            // and the frames go on and the exit code ends as 1.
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
