/*
 * Records a game from its first level's start, saves the recording as a replay file, and plays
 * such a file back headless or as a screenshot. StartRecording keeps the level files' hashes in
 * g_RecordedLevels, and DescribeRun copies them into the replay. Playback compares those hashes
 * with the files now on disk, makes a game from the replay's seed, levels and start state, then
 * feeds it the recorded input frame by frame.
 */
#include "app/ReplayRun.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <sstream>

#include "app/ContentHash.h"
#include "app/Dump.h"
#include "app/Game.h"
#include "app/GameStart.h"
#include "app/Screenshot.h"
#include "content/BuildList.h"
#include "content/LevelFile.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/TextFile.h"
#include "platform/input/Input.h"
#include "platform/replay/ReplayPlayer.h"
#include "platform/replay/ReplayRecorder.h"
#include "platform/services/UtcTime.h"

namespace fs = std::filesystem;

namespace app {
namespace {

// The level files as they were when the recording started: the game read them then, so a
// later edit must not be mistaken for what was played. One recording per program run.
std::vector<sk::ReplayLevel> g_RecordedLevels;

// LevelFile wins when both options are set. The path is made absolute so that the replay still
// names the same files when played from another working directory.
void LevelSourceOf(const Options& o, std::string& source, fs::path& path) {
    std::error_code ec;
    if (o.LevelFile) {
        source = "file";
        path = fs::absolute(*o.LevelFile, ec);
    } else if (o.LevelsDir) {
        source = "dir";
        path = fs::absolute(*o.LevelsDir, ec);
    } else {
        source = "default";
        path.clear();
    }
}

// FrameCount counts the playback's own frames, so the recorded start is added: a level begun at
// frame 300 dumps 320 after 20 played frames. A start of 0 leaves the dump as DumpState made it.
nlohmann::json ReplayDump(const sk::Replay& r, sk::Engine& engine, double t) {
    nlohmann::json d = DumpState(t);
    // A level's replay counts frames as the recorded run did.
    if (r.Start.Frame) d["frame"] = r.Start.Frame + engine.FrameCount();
    return d;
}

}  // namespace

namespace {

// With `asLoaded`, a build list's files as this run's start read and checked them (read now only
// when it did not load that list); without, as they are now on disk.
std::vector<sk::ReplayLevel> LevelFilesOf(const std::string& source, const fs::path& path,
                                          const fs::path& gameLevels, std::string& error, bool asLoaded) {
    std::vector<sk::ReplayLevel> out;
    if (source == "file") {
        // Read as the level reader reads it: a FIFO or an endless device named by a replay is
        // refused, never waited on.
        std::string text, why;
        if (!sk::ReadTextFile(path, text, why)) {
            error = path.string() + ": cannot read the level file (" + why + ")";
            return {};
        }
        out.push_back({0, path.filename().string(), ContentHash(text)});
        return out;
    }
    // A "default" replay carries an empty path, so it is resolved against the levels of the game
    // that reads it.
    fs::path dir = source == "default" ? gameLevels : path;
    try {
        std::vector<ListedLevelFile> files;
        // Hashes from an earlier load serve only a recording. A check against a replay goes
        // straight to LoadBuildList, so that it sees edits made since.
        if (asLoaded) files = LoadedLevelFiles(dir);
        if (files.empty()) {
            LoadBuildList(dir);
            files = LoadedLevelFiles(dir);
        }
        // The position in the build list is the index that played levels are looked up by. Names
        // are relative to the folder and use '/' on every platform, so they compare equal wherever
        // the replay was made.
        for (size_t i = 0; i < files.size(); ++i)
            out.push_back(
                {static_cast<int>(i), files[i].Path.lexically_relative(dir).generic_string(), files[i].Hash});
    } catch (const LevelFileError& e) {
        error = e.what();
        return {};
    }
    return out;
}

}  // namespace

std::vector<sk::ReplayLevel> LevelFilesOf(const std::string& source, const fs::path& path,
                                          const fs::path& gameLevels, std::string& error) {
    return LevelFilesOf(source, path, gameLevels, error, false);
}

sk::ReplayRecorder& StartRecording(Game& game, sk::ReplayStart first, bool wholeRun) {
    sk::Engine& engine = game.engine();
    if (sk::Scene* scene = engine.ActiveScene()) {
        first.SceneIndex = scene->BuildIndex();
        first.SceneName = scene->Name();
    }
    std::string source, error;
    fs::path path;
    LevelSourceOf(game.options(), source, path);
    // Taken as loaded, so that an edit made between loading the list and this call does not give
    // the hash of content nobody played.
    g_RecordedLevels = LevelFilesOf(source, path, game.options().GameLevels(), error, true);
    auto& recorder = engine.Module<sk::ReplayRecorder>();
    recorder.SetKeepWholeRun(wholeRun);
    recorder.Begin(std::move(first));
    return recorder;
}

// The first hook fills the start state and the second uses it, so both hold it through a
// shared_ptr that outlives this call. The second moves it out and so must run once, after the
// first.
std::unique_ptr<GameStart> StartRecordedGame(const Options& options, bool wholeRun) {
    auto first = std::make_shared<sk::ReplayStart>();
    return std::make_unique<GameStart>(
        options, [first](sk::Engine& engine) { *first = sk::ReplayRecorder::CaptureStart(engine, 0.0); },
        [first, wholeRun](Game& game) { StartRecording(game, std::move(*first), wholeRun); });
}

std::unique_ptr<Game> CreateRecordedGame(const Options& options, std::string& error, bool wholeRun,
                                         int* exitCode) {
    return StartRecordedGame(options, wholeRun)->Finish(error, exitCode);
}

void DescribeRun(sk::Replay& replay, const Options& options) {
    replay.Build = BuildId();
    replay.Seed = options.Seed;
    LevelSourceOf(options, replay.LevelSource, replay.LevelPath);
    // Each level played once, in the order first played, with its file and hash.
    std::vector<sk::ReplayLevel> levels;
    // Levels played as 2, 3, 2 give entries for 2 and 3. The recorder's entry supplies only the
    // index; file and hash come from g_RecordedLevels, and an index missing there is left out.
    for (const sk::ReplayLevel& played : replay.Levels) {
        if (std::any_of(levels.begin(), levels.end(),
                        [&](const sk::ReplayLevel& l) { return l.Index == played.Index; }))
            continue;
        auto it = std::find_if(g_RecordedLevels.begin(), g_RecordedLevels.end(),
                               [&](const sk::ReplayLevel& l) { return l.Index == played.Index; });
        if (it != g_RecordedLevels.end()) levels.push_back(*it);
    }
    replay.Levels = std::move(levels);
}

bool SaveReplay(const fs::path& path, const sk::Replay& replay, std::string& error) {
    std::error_code ec;
    // A failure here is not reported by itself: without the folder, WriteTextFile fails and gives
    // the reason.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::ostringstream text;
    sk::WriteReplay(replay, text, kReplayFormat);
    std::string why;
    if (!sk::WriteTextFile(path, text.str(), why, "the replay")) {
        error = path.string() + ": " + why;
        return false;
    }
    return true;
}

fs::path NewReplayPath(const fs::path& dataDir, const std::string& levelName) {
    std::string name;
    // Each byte is judged by itself, as unsigned because isalnum is undefined for negative values.
    // "Level 3/b" becomes "Level_3_b".
    for (unsigned char c : levelName)
        name += (std::isalnum(c) || c == '-' || c == '_') ? static_cast<char>(c) : '_';
    if (name.empty()) name = "level";
    const std::string date = sk::UtcText("%Y%m%d-%H%M%S");
    fs::path dir = dataDir / "replays";
    fs::path p = dir / (name + "-" + date + ".replay");
    // The first try has no number, so a second save of the level within the same second ends in
    // "-2", a third in "-3".
    for (int n = 2; fs::exists(p); ++n) p = dir / (name + "-" + date + "-" + std::to_string(n) + ".replay");
    return p;
}

std::vector<std::string> ReplayMismatches(const sk::Replay& replay, const fs::path& gameLevels) {
    std::vector<std::string> out;
    // A different build is noted and the levels are still compared, while levels that cannot be
    // read end the check, as there is nothing to compare with.
    if (replay.Build != BuildId())
        out.push_back("it was recorded by another build of the game (build " + replay.Build +
                      ", this one is " + BuildId() + ")");
    std::string error;
    std::vector<sk::ReplayLevel> now = LevelFilesOf(replay.LevelSource, replay.LevelPath, gameLevels, error);
    if (!error.empty()) {
        out.push_back("its levels cannot be read: " + error);
        return out;
    }
    // A level gets one line at most: the name is tested before the hash, since another file would
    // usually differ in both. Indices count from 0 and messages from 1, so index 5 in a list of 5
    // is reported as level 6.
    for (const sk::ReplayLevel& l : replay.Levels) {
        if (l.Index >= static_cast<int>(now.size())) {
            out.push_back("level " + std::to_string(static_cast<long long>(l.Index) + 1) + " (" + l.File +
                          ") is no longer in the build list");
        } else if (now[l.Index].File != l.File) {
            out.push_back("level " + std::to_string(static_cast<long long>(l.Index) + 1) + " is " +
                          now[l.Index].File + " now, it was " + l.File);
        } else if (now[l.Index].Hash != l.Hash) {
            out.push_back(l.File + " has changed since the replay was recorded (content hash " + l.Hash +
                          ", now " + now[l.Index].Hash + ")");
        }
    }
    return out;
}

int RunReplay(const Options& o, std::ostream& out, std::ostream& err) {
    const std::string file = o.Replay->string();
    sk::ReplayParseResult parsed = sk::LoadReplay(*o.Replay, kReplayFormat);
    if (!parsed.error.empty()) {
        err << "sinkhole: " << parsed.error << "\n";
        return 2;
    }
    const sk::Replay& r = parsed.replay;
    std::vector<std::string> mismatches = ReplayMismatches(r, o.GameLevels());
    if (!mismatches.empty()) {
        if (!o.ReplayAnyway) {
            err << "sinkhole: " << file << ": refused, the replay does not fit this game:\n";
            for (const std::string& m : mismatches) err << "  " << m << "\n";
            err << "  (--replay-anyway plays it all the same)\n";
            return 2;
        }
        for (const std::string& m : mismatches)
            err << "sinkhole: warning: " << file << ": " << m << "; playing it anyway\n";
    }

    // The level the replay starts on must be one of the levels it plays on.
    {
        // ReplayMismatches looks at the levels played, not at the start index, and ReplayAnyway
        // does not excuse this one. A negative index turns into a huge size_t and is refused too.
        std::string listError;
        const std::vector<sk::ReplayLevel> levels =
            LevelFilesOf(r.LevelSource, r.LevelPath, o.GameLevels(), listError);
        if (listError.empty() && static_cast<size_t>(r.Start.SceneIndex) >= levels.size()) {
            err << "sinkhole: " << file << ": the replay starts on level "
                << static_cast<long long>(r.Start.SceneIndex) + 1 << " (" << r.Start.SceneName << "), but "
                << (r.LevelSource == "file" ? "its level file holds one level"
                                            : "the build list has " + std::to_string(levels.size()) +
                                                  " level" + (levels.size() == 1 ? "" : "s"))
                << "\n";
            return 2;
        }
    }
    // The replay's seed and level source go into a copy of the options. Level counts from 1, so
    // scene index 4 becomes Level 5.
    Options po = o;
    po.Seed = r.Seed;
    if (r.LevelSource == "file") {
        po.LevelFile = r.LevelPath;
    } else {
        if (r.LevelSource == "dir") po.LevelsDir = r.LevelPath;
        po.Level = r.Start.SceneIndex + 1;
    }
    std::string error;
    // The start state is put back in the same hook where the recording captured it, so that the
    // first level begins from it.
    auto game = Game::Create(po, error, [&](sk::Engine&) { sk::ReplayPlayer::ApplyStart(r.Start); });
    if (!game) {
        err << "sinkhole: " << file << ": " << error << "\n";
        return 2;
    }
    sk::Engine& engine = game->engine();
    sk::Input& input = engine.Module<sk::Input>();
    sk::ReplayPlayer player(r);

    if (o.Screenshot) {
        // With 120 recorded frames, 120 passes and 121 is refused. This keeps FrameTime and
        // FeedNext below within r.Frames.
        if (static_cast<size_t>(*o.Frames) > r.Frames.size()) {
            err << "sinkhole: " << file << ": --frames " << *o.Frames << ": the replay has "
                << r.Frames.size() << " frames\n";
            return 2;
        }
        ScreenshotOptions so;
        so.File = o.Screenshot->string();
        so.Frames = *o.Frames;
        so.Width = r.Start.ScreenWidth;
        so.Height = r.Start.ScreenHeight;
        so.FrameTime = [&](int i) { return r.Frames[static_cast<size_t>(i)].Dt; };
        // RunScreenshot calls this before it asks for FrameTime(i), so frame i gets its own input
        // and its own Dt.
        return RunScreenshot(engine, so, [&](sk::Engine&) { player.FeedNext(input); });
    }

    const size_t limit =
        o.Frames ? std::min(r.Frames.size(), static_cast<size_t>(*o.Frames)) : r.Frames.size();
    double t = r.Start.Time;
    while (player.FramesPlayed() < limit) {
        const sk::ReplayFrame& f = player.FeedNext(input);
        // Dumped after the input is fed but before the frame runs. From time 2.0 with two frames
        // of 0.5 s, a dump marked on the second shows 2.5 and the closing one 3.0.
        if (f.Dump) out << DumpText(ReplayDump(r, engine, t)) << "\n";
        engine.Frame(f.Dt);
        t += f.Dt;
    }
    out << DumpText(ReplayDump(r, engine, t)) << "\n";
    return 0;
}

// FindModule gives null when the engine has no recorder, which is how an unrecorded run is told
// apart. DescribeRun works on a copy, so the recorder's own data is left as it is.
std::optional<sk::Replay> LevelReplay(sk::Engine& engine, const Options& options) {
    auto* recorder = engine.FindModule<sk::ReplayRecorder>();
    if (!recorder) return std::nullopt;
    sk::Replay replay = recorder->CurrentLevel();
    DescribeRun(replay, options);
    return replay;
}

std::string SaveLevelReplay(sk::Engine& engine, const Options& options, const fs::path& dataDir,
                            std::ostream& out) {
    std::optional<sk::Replay> level = LevelReplay(engine, options);
    if (!level) return "Replay not saved: this run is not recorded";
    const sk::Replay& replay = *level;
    auto* recorder = engine.FindModule<sk::ReplayRecorder>();
    fs::path path = NewReplayPath(dataDir, replay.Start.SceneName);
    std::string error;
    if (!SaveReplay(path, replay, error)) {
        sk::Log::Warn("Replay not saved: " + error);
        return "Replay not saved (see the log)";
    }
    // What the replay's playback ends on, to compare with.
    out << DumpText(DumpState(recorder->RunTime())) << "\n";
    out.flush();
    sk::Log::Info("Replay saved: " + path.string());
    return "Replay saved: replays/" + path.filename().string();
}

// The empty string for a frame without F9 can go straight to ScreenNotice::Show, which ignores it.
std::string SaveLevelReplayOnKey(sk::Engine& engine, const Options& options, const fs::path& dataDir,
                                 std::ostream& out) {
    if (!sk::Input::GetKeyDown(sk::Key::F9)) return "";
    return SaveLevelReplay(engine, options, dataDir, out);
}

}  // namespace app
