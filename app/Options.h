#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    bool Help = false;
    bool Headless = false;
    std::optional<int> Frames;
    uint64_t Seed = 1;
    std::optional<std::filesystem::path> DataDir;
    std::optional<int> Level;  // 1-based position in the build list
    std::optional<std::filesystem::path> LevelFile;
    std::optional<std::filesystem::path> Script;
    bool Bot = false;
    // Level outcomes the bot plays through, tapping the next-level or try-again button in between.
    int BotLevels = 1;
    // The bot spends its money on upgrades on every menu.
    bool BotUpgrades = false;
    // No sound even in a window (tests of window runs); a run without a window is always silent.
    bool Silent = false;
    std::optional<std::filesystem::path> Screenshot;
    std::optional<std::filesystem::path> LevelsDir;  // a build list other than the game's own
    // Where the game's own levels are, when not where this build found them (DefaultLevelsDir):
    // the web page preloads them into its own file system. Not a command-line option.
    std::optional<std::filesystem::path> GameLevelsDir;
    // Level checks written with the game's files (the page's, made when the site is built), taken
    // as the kept checks of past starts are. Not a command-line option.
    std::optional<std::filesystem::path> ShippedLevelChecks;
    // Level files to check without playing (--check-level FILE...).
    std::vector<std::filesystem::path> CheckLevels;
    bool SeedGiven = false;
    // Replays: write the whole run to a file; play one back; play one whose build or level files
    // differ from this program's, with a warning.
    std::optional<std::filesystem::path> Record;
    std::optional<std::filesystem::path> Replay;
    bool ReplayAnyway = false;
    // The balance report: its folder, and how many seeds (1..N) each player model plays.
    std::optional<std::filesystem::path> Balance;
    int BalanceSeeds = 5;

    // The game's own levels' folder, and the folder of the build list this run plays.
    std::filesystem::path GameLevels() const;
    std::filesystem::path BuildListDir() const { return LevelsDir ? *LevelsDir : GameLevels(); }
    // Only these player models (--balance-models a,b); empty: all of them.
    std::vector<std::string> BalanceModels;
    // The difficulty bands to check (--balance-targets FILE); default: targets.json beside the
    // build list, when there is one.
    std::optional<std::filesystem::path> BalanceTargets;
};

struct ParseResult {
    Options options;
    std::string error;  // empty when the command line is sound
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);
std::string HelpText();

// Where settings and analytics live unless --data-dir says otherwise:
// $XDG_DATA_HOME/sinkhole-siege, else ~/.local/share/sinkhole-siege.
// Empty when neither XDG_DATA_HOME nor HOME is set.
std::filesystem::path DefaultDataDir();

}  // namespace app
