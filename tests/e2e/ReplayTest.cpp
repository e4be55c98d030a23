// Replays: a window run driven by synthetic touches at varying frame times, and scripted and bot
// runs, recorded and played back headless to the same state; replays that do not fit refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/Dump.h"
#include "app/Game.h"
#include "app/Headless.h"
#include "app/ReplayRun.h"
#include "app/WindowRun.h"
#include "game/flow/MainGameManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Screen.h"
#include "platform/input/Input.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/replay/ReplayRecorder.h"
#include "tests/e2e/AppRun.h"
#include "tests/e2e/E2eFixture.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class ReplayTest : public E2eTest {
protected:
    // Seven soldiers in a line ahead of the hole and two off to the side: a short level whose
    // fight is decided a few seconds after the start.
    std::string LineLevel(float threshold) {
        json units = json::array();
        // The line runs from z = -6 to z = 0, one unit apart; the pair stands at x = 6, z = -8 and
        // -7. The file name is fixed, so a second call in the same test would overwrite the first
        // level.
        for (int i = 0; i < 7; ++i)
            units.push_back({{"kind", "smallSoldier"}, {"position", {0, 0, -6 + i}}, {"rotation", 180}});
        for (int i = 0; i < 2; ++i)
            units.push_back({{"kind", "smallSoldier"}, {"position", {6, 0, -8 + i}}, {"rotation", 180}});
        json level = LineLevelJson(units, threshold);
        return Write("line.json", level.dump());
    }
};

// The fields a player would call "the same game".
void ExpectSameOutcome(const json& a, const json& b) {
    // `time` is left out, and callers that need it compare it themselves. Both dumps must hold
    // each key read here, because a const json does not create a missing one.
    EXPECT_EQ(a["money"], b["money"]);
    EXPECT_EQ(a["units"], b["units"]);
    EXPECT_EQ(a["hole"]["position"], b["hole"]["position"]);
    EXPECT_EQ(a["hole"]["scale"], b["hole"]["scale"]);
    EXPECT_EQ(a["fight"], b["fight"]);
    EXPECT_EQ(a["screen"], b["screen"]);
    EXPECT_EQ(a["gameWin"], b["gameWin"]);
    EXPECT_EQ(a["boss"], b["boss"]);
    EXPECT_EQ(a["settings"], b["settings"]);
    EXPECT_EQ(a["levelTime"], b["levelTime"]);
    EXPECT_EQ(a["frame"], b["frame"]);
}

