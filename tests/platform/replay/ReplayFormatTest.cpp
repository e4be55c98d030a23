/*
 * Checks the replay text format and the way from a live run to a recording and back. A hand-built
 * Replay is written, parsed and compared exactly, then spoiled one line at a time to see which
 * error comes out. The recorder is an engine module: Begin takes a start captured once a scene is
 * loaded, engine.Frame then adds frames to it, and WholeRun or CurrentLevel hands out the result.
 * The player goes the other way, feeding Input ahead of engine.Frame. Log lines are shared by the
 * process, so the playback test clears them between its two runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/input/Input.h"
#include "platform/replay/Replay.h"
#include "platform/replay/ReplayPlayer.h"
#include "platform/replay/ReplayRecorder.h"
#include "platform/services/Settings.h"

using namespace sk;

namespace {

// Any first line does for the engine; the game's own one is tested with the game.
constexpr const char* kFormat = "sinkhole-replay 1";

// The values sit at the edges of what the text must carry. The cases in
// BadFilesNameTheLineAndTheReason lean on this content too: the count of three frames, the first
// frame's length, the F9 key and the 720 wide screen all appear there as line prefixes or in
// messages.
Replay Sample() {
    Replay r;
    r.Build = "00ff00ff00ff00ff";
    // The largest 64-bit unsigned value: reading it as a signed number or through a double would
    // not bring it back.
    r.Seed = 18446744073709551615ull;
    r.LevelSource = "dir";
    r.LevelPath = "/tmp/levels with spaces";
    // Free text with tabs and other control characters, and empty texts, come back as they were.
    r.Levels = {
        {0, "level01.json", "0c4db6bc3abf5b4c"}, {3, "sub/level\t04.json", "e27d459b4176ee2c"}, {5, "", "x"}};
    r.Start.SceneIndex = 3;
    r.Start.SceneName = "level04";
    r.Start.Frame = 1234;
    r.Start.Time = 20.566666666666666;
    r.Start.RandomState = {1, 0xffffffffffffffffull, 3, 0x9E3779B97F4A7C15ull};
    // An int and a float entry must each come back with their own type as well as their value.
    // 0.1f has no exact decimal form of one digit, so it shows whether enough digits are written.
    // The odd keys hold a space, a percent sign, a newline, a tab, a control character or nothing
    // at all.
    r.Start.Settings = {{"LevelNum", 4},
                        {"MoneyTotalIncome", 1234.5678f},
                        {"Price_Odd % key\nx", 0.1f},
                        {"", 2},
                        {"tab\there\x01", 3}};
    r.Start.Queued = {{InputEvent::Kind::Up, -1, Vec2{10.25f, 20.125f}}};
    r.Start.ScreenWidth = 720;
    r.Start.ScreenHeight = 1280;
    ReplayFrame a;
    a.Dt = 1.f / 60.f;
    // 479.99997f is the float just below 480, so a writer that rounds to six digits would give 480
    // and fail the exact comparison.
    a.Events = {{InputEvent::Kind::Down, 7, Vec2{1.f / 3.f, 479.99997f}},
                {InputEvent::Kind::Key, 0, Vec2{0.f}, Key::F9}};
    // A bare percent sign, an empty line, and leading and trailing blanks each break a format that
    // splits on spaces or trims its lines.
    a.Log = {"bot: level04: win, share 0.342", "odd % line", "", "\ttabbed  twice "};
    a.Dump = true;
    ReplayFrame b;
    b.Dt = 0.1f;
    b.Screen = std::make_pair(1280, 720);
    b.Events = {{InputEvent::Kind::Move, 7, Vec2{-5.5f, 1e-7f}}, {InputEvent::Kind::Up, 7, Vec2{0.f, 0.f}}};
    // The last frame is left at its defaults, so a frame with no events, log, dump or screen
    // change has to survive as well.
    r.Frames = {a, b, ReplayFrame{}};
    return r;
}

// Positions are compared exactly, with no tolerance. The key is compared only for Key events,
// since it says nothing about a finger event.
bool SameEvents(const std::vector<InputEvent>& a, const std::vector<InputEvent>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].id != b[i].id || a[i].px != b[i].px ||
            (a[i].kind == InputEvent::Kind::Key && a[i].key != b[i].key))
            return false;
    return true;
}

}  // namespace

TEST(ReplayFormatTest, WrittenAndReadBackExactly) {
    Replay r = Sample();
    std::ostringstream out;
    WriteReplay(r, out, kFormat);
    ReplayParseResult p = ParseReplay(out.str(), "s.replay", kFormat);
    ASSERT_EQ(p.error, "") << out.str();
    const Replay& q = p.replay;
    EXPECT_EQ(q.Build, r.Build);
    EXPECT_EQ(q.Seed, r.Seed);
    EXPECT_EQ(q.LevelSource, "dir");
    EXPECT_EQ(q.LevelPath, r.LevelPath);
    ASSERT_EQ(q.Levels.size(), 3u);
    EXPECT_EQ(q.Levels[1].File, "sub/level\t04.json");
    EXPECT_EQ(q.Levels[1].Hash, "e27d459b4176ee2c");
    EXPECT_EQ(q.Levels[2].File, "");
    EXPECT_EQ(q.Start.SceneIndex, 3);
    EXPECT_EQ(q.Start.SceneName, "level04");
    EXPECT_EQ(q.Start.Frame, 1234u);
    // Exact equality on a double is meant: a replay that starts a hair off the recorded time is no
    // longer the same run.
    EXPECT_EQ(q.Start.Time, r.Start.Time);
    EXPECT_EQ(q.Start.RandomState, r.Start.RandomState);
    EXPECT_EQ(q.Start.Settings, r.Start.Settings) << "floats and odd keys come back bit for bit";
    EXPECT_TRUE(SameEvents(q.Start.Queued, r.Start.Queued));
    EXPECT_EQ(q.Start.ScreenWidth, 720);
    ASSERT_EQ(q.Frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(q.Frames[i].Dt, r.Frames[i].Dt) << i;
        EXPECT_TRUE(SameEvents(q.Frames[i].Events, r.Frames[i].Events)) << i;
        EXPECT_EQ(q.Frames[i].Log, r.Frames[i].Log) << i;
        EXPECT_EQ(q.Frames[i].Dump, r.Frames[i].Dump) << i;
        EXPECT_EQ(q.Frames[i].Screen, r.Frames[i].Screen) << i;
    }
}

TEST(ReplayFormatTest, BadFilesNameTheLineAndTheReason) {
    std::ostringstream out;
    WriteReplay(Sample(), out, kFormat);
    const std::string good = out.str();
    auto lineOf = [&](const std::string& starts) {
        size_t at = good.find("\n" + starts);
        return 2 + std::count(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    };
    // Swaps the first line that starts with `starts`, leaving its newline in place so that the
    // numbers of the other lines hold. An empty `with` therefore leaves a blank line, which is how
    // the missing 'build' case is made. The prefix has to match a line after the first.
    auto replaceLine = [&](const std::string& starts, const std::string& with) {
        std::string s = good;
        size_t at = s.find("\n" + starts) + 1;
        s.replace(at, s.find('\n', at) - at, with);
        return s;
    };
    // `mention` is a part of the expected message, not all of it; where it starts with a colon it
    // pins the line number as well.
    struct Case {
        std::string text;
        std::string mention;
    };
    // Each text differs from the good one in a single place, so the message can only come from
    // that place. Two of them are cut short instead, before 'end' and before 'frames', and one has
    // a record after 'end'.
    const std::vector<Case> cases = {
        {"", ":0: the file is empty"},
        {"hello\n", ":1: not a replay file"},
        {replaceLine("seed", "seed -3"), ":" + std::to_string(lineOf("seed")) + ": '-3' is not a seed"},
        {replaceLine("random", "random 1 2 3"), "four hexadecimal words"},
        {replaceLine("random", "random 1 2 3 zz"), "'zz' is not a hexadecimal word"},
        {replaceLine("setting int", "setting text 4 LevelNum"), "'int' or 'float'"},
        {replaceLine("screen 720", "screen 0 1280"), "WIDTH HEIGHT"},
        {replaceLine("levels", "levels somewhere"), "levels default"},
        {replaceLine("build", "bild 1"), "unknown header record 'bild'"},
        {replaceLine("frames", "frames 4"), "'frames 4' but 3 frames follow"},
        {replaceLine("f 0.0166", "f -1"),
         ":" + std::to_string(lineOf("f 0.0166")) + ": expected 'f SECONDS'"},
        {replaceLine("f 0.0166", "f nan"), "expected 'f SECONDS'"},
        {replaceLine("down", "down 7 1.5"), "FINGER X Y"},
        {replaceLine("down", "down x 1 2"), "FINGER X Y"},
        {replaceLine("key F9", "key F99"), "unknown key 'F99'"},
        {replaceLine("key F9", "tap 3 4"), "unknown record 'tap'"},
        {replaceLine("log", "log 100%"), "'%' escape"},
        {replaceLine("end", "end now"), "expected 'end'"},
        {good.substr(0, good.find("end\n")), "without its 'end' line"},
        {good.substr(0, good.find("frames ")), "ends before its 'frames' line"},
        {good + "f 1\n", "text after 'end'"},
        {replaceLine("build", ""), "lacks its 'build' line"},
    };
    for (const Case& c : cases) {
        ReplayParseResult p = ParseReplay(c.text, "bad.replay", kFormat);
        // rfind with position 0 looks only at the start of the string, so this asks whether the
        // message begins with the name passed to ParseReplay.
        EXPECT_EQ(p.error.rfind("bad.replay:", 0), 0u) << p.error;
        EXPECT_NE(p.error.find(c.mention), std::string::npos) << p.error << " lacks " << c.mention;
    }
}

// A replay file is handed over by a player: what is no regular file is refused at once (a pipe
// would block the read for ever), and a good file reads as its text does.
TEST(ReplayFormatTest, LoadReadsRegularFilesOnly) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folders; a
    // leftover folder from an earlier process with the same id is removed first.
    fs::path dir = fs::temp_directory_path() / ("sk-replay-load-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(::mkfifo((dir / "pipe.replay").c_str(), 0600), 0);
    {
        // The stream lives in its own block so that it is flushed and closed before LoadReplay
        // opens the file.
        std::ofstream good(dir / "good.replay", std::ios::binary);
        WriteReplay(Sample(), good, kFormat);
    }
    ReplayParseResult loaded = LoadReplay(dir / "good.replay", kFormat);
    EXPECT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.replay.Frames.size(), Sample().Frames.size());
    // These errors start with the full path and no line number, since no line was read. The folder
    // case uses the test folder itself.
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {dir / "pipe.replay", "not a regular file"},
        {dir, "a folder"},
        {dir / "missing.replay", "missing"},
    };
    for (const auto& [path, reason] : cases) {
        ReplayParseResult p = LoadReplay(path, kFormat);
        EXPECT_EQ(p.error.rfind(path.string() + ": cannot open the replay", 0), 0u) << p.error;
        EXPECT_NE(p.error.find(reason), std::string::npos) << p.error << " lacks " << reason;
    }
    fs::remove_all(dir);
}

// The recorder takes what was fed before each input step (not what the queue carries over to
// the next frame), so feeding it back reproduces the fingers frame by frame.
TEST(ReplayRecorderTest, RecordsTheFeedAndPlaysItBack) {
    // Runs the same handlers on a fresh Engine, either live or from a replay, and returns what
    // they saw. With a null `replay` it feeds the input by hand and stores the recording in
    // `recorded`, which must then not be null; otherwise `recorded` is left alone.
    auto run = [](const Replay* replay, Replay* recorded) {
        Engine engine;
        engine.LoadSceneNow(SceneDef{"Empty", {}}, 0);
        Input& input = engine.Module<Input>();
        std::vector<std::string> seen;
        input.SubscribeDown([&](const Finger& f) {
            seen.push_back("down " + std::to_string(f.Index));
            Log::Info("handler saw a finger");  // inside the frame: the replay writes it itself
        });
        input.SubscribeSet(
            [&](const Finger& f) { seen.push_back("set " + std::to_string(int(f.ScreenPosition.x))); });
        input.SubscribeUp([&](const Finger& f) { seen.push_back("up " + std::to_string(f.Index)); });
        if (!replay) {
            auto& rec = engine.Module<ReplayRecorder>();
            rec.Begin(ReplayRecorder::CaptureStart(engine, 0.0));
            // The four lengths differ, so a length stored for the wrong frame shows up.
            const float dts[] = {0.01f, 0.03f, 0.02f, 0.05f};
            for (int i = 0; i < 4; ++i) {
                if (i == 0) {
                    // A tap in one go: down now, up held back to the next frame by the queue.
                    input.FingerDown(1, Vec2{10.f, 0.f});
                    input.FingerUp(1, Vec2{10.f, 0.f});
                    input.FingerDown(2, Vec2{20.f, 0.f});
                }
                if (i == 2) input.FingerMove(2, Vec2{25.f, 0.f});
                if (i == 3) input.PressKey(Key::P);
                if (i == 1) Log::Info("the program between frames");
                engine.Frame(dts[i]);
            }
            *recorded = rec.WholeRun();
        } else {
            // FeedNext has to run before the step, because it puts the frame's input in place and
            // also returns the frame whose Dt the step takes.
            ReplayPlayer player(*replay);
            while (!player.Done()) engine.Frame(player.FeedNext(input).Dt);
            // No handler notes key presses in `seen`, so this is the check that the recorded key
            // was fed back.
            EXPECT_TRUE(input.KeyDown(Key::P));
        }
        return seen;
    };
    Replay recorded;
    Log::SetEcho(false);
    Log::ClearLines();
    std::vector<std::string> live = run(nullptr, &recorded);
    // A copy, because the lines are cleared before playback and then compared with this.
    const std::vector<std::string> liveLog = Log::Lines();
    // The handler's line was logged inside the frame. On playback the handler runs again and logs
    // it itself, so a recorded copy would appear twice.
    EXPECT_TRUE(recorded.Frames[0].Log.empty());
    EXPECT_EQ(recorded.Frames[1].Log, std::vector<std::string>{"the program between frames"});
    ASSERT_EQ(recorded.Frames.size(), 4u);
    // Down, up and down of the first frame, as they were fed: the recording has the up here
    // although the queue hands it on a frame later.
    EXPECT_EQ(recorded.Frames[0].Events.size(), 3u);
    EXPECT_TRUE(recorded.Frames[1].Events.empty()) << "the held-back up is the queue's, not fed again";
    EXPECT_EQ(recorded.Frames[3].Dt, 0.05f);
    Log::ClearLines();
    EXPECT_EQ(run(&recorded, nullptr), live);
    EXPECT_EQ(Log::Lines(), liveLog) << "each line once, in its place";
}

// The 0.02 frames both belong to "One": the second ends by loading "Two", whose first own frame is
// the 0.03 one. So the level replay starts at frame 2 and holds one frame, while the whole run
// holds three.
TEST(ReplayRecorderTest, ALevelStartsFromTheStateItWasLoadedWith) {
    Engine engine;
    std::vector<SceneDef> list = {{"One", {}}, {"Two", {}}};
    engine.SetBuildList(list);
    engine.LoadSceneNow(0);
    auto& rec = engine.Module<ReplayRecorder>();
    rec.Begin(ReplayRecorder::CaptureStart(engine, 0.0));
    engine.Frame(0.02f);
    Settings::SetInt("LevelNum", 2);
    Random::Value();
    // Taken after the draw. The draw and the setting above happen in the middle of "One", so a
    // level start copied from the beginning of the run would have neither.
    Random::State before = Random::GetState();
    engine.LoadScene(1);  // at the end of the next frame
    engine.Frame(0.02f);
    // Loaded in the last frame, with no frame of its own yet: not a level the run played, so not
    // listed (nor hash-checked on playback).
    ASSERT_EQ(rec.WholeRun().Levels.size(), 1u);
    EXPECT_EQ(rec.WholeRun().Levels[0].Index, 0);
    engine.Frame(0.03f);
    Replay level = rec.CurrentLevel();
    EXPECT_EQ(level.Start.SceneIndex, 1);
    EXPECT_EQ(level.Start.SceneName, "Two");
    EXPECT_EQ(level.Start.Frame, 2u);
    // The sum is built from floats widened to double, as 0.02f is not the double 0.02 and a
    // literal 0.04 would not be equal.
    EXPECT_EQ(level.Start.Time, double(0.02f) + double(0.02f));
    EXPECT_EQ(level.Start.RandomState, before);
    EXPECT_EQ(std::get<int>(level.Start.Settings.at("LevelNum")), 2);
    ASSERT_EQ(level.Frames.size(), 1u) << "the loading frame belongs to the level before";
    EXPECT_EQ(level.Frames[0].Dt, 0.03f);
    Replay whole = rec.WholeRun();
    EXPECT_EQ(whole.Frames.size(), 3u);
    ASSERT_EQ(whole.Levels.size(), 2u);
    EXPECT_EQ(whole.Levels[1].Index, 1);

    // Keeping only the level being played: the same level replay, nothing before it.
    rec.SetKeepWholeRun(false);
    // The load takes effect at the end of the 0.01 frame, so the 0.04 frame is the only one played
    // in "One". With the earlier frames dropped, the whole run is that single frame too.
    engine.LoadScene(0);
    engine.Frame(0.01f);
    engine.Frame(0.04f);
    EXPECT_EQ(rec.WholeRun().Frames.size(), 1u);
    EXPECT_EQ(rec.CurrentLevel().Start.SceneName, "One");
    EXPECT_EQ(rec.CurrentLevel().Frames[0].Dt, 0.04f);
}

// Input the level inherited from the frame before it is fed before its first frame, as it was
// when recorded, not a frame late.
TEST(ReplayPlayerTest, QueuedInputComesBeforeTheFirstFrame) {
    Engine engine;
    engine.LoadSceneNow(SceneDef{"Empty", {}}, 0);
    Input& input = engine.Module<Input>();
    std::vector<std::string> seen;
    input.SubscribeDown([&](const Finger& f) { seen.push_back("down " + std::to_string(f.Index)); });
    Replay r;
    // Both frames below have empty event lists, so the one source for "down 4" is this queue.
    r.Start.Queued.push_back({InputEvent::Kind::Down, 4, Vec2{30.f, 40.f}});
    r.Frames.push_back({0.02f, {}, {}, false, std::nullopt});
    r.Frames.push_back({0.02f, {}, {}, false, std::nullopt});
    ReplayPlayer player(r);
    engine.Frame(player.FeedNext(input).Dt);
    EXPECT_EQ(seen, std::vector<std::string>{"down 4"}) << "in the first frame";
    engine.Frame(player.FeedNext(input).Dt);
    EXPECT_EQ(seen.size(), 1u) << "once";
}
