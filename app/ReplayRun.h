#pragma once
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Options.h"
#include "platform/replay/Replay.h"

namespace sk {
class Engine;
class ReplayRecorder;
}  // namespace sk

namespace app {

class Game;
class GameStart;

// The first line of the game's replay files: the format's name and version.
inline constexpr const char* kReplayFormat = "sinkhole-replay 1";

// The level files of a level source ("default", "dir" or "file" with its path), per build-list
// index: the file's name and its content hash; "default" means the levels of `gameLevels`. Empty
// with `error` set when they cannot be read.
std::vector<sk::ReplayLevel> LevelFilesOf(const std::string& source, const std::filesystem::path& path,
                                          const std::filesystem::path& gameLevels, std::string& error);

// Starts recording a game just made (its first level's start taken by
// ReplayRecorder::CaptureStart in Game::Create's hook). Without `wholeRun` only the level being
// played is kept (what F9 saves).
sk::ReplayRecorder& StartRecording(Game& game, sk::ReplayStart first, bool wholeRun = true);

// Game::Create, recorded from its first level's start on (StartRecording): what a window run and
// the web page play. Null with `error` set as Game::Create's.
std::unique_ptr<Game> CreateRecordedGame(const Options& options, std::string& error, bool wholeRun,
                                         int* exitCode = nullptr);
// The same in short steps (GameStart), for the web page.
std::unique_ptr<GameStart> StartRecordedGame(const Options& options, bool wholeRun);

// Fills in what the recorder does not know: this build, the seed, where the levels come from and
// the files and content hashes of the levels played.
void DescribeRun(sk::Replay& replay, const Options& options);

// Writes the replay (through a temporary file, so a crash never leaves half a replay). False
// with `error` set when it cannot be written.
bool SaveReplay(const std::filesystem::path& path, const sk::Replay& replay, std::string& error);

// Where F9 saves the level being played: <data>/replays/<level>-<UTC date and time>.replay, with
// a number added when that name is taken. The level's name is reduced to letters, digits, '-'
// and '_' so that it cannot reach outside the folder.
std::filesystem::path NewReplayPath(const std::filesystem::path& dataDir, const std::string& levelName);

// The replay's levels and build against this program's (its own levels in `gameLevels`): empty
// when they match, else one line per difference.
std::vector<std::string> ReplayMismatches(const sk::Replay& replay, const std::filesystem::path& gameLevels);

// --replay FILE: headless (dumps on `out`) or a screenshot of frame --frames. Returns the exit
// code: 2 for a bad or refused replay file.
int RunReplay(const Options& options, std::ostream& out, std::ostream& err);

// The level being played so far, described (DescribeRun); none when the run is not recorded.
std::optional<sk::Replay> LevelReplay(sk::Engine& engine, const Options& options);

// F9 in a window or on the page: saves the level so far and prints its dump on `out` (what the
// replay's playback ends on). Returns the notice to show, or the reason it failed.
std::string SaveLevelReplay(sk::Engine& engine, const Options& options, const std::filesystem::path& dataDir,
                            std::ostream& out);
// After a frame: SaveLevelReplay when F9 went down in it; else nothing is done and the notice is
// empty.
std::string SaveLevelReplayOnKey(sk::Engine& engine, const Options& options,
                                 const std::filesystem::path& dataDir, std::ostream& out);

}  // namespace app
