#pragma once
// Replays: a run's starting state and, per frame, its frame time and the input fed before it, in
// a line-based text form (README.md, "Replays").
// Offers: the Replay data, WriteReplay / ParseReplay / LoadReplay, the ReplayRecorder module that
// records from the input module's feed, and the ReplayPlayer that feeds a replay back.
// Depends on: core (engine, random, screen, log), input, services (settings).
// Limits: a replay reproduces a run only on the program and level files that recorded it; the
// build and level hashes are opaque strings here, checked by the caller. Everything that is not
// the engine's own state (the program's log lines, dumps) is carried as recorded markers.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Random.h"
#include "platform/input/Input.h"
#include "platform/services/SettingsStore.h"

namespace sk {

// A level the recorded run played: its place in the build list, its file and content hash.
struct ReplayLevel {
    int Index = 0;
    std::string File;
    std::string Hash;
};

// The engine's state when the replay's first level was loaded.
struct ReplayStart {
    int SceneIndex = 0;
    std::string SceneName;
    uint64_t Frame = 0;  // engine frames run before the replay's first frame
    double Time = 0.0;   // seconds of the run before it
    Random::State RandomState{};
    std::map<std::string, SettingValue> Settings;
    std::vector<InputEvent> Queued;  // input held back from the frame before
    int ScreenWidth = 540, ScreenHeight = 960;
};

struct ReplayFrame {
    float Dt = 0.f;
    std::vector<InputEvent> Events;
    // Log lines the program wrote between frames (a bot's results), replayed as they were.
    std::vector<std::string> Log;
    bool Dump = false;                          // the run printed a dump before this frame
    std::optional<std::pair<int, int>> Screen;  // the screen changed size before this frame
};

struct Replay {
    std::string Build;
    uint64_t Seed = 1;
    // Where the levels come from: "default" (the game's own), "dir" (a build list folder) or
    // "file" (one level file), with the path for the last two.
    std::string LevelSource = "default";
    std::filesystem::path LevelPath;
    std::vector<ReplayLevel> Levels;
    ReplayStart Start;
    std::vector<ReplayFrame> Frames;

    double Duration() const;
};

// What a replay may cost, checked while it is read (README.md, "Replays"): the frames (five hours
// at 60 frames a second), the input of one frame, the fingers down at once, the levels and
// settings of the header, and the log lines per second of game time.
inline constexpr size_t kMaxReplayFrames = 1080000;
inline constexpr size_t kMaxReplayEventsPerFrame = 64;
inline constexpr size_t kMaxReplayFingers = 10;
inline constexpr int kMaxReplayLevels = 1000;
inline constexpr size_t kMaxReplaySettings = 1000;
inline constexpr double kMaxReplayLogLinesPerSecond = 100.0;

// `format`: the file's first line, the game's name for the format ("<game>-replay 1").
void WriteReplay(const Replay& replay, std::ostream& out, std::string_view format);

struct ReplayParseResult {
    Replay replay;
    std::string error;  // "<file>:<line>: <reason>"
};
ReplayParseResult ParseReplay(const std::string& text, const std::string& sourceName,
                              std::string_view format);
ReplayParseResult LoadReplay(const std::filesystem::path& path, std::string_view format);

}  // namespace sk
