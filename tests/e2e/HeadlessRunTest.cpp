// Whole runs through the program's own entry point: command line, level files, settings file,
// scripted input on the real input path, physics, and the dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/Bot.h"
#include "app/Dump.h"
#include "app/Game.h"
#include "app/Headless.h"
#include "content/BuildList.h"
#include "content/LevelFile.h"
#include "platform/core/Log.h"
#include "platform/core/Math.h"
#include "platform/input/Input.h"
#include "platform/services/SqliteSettingsStore.h"
#include "tests/e2e/AppRun.h"
#include "tests/e2e/E2eFixture.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Plays whole runs and checks what they dump. Many tests write a level or a timed script into the
// fixture's folder, hand it to RunApp and read the exit code, the messages and the dumps. Tests
// that must react to what happened use Session instead, which makes the game inside the test and
// moves it on frame by frame, with the bot for play and Tap for buttons. Settings pass from one
// run to another only through a shared data folder, so a test of a restart names the same folder
// again.
class HeadlessRunTest : public E2eTest {
protected:
    // A small valid level, as text.
    static std::string LevelText() {
        return R"({"name": "Line", "sceneIndex": 0,
          "tracks": {"time": {"object": "TimeUpgrade"}, "size": {"object": "SizeUpgrade"},
                     "speed": {"object": "SpeedUpgrade"}},
          "hole": {"position": [0, 0, -10]}, "boss": {"position": [0, 0, 25], "damageThreshold": 0.5},
          "units": [{"kind": "smallSoldier", "position": [0, 0, -6]}]})";
    }
    // A level with `n` small soldiers in a line ahead of the hole (+z, one unit apart from
    // z = -6) and, unless `onlyLine`, a squad far out of reach.
    std::string LineLevel(int n, bool onlyLine) {
        json units = json::array();
        for (int i = 0; i < n; ++i)
            units.push_back({{"kind", "smallSoldier"}, {"position", {0, 0, -6 + i}}, {"rotation", 180}});
        // Four soldiers at x = 16 that the drag up the line does not reach. They keep some units
        // left, so the collecting phase has to end by its countdown.
        if (!onlyLine)
            for (int i = 0; i < 4; ++i)
                units.push_back({{"kind", "smallSoldier"}, {"position", {16, 0, 15 + i}}, {"rotation", 180}});
        json level = LineLevelJson(units, 0.5f);
        return Write("line.json", level.dump());
    }
};

}  // namespace

