#pragma once
// The program room (app/). Offers: the command line, the game's runs (window, headless, replay,
// screenshot, bot, balance report, level checker) and the state dump. Depends on: content/,
// game/, platform/ (render/gl for the window). Limits: wires rooms together and holds no rule of
// the game; anything an engine would offer belongs in platform/.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Options.h"
#include "platform/core/Engine.h"
#include "platform/services/DataFolderLock.h"

namespace app {

// The game's lock file in its data folder: one copy of the game per folder.
inline constexpr const char* kLockFileName = "sinkhole.lock";

// Everything a run needs, shared by the window, headless and screenshot runs: the engine with
// its seed, the build list (or one level file), the settings store, the analytics sink, and the
// first scene loaded.
class Game {
public:
    // Null with `error` set (a message naming file, field and reason) when the levels cannot be
    // used or the options ask for a level that does not exist, or when another copy of the game
    // has the data folder. `exitCode`, if given, gets the code the program should end with.
    // `beforeFirstScene` runs once the engine and the settings store exist, just before the first
    // scene is built (a recording notes the state the run starts from, a replay restores it).
    static std::unique_ptr<Game> Create(const Options& options, std::string& error,
                                        const std::function<void(sk::Engine&)>& beforeFirstScene = {},
                                        int* exitCode = nullptr);
    ~Game();

    sk::Engine& engine() { return *m_Engine; }
    const Options& options() const { return m_Options; }
    // Where settings and analytics are written; empty when they are kept in memory.
    const std::filesystem::path& DataDir() const { return m_DataDir; }

private:
    friend class GameStart;
    Game() = default;
    Options m_Options;
    std::filesystem::path m_DataDir;
    // Held for the whole run: a second copy on the same folder would lose one copy's earnings.
    std::unique_ptr<sk::DataFolderLock> m_Lock;
    bool m_OwnsStore = false;
    std::unique_ptr<sk::Engine> m_Engine;
};

// The command-line program: parses arguments and runs. Returns the exit code (2 for a bad
// command line, script or level file).
int Main(int argc, char** argv);

}  // namespace app
