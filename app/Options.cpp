/*
 * Turns command-line arguments into an Options value or one error message, and supplies the help
 * text and default folders. ParseCommandLine works in two stages: a loop reads the arguments in
 * turn and checks their values, then a series of tests refuses combinations that contradict each
 * other. The second stage has to wait for the whole line, because options may come in any order.
 * The first problem found ends the parsing.
 */
#include "app/Options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <utility>

#include "app/PlayerModels.h"
#include "content/BuildList.h"

namespace app {
namespace {

// from_chars must succeed and stop exactly at the end, so "12x", " 12" and "+12" are refused, as
// is a number too large for long long. out may already be changed when the range test fails, so
// callers use it only on true.
bool ParseInt(const std::string& text, long long min, long long max, long long& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && out >= min && out <= max;
}

// The options whose value is a path, and where it goes.
std::optional<std::filesystem::path> Options::*PathFlag(std::string_view flag) {
    // Pointers to members let one branch of the parser store all these path options. A new one
    // needs its field in Options and a row here.
    static constexpr std::pair<std::string_view, std::optional<std::filesystem::path> Options::*> kFlags[] = {
        {"--data-dir", &Options::DataDir},
        {"--level-file", &Options::LevelFile},
        {"--script", &Options::Script},
        {"--screenshot", &Options::Screenshot},
        {"--levels-dir", &Options::LevelsDir},
        {"--record", &Options::Record},
        {"--replay", &Options::Replay},
        {"--balance", &Options::Balance},
        {"--balance-targets", &Options::BalanceTargets},
    };
    for (const auto& [name, member] : kFlags)
        if (flag == name) return member;
    // Null means the flag is no path option, and the parser goes on to its next branch.
    return nullptr;
}

}  // namespace

// The defaults, the number of player models and their names are written out by hand here and must
// be changed together with Options and PlayerModels.
std::string HelpText() {
    return R"(Usage: sinkhole [options]

Sinkhole Siege: drag the hole, swallow the army, beat the boss.
Without options the game opens in a window on the first level.

  --help               this text
  --headless           run without a window or sound, at fixed 1/60 s frames, and print a
                       JSON state dump at the end (see README.md)
  --frames N           run N frames (headless and screenshot runs)
  --seed S             seed of the game's random numbers (default 1)
  --data-dir D         folder of settings.db and analytics.jsonl (default
                       $XDG_DATA_HOME/sinkhole-siege or ~/.local/share/sinkhole-siege;
                       with neither variable set, and in headless runs unless this is
                       given, settings are kept in memory)
  --level N            start on the Nth level of the build list (1-based); without it the
                       game opens the level the player reached
  --level-file PATH    play one level file outside the build list
  --levels-dir D       use D/buildlist.json instead of the game's own levels
  --script FILE        feed input from a script (headless): at T key K | tap X Y |
                       tap @Object | drag X1 Y1 X2 Y2 DUR | dump
  --bot                a simple player (headless): starts the level and chases units
  --bot-levels N       with --bot: play N level outcomes, tapping next level / try again
  --bot-upgrades       with --bot: buy the cheapest affordable upgrades on every menu
  --screenshot FILE    render the last of --frames frames offscreen and write a PNG
  --check-level FILE...
                       check level files without playing them: every error of every
                       file, then a line of facts per file; exit 0 when all are valid, 2
                       otherwise
  --record FILE        record the run (window or headless) into a replay file
  --replay FILE        play a replay back (with --headless: print its dumps; with
                       --screenshot and --frames N: draw its frame N)
  --replay-anyway      with --replay: play a replay of another build or of changed
                       level files, with a warning, instead of refusing it
  --balance DIR        with --headless: play the build list as six player models over
                       seeds 1 to 5 and write DIR/report.html and DIR/balance.json
  --balance-seeds N    with --balance: seeds 1 to N (default 5)
  --balance-models A,B with --balance: only these player models (none, cheapest, size,
                       sloppy, strong, casual); the single-level experiments run only
                       with none among them
  --balance-targets F  with --balance: check the difficulty bands of F (default:
                       targets.json beside the build list, when there is one)
)";
}

std::filesystem::path Options::GameLevels() const {
    return GameLevelsDir ? *GameLevelsDir : DefaultLevelsDir();
}

std::filesystem::path DefaultDataDir() {
    // A variable that is set but empty counts as unset; otherwise the path would start at the
    // current folder.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "sinkhole-siege";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "sinkhole-siege";
    // Nowhere to keep it: the caller plays in memory rather than write into the current folder.
    return {};
}