TEST_F(HeadlessRunTest, CollectingPhaseSwallowsPaysAndEndsByTime) {
    // Nine in the line and four far away make the total of 13 checked below.
    std::string level = LineLevel(9, false);
    // A slow drag straight up the line; the countdown runs out 6 s after the start.
    std::string script = Write("run.script", R"(
at 0.5 dump
at 0.6 tap @StartButton
at 1.0 dump
at 1.2 drag 270 480 270 530 3.0
at 4.8 dump
at 8.0 dump
)");
    AppRun r = RunApp(
        {"--headless", "--level-file", level, "--script", script, "--data-dir", (dir / "data").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Four dumps come from the script and one from the end of the run.
    ASSERT_EQ(r.dumps.size(), 5u);
    const json& menu = r.dumps[0];
    EXPECT_EQ(menu["screen"], "MENU");
    EXPECT_EQ(menu["money"], 154.0);
    EXPECT_EQ(menu["settings"]["LevelNum"], 1);
    EXPECT_EQ(menu["units"]["total"], 13);

    const json& started = r.dumps[1];
    EXPECT_EQ(started["screen"], "GAME");
    EXPECT_TRUE(started["gameStarted"]);
    EXPECT_TRUE(started["collecting"]);

    const json& collected = r.dumps[2];
    EXPECT_TRUE(collected["collecting"]);
    // The ninth soldier may or may not fall in, but eight are needed, since the checks of the
    // hole's growth below rest on them.
    int swallowed = collected["units"]["swallowed"];
    EXPECT_GE(swallowed, 8) << collected.dump();
    EXPECT_LE(swallowed, 9);
    EXPECT_EQ(collected["units"]["left"], 13 - swallowed);
    // Each unit pays 10 on top of the starting 154: eight give 234 and nine give 244.
    EXPECT_FLOAT_EQ(collected["money"].get<float>(), 154.f + 10.f * swallowed);
    EXPECT_FLOAT_EQ(collected["settings"]["MoneyTotalIncome"].get<float>(), 154.f + 10.f * swallowed);
    EXPECT_GT(collected["hole"]["scale"].get<float>(), 1.f) << "eight units grow the hole";
    // The ring shows the units swallowed since the growth.
    EXPECT_NEAR(collected["hole"]["ring"].get<float>(), static_cast<float>(swallowed - 8) / 8.f, 1e-3f);

    // Taken at 8.0 s. The start tap came at 0.6 s, so the six seconds ran out at about 6.6 s.
    const json& timeUp = r.dumps[3];
    EXPECT_FALSE(timeUp["collecting"]) << "six seconds of collecting are over";
    EXPECT_EQ(timeUp["hole"]["timeLeft"], 0.0);
    // The same count as at 4.8 s: nothing more fell in during the rest of the countdown.
    EXPECT_EQ(timeUp["units"]["swallowed"], swallowed);

    // The money was written to the file as it was earned.
    sk::SqliteSettingsStore stored(dir / "data" / "settings.db");
    auto money = stored.Get("MoneyTotalIncome");
    ASSERT_TRUE(money.has_value());
    // std::get throws unless the value was stored as a float, so this checks the stored type along
    // with the amount.
    EXPECT_FLOAT_EQ(std::get<float>(*money), 154.f + 10.f * swallowed);
    EXPECT_TRUE(fs::exists(dir / "data" / "analytics.jsonl"));
}

TEST_F(HeadlessRunTest, CollectingEndsWhenEveryUnitIsSwallowed) {
    // No far squad this time, so the hole can swallow everything there is.
    std::string level = LineLevel(3, true);
    std::string script = Write("run.script", R"(
at 0.6 tap @StartButton
at 1.2 drag 270 480 270 520 1.2
at 3.0 dump
)");
    AppRun r = RunApp({"--headless", "--level-file", level, "--script", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json& d = r.dumps[0];
    EXPECT_EQ(d["units"]["swallowed"], 3);
    EXPECT_EQ(d["units"]["left"], 0);
    EXPECT_FALSE(d["collecting"]);
    // The dump comes 2.4 s after the start tap, so about 3.6 of the six seconds are still on the
    // clock.
    EXPECT_GT(d["hole"]["timeLeft"].get<float>(), 1.f) << "ended before the countdown";
    // Three units at 10 each on top of 154.
    EXPECT_FLOAT_EQ(d["money"].get<float>(), 184.f);
}

TEST_F(HeadlessRunTest, SameSeedAndScriptGiveTheSameRun) {
    std::string script = Write("run.script", R"(
at 0.6 tap @StartButton
at 1.0 drag 270 480 200 560 2.0
at 3.2 drag 270 480 350 420 2.0
at 5.5 dump
)");
    // Neither run names a data folder, so the second does not start from money or levels the first
    // one stored.
    AppRun a = RunApp({"--headless", "--level", "1", "--seed", "7", "--script", script});
    AppRun b = RunApp({"--headless", "--level", "1", "--seed", "7", "--script", script});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // Compares the whole dump in the middle of the run and then the last one, so a difference in
    // any dumped value fails the test.
    EXPECT_EQ(a.dumps[0], b.dumps[0]);
    EXPECT_EQ(a.last(), b.last());
    // Two runs in which nothing happened would also be equal, so something must have been
    // swallowed.
    EXPECT_GT(a.dumps[0]["units"]["swallowed"].get<int>(), 0);
}

TEST_F(HeadlessRunTest, BotCollectsOnTheFirstLevel) {
    // No frame count is given: the bot's play decides how long the run lasts.
    AppRun r =
        RunApp({"--headless", "--level", "1", "--seed", "1", "--bot", "--data-dir", (dir / "data").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json& d = r.last();
    EXPECT_FALSE(d["collecting"]);
    // More than eight, so the hole has grown at least once, as its scale below confirms.
    EXPECT_GT(d["units"]["swallowed"].get<int>(), 8);
    EXPECT_GT(d["money"].get<float>(), 154.f);
    EXPECT_EQ(d["settings"]["MoneyTotalIncome"], d["money"]);
    EXPECT_GT(d["hole"]["scale"].get<float>(), 1.f);
    // Played on to the end of the fight.
    EXPECT_EQ(d["screen"], "OVER");
    EXPECT_TRUE(d["gameWin"]);
    // The win raised the number from 1 to 2.
    EXPECT_EQ(d["settings"]["LevelNum"], 2);
}

TEST_F(HeadlessRunTest, BadInputExitsWithTwoAndSaysWhere) {
    // The first unit is valid and the second has an unknown kind, so the message has to name index
    // 1 and not merely the file.
    json broken = json::parse(R"({"name": "B", "sceneIndex": 0,
      "tracks": {"time": {"object": "T"}, "size": {"object": "S"}, "speed": {"object": "P"}},
      "hole": {"position": [0, 0, -10]}, "boss": {"position": [0, 0, 25], "damageThreshold": 0.5},
      "units": [{"kind": "smallSoldier", "position": [0, 0, -5]}, {"kind": "tonk", "position": [0, 0, -4]}]})");
    std::string level = Write("broken.json", broken.dump());
    std::string script = Write("bad.script", "at 1 dump\nat 2 tap 10\n");
    struct Case {
        std::vector<std::string> args;
        // Each of these texts must appear somewhere in the error output.
        std::vector<std::string> mentions;
    };
    // The Write calls inside the table run while it is built, so every file exists before the
    // first run starts.
    const std::vector<Case> cases = {
        {{"--frames", "x"}, {"--frames", "'x'"}},
        {{"--headless", "--level-file", level}, {"broken.json", "units[1].kind", "tonk"}},
        {{"--headless", "--level-file", (dir / "none.json").string()}, {"none.json", "cannot open"}},
        // Numbers the JSON reader cannot hold once aborted the program.
        {{"--headless", "--level-file", Write("huge.json", "1e999")}, {"huge.json", "number overflow"}},
        {{"--headless", "--level-file", Write("tiny.json", "[-1e400]")}, {"tiny.json", "number overflow"}},
        {{"--headless", "--level-file", "/dev/zero"}, {"/dev/zero", "not a regular file"}},
        // The list's mistake as much as the file's: it says who named the missing file.
        {{"--headless", "--levels-dir",
          (fs::path(Write("buildlist.json", R"({"levels": ["gone.json"]})")).parent_path()).string()},
         {"buildlist.json: levels[0]: names \"gone.json\"", "gone.json: cannot open"}},
        {{"--headless", "--script", script}, {"bad.script:2:"}},
        {{"--headless", "--level", "99"}, {"--level 99", "build list"}},
    };
    for (auto& c : cases) {
        AppRun r = RunApp(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args[1];
        for (auto& m : c.mentions) EXPECT_NE(r.err.find(m), std::string::npos) << r.err << " lacks " << m;
        // A refused run must stop before it has dumped anything.
        EXPECT_TRUE(r.dumps.empty());
    }
    // The counterpart to the refusals: good arguments exit with 0. Without a start tap the game
    // stays on its menu for all 600 frames, and the one dump is the closing one.
    AppRun ok = RunApp({"--headless", "--frames", "600"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    ASSERT_EQ(ok.dumps.size(), 1u);
    EXPECT_EQ(ok.last()["frame"], 600);
    EXPECT_EQ(ok.last()["screen"], "MENU");
}

TEST_F(HeadlessRunTest, CorruptSettingsAreMovedAsideAndTheGameStarts) {
    // The stream creates the file but not its folder, so dir/data must already exist here.
    std::ofstream(dir / "data" / "settings.db") << "not a database, but the player's file all the same";
    AppRun r = RunApp({"--headless", "--frames", "30", "--data-dir", (dir / "data").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json& d = r.last();
    EXPECT_EQ(d["money"], 154.0) << "defaults";
    // Exactly one log line may name the file: none would hide the loss from the player, and more
    // would repeat it.
    int warnings = 0;
    for (auto& line : d["log"])
        if (line.get<std::string>().find("settings.db") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
    // Only the start of the name is compared, because the rest changes from run to run. The file
    // must still be there under its new name, not deleted.
    int moved = 0;
    for (auto& e : fs::directory_iterator(dir / "data"))
        if (e.path().filename().string().rfind("settings.db.corrupt-", 0) == 0) ++moved;
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(d["settings"]["LevelNum"], 1) << "the fresh file takes the first frame's write";
}

namespace {

// A run driven from the test, frame by frame, for stories longer than one command line.
class Session {
public:
    // Uses EXPECT because gtest's ASSERT macros return from the function and cannot stand in a
    // constructor. A game that could not be made is therefore reported here, and the test goes on.
    explicit Session(std::vector<std::string> args) {
        std::string error;
        app::ParseResult parsed = app::ParseCommandLine(args);
        EXPECT_EQ(parsed.error, "");
        game = app::Game::Create(parsed.options, error);
        EXPECT_NE(game, nullptr) << error;
    }
    sk::Engine& engine() { return game->engine(); }
    // Every frame is given the same length, so the run does not depend on how fast the machine is.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine().Frame(app::kHeadlessFrame);
    }
    // Plays the level with the bot until its end screen is up.
    void PlayToEndScreen() {
        app::Bot bot(1);
        // The bot acts before each frame, and its Step turns false when it has finished. The limit
        // of 60 * 120 = 7200 frames stops a game that never ends, and the count of results below
        // then fails.
        for (int i = 0; i < 60 * 120 && bot.Step(); ++i) engine().Frame(app::kHeadlessFrame);
        // A failure here returns from this helper only; the calling test carries on.
        ASSERT_EQ(bot.Results().size(), 1u);
    }
    void Tap(const std::string& name) {
        // The place is looked up at the moment of the tap, so the named control must be on the
        // screen that is up now.
        auto p = app::ScreenPointOf(name);
        ASSERT_TRUE(p.has_value()) << name;
        auto& input = sk::Input::Get();
        // The same finger id goes down and up, which makes the two events one tap.
        input.FingerDown(77, *p);
        input.FingerUp(77, *p);
        // Gives the game frames in which to act on the touch before the caller looks at the
        // result.
        Frames(3);
    }
    json Dump() { return app::DumpState(0.0); }
    std::unique_ptr<app::Game> game;
};

}  // namespace

TEST_F(HeadlessRunTest, WinThenNextLevelShowsTheStoredLevelNumber) {
    Session s({"--headless", "--level", "1", "--data-dir", (dir / "data").string()});
    // Lets the menu come up before the bot starts to play.
    s.Frames(30);
    s.PlayToEndScreen();
    // A copy taken before the tap below, which replaces the scene it describes.
    json won = s.Dump();
    EXPECT_EQ(won["screen"], "OVER");
    EXPECT_TRUE(won["gameWin"]) << "level 1 is won without upgrades";
    EXPECT_TRUE(won["fight"]["win"]);
    EXPECT_EQ(won["settings"]["LevelNum"], 2);
    s.Tap("NextLevelButton");
    s.Frames(30);
    json next = s.Dump();
    EXPECT_EQ(next["scene"], "level02");
    EXPECT_EQ(next["screen"], "MENU");
    EXPECT_EQ(next["settings"]["LevelNum"], 2);
    // LevelIndex counts from 0 and LevelNum from 1, so the second level is stored as 1 and 2.
    EXPECT_EQ(next["settings"]["LevelIndex"], 1);
    EXPECT_EQ(next["labels"]["m_LevelNumText"], "2");
}

// The campaign goes on where the player left it: after two won levels a new start on the same
// data folder opens the third; a shorter build list opens its last level; `--level` and a fresh
// folder still open what they always did.
TEST_F(HeadlessRunTest, NewStartOpensTheLevelReached) {
    // Seven soldiers from z = -6 to z = 0. All three levels share this layout, so only the scene's
    // name tells them apart.
    json units = json::array();
    for (int i = 0; i < 7; ++i)
        units.push_back({{"kind", "smallSoldier"}, {"position", {0, 0, -6 + i}}, {"rotation", 180}});
    const std::vector<std::string> names = {"first", "second", "third"};
    for (const char* list : {"long", "short"}) fs::create_directories(dir / list);
    // Both folders get all three files, but the short list names only two. What opens is therefore
    // decided by the list and not by which files exist.
    for (const std::string& n : names) {
        Write("long/" + n + ".json", LineLevelJson(units, 0.3f).dump());
        Write("short/" + n + ".json", LineLevelJson(units, 0.3f).dump());
    }
    Write("long/buildlist.json", R"({"levels": ["first.json", "second.json", "third.json"]})");
    Write("short/buildlist.json", R"({"levels": ["first.json", "second.json"]})");
    const std::string data = (dir / "data").string();
    // Puts the list's folder first and the case's own arguments after it.
    auto run = [&](const char* list, std::vector<std::string> more) {
        std::vector<std::string> args = {"--headless", "--levels-dir", (dir / list).string()};
        args.insert(args.end(), more.begin(), more.end());
        return RunApp(args);
    };

    AppRun played = run("long", {"--bot", "--bot-levels", "2", "--data-dir", data});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    // The log must show both wins, so the stored place checked next was reached by winning.
    const std::string log = played.last()["log"].dump();
    ASSERT_NE(log.find("bot: first: win"), std::string::npos) << log;
    ASSERT_NE(log.find("bot: second: win"), std::string::npos) << log;
    EXPECT_EQ(played.last()["settings"]["LevelNum"], 3);
    EXPECT_EQ(played.last()["settings"]["LevelIndex"], 2);

    struct Case {
        const char* what;
        const char* list;
        std::vector<std::string> args;
        const char* scene;
        const char* label;
    };
    // The stored index is 2. The long list has a level there; the short one ends at index 1, so
    // its last level opens. The label shows the stored LevelNum and not the open scene, so it
    // stays 3 even when the first level is asked for, and only starts without that folder show 1.
    const std::vector<Case> cases = {
        {"started again", "long", {"--frames", "5", "--data-dir", data}, "third", "3"},
        {"a shorter list", "short", {"--frames", "5", "--data-dir", data}, "second", "3"},
        {"a level asked for", "long", {"--level", "1", "--frames", "5", "--data-dir", data}, "first", "3"},
        {"a fresh folder", "long", {"--frames", "5", "--data-dir", (dir / "fresh").string()}, "first", "1"},
        {"no folder", "long", {"--frames", "5"}, "first", "1"},
    };
    // Three of the cases use the same data folder one after another, so each also relies on the
    // one before it having left the place alone.
    for (const Case& c : cases) {
        AppRun r = run(c.list, c.args);
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.last()["scene"], c.scene) << c.what;
        EXPECT_EQ(r.last()["labels"]["m_LevelNumText"], c.label) << c.what;
    }
    // Nothing was won since: the place is kept as it was.
    AppRun after = run("long", {"--frames", "5", "--data-dir", data});
    // Neither the short list's lower index nor the level asked for by number may have been written
    // back over the 2.
    EXPECT_EQ(after.last()["settings"]["LevelIndex"], 2);
}

TEST_F(HeadlessRunTest, LossThenTryAgainKeepsTheUpgrades) {
    // Every shipped fight can be won without upgrades; this one asks for every unit, and a slow hole
    // cannot reach the far one in time.
    json level = json::parse(LevelText());
    level["boss"]["damageThreshold"] = 1.0;
    // The far soldier stands at (15, 18) and the hole starts at (0, -10), about 31.8 units apart
    // in a straight line.
    level["hole"]["moveSpeed"] = 2;
    level["units"] = json::parse(R"([
      {"kind": "smallSoldier", "position": [0, 0, -6]}, {"kind": "smallSoldier", "position": [15, 0, 18]}])");
    Write("lost.json", level.dump());
    Write("buildlist.json", R"({"levels": ["lost.json"]})");
    // The levels folder is the fixture's own folder, where the two files above were written.
    Session s({"--headless", "--levels-dir", dir.string(), "--data-dir", (dir / "data").string()});
    s.Frames(30);
    s.Tap("TimeUpgradeBtn");
    // An ASSERT, because the checks after the loss say nothing unless the upgrade was really
    // bought.
    ASSERT_EQ(s.Dump()["tracks"]["time"]["level"], 1);
    s.PlayToEndScreen();
    // Kept for its money, which is compared with the amount after the next start of the level.
    json lost = s.Dump();
    EXPECT_EQ(lost["screen"], "OVER");
    EXPECT_TRUE(lost["gameLose"]);
    EXPECT_EQ(lost["settings"]["LevelNum"], 1) << "a loss does not raise the level number";
    s.Tap("TryAgainButton");
    s.Frames(30);
    json again = s.Dump();
    // The same scene again: a loss offers the same level and does not move on through the list.
    EXPECT_EQ(again["scene"], "lost");
    EXPECT_EQ(again["screen"], "MENU");
    EXPECT_EQ(again["tracks"]["time"]["level"], 1);
    // The upgrade must be in the settings as well as on the track shown in the menu.
    EXPECT_EQ(again["settings"]["Level_TimeUpgrade"], 1);
    // Starting again neither gives back the price of the upgrade nor takes away what was earned
    // before the loss.
    EXPECT_EQ(again["money"], lost["money"])
        << lost["settings"].dump() << " " << again["settings"].dump() << lost["units"].dump();
}

// After the kick the dropped camera comes to rest over the field (not in the tree line behind
// its end) and sees both the boss, head to feet, and the hole.
TEST_F(HeadlessRunTest, LoseScreenCameraRestsOnTheFieldWithBossAndHoleInView) {
    // Only the start is tapped and the hole is never dragged, so the player does nothing to win
    // the fight.
    std::string script = Write("lose.script", "at 0.5 tap @StartButton\n");
    for (int level : {1, 4, 8, 11}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        // The 2400 frames have to cover the collecting, the fight and the camera's fall, since
        // only the last dump is read.
        AppRun r =
            RunApp({"--headless", "--level", std::to_string(level), "--script", script, "--frames", "2400"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json& d = r.last();
        // An ASSERT, because the camera is judged only after a loss.
        ASSERT_TRUE(d["gameLose"]);
        ASSERT_EQ(d["camera"]["framing"], "Drop");
        char name[32];
        // The number is padded to two digits: level 4 is level04.json.
        std::snprintf(name, sizeof name, "level%02d.json", level);
        json file = json::parse(std::ifstream(DefaultLevelsDir() / name));
        // The near edge of the ground: its centre's z less half its depth. A centre at 5 with a
        // depth of 40 would give -15.
        const float zMin =
            file["ground"]["center"][2].get<float>() - file["ground"]["size"][1].get<float>() / 2.f;
        auto vec = [](const json& j) {
            return sk::Vec3(j[0].get<float>(), j[1].get<float>(), j[2].get<float>());
        };
        const sk::Vec3 eye = vec(d["camera"]["position"]), forward = vec(d["camera"]["forward"]);
        // The eye must lie more than one unit inside that edge.
        EXPECT_GT(eye.z, zMin + 1.f);
        // The position stands for the feet, and the point five units above it for the head.
        const sk::Vec3 boss = vec(d["boss"]["position"]);
        // 60 degrees of view from top to bottom, a few kept spare at the edges.
        for (sk::Vec3 p : {vec(d["hole"]["position"]), boss, boss + sk::Vec3(0.f, 5.f, 0.f)}) {
            // Made one unit long, so that its y is the sine of its angle above the horizontal.
            const sk::Vec3 to = glm::normalize(p - eye);
            // How far the point lies above or below the middle of the view. A forward y of -0.5
            // looks down 30 degrees; a point 10 degrees below the horizontal is then 20 off the
            // middle and passes. Sideways angles are not measured.
            const float pitch = glm::degrees(std::asin(to.y) - std::asin(forward.y));
            // Half of the 60 degrees is 30, so a limit of 26 keeps 4 spare at the top and at the
            // bottom.
            EXPECT_LT(std::abs(pitch), 26.f) << p.x << "," << p.y << "," << p.z;
        }
    }
}