TEST_F(ReplayTest, WindowRunWithTouchesAndVaryingFrameTimesReplaysHeadless) {
    app::Options o;
    o.Silent = true;
    o.LevelFile = LineLevel(0.3f);
    o.DataDir = dir / "data";
    o.Seed = 5;
    // The callback fills `first` while Create is still running, so it describes the engine before
    // any frame. It has to be declared before Create and is ready to hand to the recorder once
    // Create returns.
    sk::ReplayStart first;
    std::string error;
    auto game =
        app::Game::Create(o, error, [&](sk::Engine& e) { first = sk::ReplayRecorder::CaptureStart(e, 0.0); });
    ASSERT_TRUE(game) << error;
    sk::ReplayRecorder& recorder = app::StartRecording(*game, first);

    // Frame times from 1/120 s to a 0.15 s stall (cut to the engine's longest frame).
    const float times[] = {0.016f, 0.009f, 0.031f, 0.0125f, 0.022f, 0.15f, 0.0083f, 0.04f, 0.017f};
    // Written by the callbacks below and read after the window closes. For `quitAt` and `f9At`, 0
    // means "not yet".
    std::ostringstream f9Dump;
    std::string notice;
    uint64_t quitAt = 0;
    uint64_t f9At = 0;
    WindowOptions w;
    w.Width = 270;
    w.Height = 480;
    w.Offscreen = true;
    w.Vsync = false;
    size_t timeIndex = 0;
    // Ignores the measured time and hands out the nine values in turn, the tenth call starting
    // again at 0.016, so the run does not depend on how fast the machine draws.
    w.FrameTime = [&](float) { return times[timeIndex++ % std::size(times)]; };
    bool started = false, down = false, lifted = false;
    // Plays the part of the user. The flags take it through tap, press, drag and release in that
    // order, at most one of these stages per frame, timed by the recorder's clock rather than by
    // frame number because frame lengths vary.
    w.BeforePoll = [&](sk::GlWindow& win, uint64_t frame) {
        double t = recorder.RunTime();
        auto* mgm = MainGameManager::Instance();
        // Flips y, as the window counts from the top: in a 480 pixel high window y = 240 becomes
        // 0.5 and y = 280 about 0.417.
        auto touch = [&](sk::GlWindow::TouchPhase phase, float x, float y) {
            // Pixels (origin lower left) to the window's normalized touch position.
            win.PostTouch(phase, 3, x / static_cast<float>(sk::Screen::Width()),
                          1.f - y / static_cast<float>(sk::Screen::Height()));
        };
        if (!started && t > 0.5) {
            // While the button has no screen point, `started` stays false and the lookup is
            // repeated on the next frame.
            auto p = app::ScreenPointOf("StartButton");
            if (p) {
                touch(sk::GlWindow::TouchPhase::Down, p->x, p->y);
                touch(sk::GlWindow::TouchPhase::Up, p->x, p->y);
                started = true;
            }
        } else if (started && !down && t > 1.0) {
            touch(sk::GlWindow::TouchPhase::Down, 135.f, 240.f);
            down = true;
        } else if (down && !lifted) {
            // Up the line, swaying a little to the side.
            float k = static_cast<float>(std::min(1.0, (t - 1.0) / 0.4));
            // `k` grows from 0 to 1 in the 0.4 s after t = 1.0 and then stays there: at t = 1.2
            // the finger is at y = 260, from 1.4 on at y = 280.
            touch(sk::GlWindow::TouchPhase::Move, 135.f + 6.f * std::sin(static_cast<float>(t) * 3.f),
                  240.f + 40.f * k);
            if (t > 6.0) {
                touch(sk::GlWindow::TouchPhase::Up, 135.f, 280.f);
                lifted = true;
            }
        }
        // Presses F9 once, on the first frame that finds the level over. The manager pointer is
        // tested first because it may be null.
        if (mgm && mgm->GameScreen() == EGameScreen::OVER && !f9At) {
            win.PostKeyDown(sk::Key::F9);
            f9At = frame;
        }
        // Lets the game run on after F9, so the two recordings end on different frames: with F9 at
        // frame 500 the quit is posted at 531, by the next line in the same call.
        if (f9At && !quitAt && frame > f9At + 30) quitAt = frame;
        if (quitAt && frame == quitAt) win.PostQuit();
        if (frame > 6000) win.PostQuit();  // never hang the suite
    };
    w.AfterFrame = [&](sk::Engine& engine) -> std::string {
        // Saves in the frame that sees the key go down. The state dump goes to `f9Dump` and the
        // returned message is kept in `notice`; both are checked after the run.
        if (!sk::Input::GetKeyDown(sk::Key::F9)) return "";
        notice = app::SaveLevelReplay(engine, o, game->DataDir(), f9Dump);
        return notice;
    };
    int code = RunWindowed(game->engine(), w);
    // Comes before the checks on the run, which would otherwise fail on a machine that cannot open
    // the window.
    if (code != 0) GTEST_SKIP() << "no offscreen window here";
    ASSERT_TRUE(quitAt) << "the level did not end";
    // The final state and the recording must be taken while the game still exists; neither the
    // game nor `recorder` is used after the reset below.
    json windowEnd = app::DumpState(recorder.RunTime());
    sk::Replay whole = recorder.WholeRun();
    app::DescribeRun(whole, o);
    std::string file = (dir / "window.replay").string();
    ASSERT_TRUE(app::SaveReplay(file, whole, error)) << error;
    game.reset();

    EXPECT_EQ(windowEnd["screen"], "OVER");
    // At least five of the nine units, so that the comparison is between games that were really
    // played and not two idle ones.
    EXPECT_GE(windowEnd["units"]["swallowed"].get<int>(), 5) << windowEnd.dump();
    EXPECT_NE(windowEnd["fight"]["share"], 0.0);

    AppRun r = RunApp({"--headless", "--replay", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u);
    ExpectSameOutcome(windowEnd, r.last());

    // F9 saved the level so far into the data folder and printed the dump its replay ends on.
    ASSERT_NE(notice.find("Replay saved: replays/line-"), std::string::npos) << notice;
    std::vector<fs::path> saved;
    for (auto& e : fs::directory_iterator(dir / "data" / "replays")) saved.push_back(e.path());
    // Exactly one file, which makes `saved[0]` certain to be the one F9 wrote.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].extension(), ".replay");
    AppRun f9 = RunApp({"--headless", "--replay", saved[0].string()});
    ASSERT_EQ(f9.exitCode, 0) << f9.err;
    json atF9 = json::parse(f9Dump.str());
    ExpectSameOutcome(atF9, f9.last());
    // Run time must agree here as well, which ExpectSameOutcome does not check.
    EXPECT_EQ(atF9["time"], f9.last()["time"]);
}

TEST_F(ReplayTest, ScriptedAndBotRunsReplayToTheSameDumps) {
    std::string level = LineLevel(0.5f);
    std::string script = Write("run.script", R"(
at 0.6 tap @StartButton
at 1.0 dump
at 1.2 drag 270 480 290 540 2.5
at 2.5 key O
at 3.0 dump
)");
    struct Case {
        std::vector<std::string> args;
    };
    // The first case dumps twice in the middle of the run, so states on the way are compared and
    // not just the end. The second spans two levels with upgrades bought between them.
    const std::vector<Case> cases = {
        {{"--headless", "--level-file", level, "--script", script, "--seed", "3"}},
        {{"--headless", "--level", "1", "--bot", "--bot-levels", "2", "--bot-upgrades"}},
    };
    for (const Case& c : cases) {
        std::string file = (dir / "run.replay").string();
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--record", file});
        AppRun recorded = RunApp(args);
        ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
        // Passes no level, seed, script or bot option: all of that has to come from the recording.
        AppRun replayed = RunApp({"--headless", "--replay", file});
        ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
        // Stops the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(replayed.dumps.size(), recorded.dumps.size()) << args[2];
        for (size_t i = 0; i < recorded.dumps.size(); ++i)
            EXPECT_EQ(recorded.dumps[i], replayed.dumps[i]) << i;
        // Far more frames than were recorded, yet below the 1080000 a replay may hold. It must end
        // with exit code 2 and a message, not with a picture.
        AppRun tooFar =
            RunApp({"--replay", file, "--screenshot", (dir / "x.png").string(), "--frames", "999999"});
        EXPECT_EQ(tooFar.exitCode, 2);
        EXPECT_NE(tooFar.err.find("frames"), std::string::npos) << tooFar.err;
    }
}

TEST_F(ReplayTest, AReplayedFrameLooksLikeTheRecordedOne) {
    std::string level = LineLevel(0.5f);
    std::string script = Write("run.script", R"(
at 0.6 tap @StartButton
at 1.2 drag 270 480 300 560 2.0
)");
    std::string file = (dir / "run.replay").string();
    AppRun recorded = RunApp({"--headless", "--level-file", level, "--script", script, "--record", file});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    std::string live = (dir / "live.png").string(), replayed = (dir / "replayed.png").string();
    // Drawn from the script, while the recording came from a separate headless run. Equal pictures
    // therefore also need the drawn and the headless run to reach the same state by frame 150.
    AppRun a = RunApp({"--level-file", level, "--script", script, "--screenshot", live, "--frames", "150"});
    // Exit code 3 is taken as no GL context, so the test is skipped and not failed.
    if (a.exitCode == 3) GTEST_SKIP() << "no offscreen GL context here";
    ASSERT_EQ(a.exitCode, 0) << a.err;
    AppRun b = RunApp({"--replay", file, "--screenshot", replayed, "--frames", "150"});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    auto bytes = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // A file that cannot be read gives an empty string, and two empty strings are equal; the size
    // check keeps that from passing.
    EXPECT_GT(bytes(live).size(), 1000u);
    EXPECT_EQ(bytes(live), bytes(replayed)) << "frame 150 drawn from the script and from its replay";
}

// The level being played (the third, with a fight), cut out of a longer run: it starts from the settings,
// random state and held-back input the level was loaded with.
TEST_F(ReplayTest, ALaterLevelReplaysFromItsOwnStart) {
    app::Options o;
    o.Headless = true;
    o.Bot = true;
    o.BotLevels = 3;
    o.BotUpgrades = true;
    o.Seed = 4;
    sk::ReplayStart first;
    std::string error;
    auto game =
        app::Game::Create(o, error, [&](sk::Engine& e) { first = sk::ReplayRecorder::CaptureStart(e, 0.0); });
    ASSERT_TRUE(game) << error;
    sk::ReplayRecorder& recorder = app::StartRecording(*game, first, false);
    std::ostringstream out, err;
    sk::Log::SetEcho(false);
    ASSERT_EQ(app::RunHeadless(*game, {}, out, err), 0) << err.str();
    std::string lines = out.str();
    lines.pop_back();  // the last line's end
    // Keeps the last dump alone: "a\nb" gives "b". With a single line rfind finds nothing, and
    // npos + 1 wraps to 0, which takes the whole text.
    json live = json::parse(lines.substr(lines.rfind('\n') + 1));
    // Taken after the run has ended in the third level and before the game is destroyed.
    sk::Replay level = recorder.CurrentLevel();
    app::DescribeRun(level, o);
    ASSERT_EQ(level.Start.SceneName, "level03");
    // A start frame above 0 and stored settings show that the replay begins partway through the
    // run and not from a fresh game.
    EXPECT_GT(level.Start.Frame, 0u);
    EXPECT_FALSE(level.Start.Settings.empty());
    std::string file = (dir / "level03.replay").string();
    ASSERT_TRUE(app::SaveReplay(file, level, error)) << error;
    game.reset();

    AppRun r = RunApp({"--headless", "--replay", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(live["screen"], "OVER");
    EXPECT_GT(live["fight"]["share"].get<double>(), 0.0);
    ExpectSameOutcome(live, r.last());
    // The times must agree too, although the replay skips the two levels played before this one.
    EXPECT_EQ(live["time"], r.last()["time"]);
}

TEST_F(ReplayTest, ChangedLevelOrBuildIsRefusedUnlessAnyway) {
    std::string level = LineLevel(0.5f);
    std::string file = (dir / "run.replay").string();
    AppRun recorded = RunApp({"--headless", "--level-file", level, "--frames", "90", "--record", file});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;

    // Another build: the build line no longer names this program.
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string otherBuild = text.str();
    // Skips the six characters of "build " and overwrites the 16 after them, leaving the rest as
    // it was. `otherBuild` is a copy, since `text` is needed unchanged for the cut-off file below.
    otherBuild.replace(otherBuild.find("build ") + 6, 16, "0123456789abcdef");
    std::string other = Write("other.replay", otherBuild);
    // Must run before the level file is changed, so that the build is the only thing that differs.
    AppRun refused = RunApp({"--headless", "--replay", other});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("another build"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--replay-anyway"), std::string::npos) << refused.err;

    // A changed level file.
    std::ofstream(level, std::ios::app) << "\n";
    refused = RunApp({"--headless", "--replay", file});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("line.json has changed"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("content hash"), std::string::npos) << refused.err;
    // No dump at all: the refusal comes before anything is played.
    EXPECT_TRUE(refused.dumps.empty());

    AppRun anyway = RunApp({"--headless", "--replay", file, "--replay-anyway"});
    EXPECT_EQ(anyway.exitCode, 0) << anyway.err;
    EXPECT_NE(anyway.err.find("warning"), std::string::npos) << anyway.err;
    ASSERT_EQ(anyway.dumps.size(), 1u);
    EXPECT_EQ(anyway.last()["money"], recorded.last()["money"]);
    // The 90 frames asked for when recording.
    EXPECT_EQ(anyway.last()["frame"], 90);

    // A cut-off file is an error naming the file and line, never a crash.
    std::string cut = Write("cut.replay", text.str().substr(0, text.str().size() / 2));
    AppRun bad = RunApp({"--headless", "--replay", cut});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("cut.replay:"), std::string::npos) << bad.err;
}

// A replay that starts outside its levels, or costs more than the format allows, is refused with
// exit 2 and a message naming the replay, never run on an empty scene.
TEST_F(ReplayTest, ReplaysPastTheirLevelsOrBoundsAreRefusedNamingTheReplay) {
    // A recording of three frames is a small valid replay; each case below spoils one place in it.
    std::string file = (dir / "run.replay").string();
    AppRun recorded = RunApp({"--headless", "--frames", "3", "--record", file});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string good = text.str();
    // Works on a fresh copy each time and changes the first match. If `from` is absent, the
    // expectation fails and the text comes back unchanged, so a change of format shows up here and
    // not as a puzzling result later.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return t;
    };
    // One frame line followed by eleven presses, numbered 0 to 10, with no release between them.
    // It takes the place of the first frame, so the count of 3 in the header still holds.
    std::string fingers = "f 0.0166666675\n";
    for (int i = 0; i < 11; ++i) fingers += "down " + std::to_string(i) + " 1 1\n";
    // The start scene counts from 0 and the message from 1: 999 is reported as level 1000. For
    // 2147483647 the message needs 2147483648, which does not fit a 32-bit int. The level index,
    // by contrast, is quoted as written. The last case raises just the count in the header, so the
    // limit must be applied to that number.
    const struct {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"a start level past the build list", with("start-scene 0 ", "start-scene 999 "),
         "starts on level 1000"},
        {"a start level at the edge of int", with("start-scene 0 ", "start-scene 2147483647 "),
         "starts on level 2147483648"},
        {"a level index at the edge of int", with("level 0 ", "level 2147483647 "), "level index 2147483647"},
        {"eleven fingers down at once", with("frames 3\nf 0.0166666675\n", "frames 3\n" + fingers),
         "fingers down at once"},
        {"more frames than a replay holds", with("frames 3\n", "frames 99999999\n"),
         "at most 1080000 frames"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file, whose name the message must contain.
        const std::string path = Write("bad.replay", c.text);
        AppRun r = RunApp({"--headless", "--replay", path});
        EXPECT_EQ(r.exitCode, 2) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("bad.replay"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_TRUE(r.dumps.empty()) << c.what;
    }
}

}  // namespace