// On failure the result also holds the options read so far, so a caller must look at error before
// using them.
ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    auto fail = [&](std::string message) {
        r.error = std::move(message);
        return r;
    };
    bool others = false;  // an option other than --check-level
    for (size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::optional<std::string> inlineValue;
        // "--frames=60" becomes the flag --frames with the value 60. Only the first = splits, so
        // "--script=a=b" names the file a=b.
        if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
        }
        // Prefers the part after =; otherwise it takes the next argument and moves i past it, so
        // the loop does not read that argument as an option.
        auto value = [&](std::string& out) -> bool {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        // Refuses forms such as --bot=1 instead of dropping the value in silence.
        auto noValue = [&]() { return !inlineValue; };
        std::string v;
        if (flag == "--help" || flag == "-h") {
            if (!noValue()) return fail(flag + " takes no value");
            o.Help = true;
        } else if (flag == "--headless") {
            if (!noValue()) return fail("--headless takes no value");
            o.Headless = true;
        } else if (flag == "--bot") {
            if (!noValue()) return fail("--bot takes no value");
            o.Bot = true;
        } else if (flag == "--replay-anyway") {
            if (!noValue()) return fail("--replay-anyway takes no value");
            o.ReplayAnyway = true;
        } else if (flag == "--bot-upgrades") {
            if (!noValue()) return fail("--bot-upgrades takes no value");
            o.BotUpgrades = true;
        } else if (flag == "--frames" || flag == "--seed" || flag == "--level" || flag == "--bot-levels" ||
                   flag == "--balance-seeds") {
            if (!value(v)) return fail(flag + " needs a value");
            long long n = 0;
            if (flag == "--seed") {
                // The seed may be 0, while the other numbers start at 1. The upper limit is that
                // of long long, so the cast to uint64_t keeps the value.
                if (!ParseInt(v, 0, std::numeric_limits<long long>::max(), n))
                    return fail("--seed: '" + v + "' is not a whole number of 0 or more");
                o.Seed = static_cast<uint64_t>(n);
                // Seed alone cannot tell a typed --seed 1 from the default; the replay and balance
                // checks need to know.
                o.SeedGiven = true;
            } else if (!ParseInt(v, 1, 100000000, n)) {
                const char* what = flag == "--frames"          ? "a number of frames"
                                   : flag == "--level"         ? "a level number"
                                   : flag == "--balance-seeds" ? "a number of seeds"
                                                               : "a number of levels";
                return fail(flag + ": '" + v + "' is not " + what + " (a whole number from 1 to 100000000)");
            } else if (flag == "--frames") {
                o.Frames = static_cast<int>(n);
            } else if (flag == "--level") {
                o.Level = static_cast<int>(n);
            } else if (flag == "--balance-seeds") {
                // A second, lower limit: 1000 passes, 1001 is refused.
                if (n > 1000) return fail("--balance-seeds: '" + v + "' is more than 1000 seeds");
                o.BalanceSeeds = static_cast<int>(n);
            } else {
                // Of the five flags let into this branch only --bot-levels is left here.
                o.BotLevels = static_cast<int>(n);
            }
        } else if (auto path = PathFlag(flag)) {
            if (!value(v)) return fail(flag + " needs a value");
            // Reached by "--script=" or by an empty argument.
            if (v.empty()) return fail(flag + ": the path is empty");
            // A repeated option replaces the earlier path.
            o.*path = v;
        } else if (flag == "--balance-models") {
            if (!value(v)) return fail(flag + " needs a value");
            // A second --balance-models replaces the first list instead of adding to it.
            o.BalanceModels.clear();
            size_t start = 0;
            for (;;) {
                // For "none,size" the first comma is at 4, giving "none" and a new start of 5; the
                // next search finds no comma, so the rest, "size", is the last name. An empty
                // piece, as in "none,", matches no model and is an error.
                size_t comma = v.find(',', start);
                std::string name =
                    v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!FindPlayerModel(name)) {
                    std::string known;
                    // Built from the table, so the message follows changes to the models.
                    for (const PlayerModel& m : PlayerModels()) known += (known.empty() ? "" : ", ") + m.Name;
                    return fail("--balance-models: unknown model '" + name + "' (expected " + known + ")");
                }
                // A name given twice is kept once, at its first place.
                if (std::find(o.BalanceModels.begin(), o.BalanceModels.end(), name) == o.BalanceModels.end())
                    o.BalanceModels.push_back(name);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (flag == "--check-level") {
            // An inline value may be followed by more names: "--check-level=a b" checks both.
            if (inlineValue) o.CheckLevels.push_back(*inlineValue);
            // Every name up to the next option is a file to check.
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) o.CheckLevels.push_back(args[++i]);
            if (o.CheckLevels.empty()) return fail("--check-level needs at least one level file");
            if (o.CheckLevels.back().empty()) return fail("--check-level: the path is empty");
            // Skips others = true below, so repeated --check-level options can stand together.
            continue;
        } else {
            // Shows the argument as typed, with its =value part, which flag has already lost.
            return fail("unknown option '" + args[i] + "' (see --help)");
        }
        others = true;
    }
    if (!o.CheckLevels.empty() && others) return fail("--check-level takes level files and no other option");
    // Options a mode chooses for itself: the first of them that was given, or null.
    auto given = [&](std::initializer_list<const char*> names) -> const char* {
        for (const char* n : names) {
            // A string_view compares the text; comparing the pointers of two literals would not be
            // reliable.
            std::string_view f(n);
            // Names without a test of their own fall through to Frames, so a name added to one of
            // the lists below needs its own line here.
            bool set = f == "--script"       ? o.Script.has_value()
                       : f == "--bot"        ? o.Bot
                       : f == "--level"      ? o.Level.has_value()
                       : f == "--level-file" ? o.LevelFile.has_value()
                       : f == "--levels-dir" ? o.LevelsDir.has_value()
                       : f == "--seed"       ? o.SeedGiven
                       : f == "--data-dir"   ? o.DataDir.has_value()
                       : f == "--record"     ? o.Record.has_value()
                       : f == "--replay"     ? o.Replay.has_value()
                                             : o.Frames.has_value();
            if (set) return n;
        }
        return nullptr;
    };
    if (o.Replay) {
        // A replay brings its own levels, seed, settings and input.
        if (const char* clash = given({"--script", "--bot", "--level", "--level-file", "--levels-dir",
                                       "--seed", "--data-dir", "--record"}))
            return fail(std::string("--replay and ") + clash + " cannot be used together");
        if (!o.Headless && !o.Screenshot) return fail("--replay needs --headless or --screenshot");
        // A replay screenshot shows one chosen frame, and Frames has no default to fall back on.
        if (o.Screenshot && !o.Frames)
            return fail("--replay with --screenshot needs --frames N (the frame to draw)");
    }
    // --replay with --balance can pass the replay block and is refused here. --levels-dir is not
    // in the list, so the report can run on another build list.
    if (o.Balance) {
        // The campaigns choose their own seeds, players and (fresh) stores.
        if (const char* clash = given(
                {"--script", "--bot", "--level", "--seed", "--data-dir", "--record", "--replay", "--frames"}))
            return fail(std::string("--balance and ") + clash + " cannot be used together");
        if (!o.Headless) return fail("--balance needs --headless");
    }
    // No flag records that the option was given, so the value is compared with its default. The 5
    // must match BalanceSeeds in Options, or runs without the option would be refused.
    if (o.BalanceSeeds != 5 && !o.Balance) return fail("--balance-seeds needs --balance");
    if (!o.BalanceModels.empty() && !o.Balance) return fail("--balance-models needs --balance");
    if (o.BalanceTargets && !o.Balance) return fail("--balance-targets needs --balance");
    if (o.ReplayAnyway && !o.Replay) return fail("--replay-anyway needs --replay");
    if (o.Record && o.Screenshot)
        return fail("--record works with a window or a --headless run, not --screenshot");
    if (o.Level && o.LevelFile) return fail("--level and --level-file cannot be used together");
    if (o.LevelsDir && o.LevelFile) return fail("--levels-dir and --level-file cannot be used together");
    if (o.Script && o.Bot) return fail("--script and --bot cannot be used together");
    if (o.Headless && o.Screenshot)
        return fail("--screenshot renders offscreen by itself; leave out --headless");
    // Screenshot runs have no window either, so they may take --script, --bot and --frames without
    // --headless.
    bool windowed = !o.Headless && !o.Screenshot;
    if (windowed && (o.Script || o.Bot))
        return fail(std::string(o.Script ? "--script" : "--bot") + " needs --headless");
    if (windowed && o.Frames) return fail("--frames needs --headless or --screenshot");
    // The 1 is the default of BotLevels, used the same way as the 5 above.
    if (!o.Bot && (o.BotUpgrades || o.BotLevels != 1))
        return fail("--bot-levels and --bot-upgrades need --bot");
    return r;
}

}  // namespace app
