/*
 * Turns the text of an input script into a time-ordered list of commands, or into one error that
 * names the source. Loading reads the file and hands its text to the parser, which works line by
 * line, then sorts the commands by time and checks the sorted list against the script limits. The
 * first fault ends the work and empties the command list, so a result never holds both commands
 * and an error.
 */
#include "app/Script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "platform/core/TextFile.h"

namespace app {
namespace {

// The whole word must be the number: "1.5s" stops short of the end and is refused. The finite
// check is needed because from_chars also accepts "inf" and "nan". `out` may be written even when
// this returns false.
bool ParseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

}  // namespace

ScriptParseResult ParseScript(const std::string& text, const std::string& sourceName) {
    ScriptParseResult r;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // A '#' starts a comment anywhere, even inside a word, so an object name cannot contain
        // one.
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.empty()) continue;
        auto fail = [&](const std::string& reason) {
            r.error = sourceName + ":" + std::to_string(lineNo) + ": " + reason;
            r.commands.clear();
            return r;
        };
        ScriptCommand c;
        c.line = lineNo;
        if (w[0] != "at") return fail("expected 'at T <command>', found '" + w[0] + "'");
        if (w.size() < 3) return fail("expected 'at T <command>'");
        if (!ParseNumber(w[1], c.time) || c.time < 0)
            return fail("'" + w[1] + "' is not a time in seconds (0 or more)");
        const std::string& cmd = w[2];
        // Cannot wrap below zero: lines of fewer than three words were refused above.
        auto args = w.size() - 3;
        auto number = [&](size_t i, double& out) -> bool { return ParseNumber(w[i], out); };
        if (cmd == "key") {
            if (args != 1) return fail("expected 'at T key K'");
            auto k = sk::KeyFromName(w[3]);
            if (!k) return fail("unknown key '" + w[3] + "'");
            c.kind = ScriptCommand::Kind::Key;
            c.key = *k;
        } else if (cmd == "tap") {
            // A lone "@" fails the size test and ends in the usage error below, so `object` is
            // never empty for this kind.
            if (args == 1 && w[3].size() > 1 && w[3][0] == '@') {
                c.kind = ScriptCommand::Kind::TapObject;
                c.object = w[3].substr(1);
            } else if (args == 2) {
                double x, y;
                if (!number(3, x) || !number(4, y))
                    return fail("expected 'at T tap X Y' with X and Y in pixels");
                c.kind = ScriptCommand::Kind::Tap;
                c.from = c.to = {static_cast<float>(x), static_cast<float>(y)};
            } else {
                return fail("expected 'at T tap X Y' or 'at T tap @ObjectName'");
            }
        } else if (cmd == "drag") {
            double v[5];
            if (args != 5) return fail("expected 'at T drag X1 Y1 X2 Y2 DUR'");
            for (size_t i = 0; i < 5; ++i)
                if (!number(3 + i, v[i])) return fail("'" + w[3 + i] + "' is not a number");
            if (v[4] < 0) return fail("the drag's duration must not be negative");
            c.kind = ScriptCommand::Kind::Drag;
            c.from = {static_cast<float>(v[0]), static_cast<float>(v[1])};
            c.to = {static_cast<float>(v[2]), static_cast<float>(v[3])};
            c.duration = static_cast<float>(v[4]);
        } else if (cmd == "dump") {
            if (args != 0) return fail("expected 'at T dump'");
            c.kind = ScriptCommand::Kind::Dump;
        } else {
            return fail("unknown command '" + cmd + "' (expected key, tap, drag or dump)");
        }
        r.commands.push_back(c);
    }
    // The limit check below needs this order: only then is i + 1 the number of commands up to that
    // one's time.
    std::stable_sort(r.commands.begin(), r.commands.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.time < b.time; });
    // What a script may cost: commands come at most kMaxScriptCommandsPerSecond a second of game
    // time (and as many at its start), so a run is as long as the game time it plays.
    for (size_t i = 0; i < r.commands.size(); ++i) {
        const ScriptCommand& c = r.commands[i];
        // With 120 a second, time 0 allows 120 commands and the 121st fails (121 > 120); by 0.5 s
        // the limit is 180. The line reported is the first over the limit in time order, not in
        // file order.
        if (static_cast<double>(i + 1) > kMaxScriptCommandsPerSecond * (c.time + 1.0)) {
            r.error = sourceName + ":" + std::to_string(c.line) + ": more than " +
                      std::to_string(static_cast<int>(kMaxScriptCommandsPerSecond)) +
                      " commands per second of game time by " + std::to_string(c.time) + " s";
            r.commands.clear();
            return r;
        }
        if (c.time > kMaxScriptSeconds) {
            r.error = sourceName + ":" + std::to_string(c.line) + ": a script runs at most " +
                      std::to_string(static_cast<int>(kMaxScriptSeconds)) + " s of game time";
            r.commands.clear();
            return r;
        }
    }
    // An empty or comment-only script gets here with no commands and no error, so failure shows in
    // `error`, not in an empty list.
    return r;
}

ScriptParseResult LoadScript(const std::filesystem::path& path) {
    std::string text, error;
    if (!sk::ReadTextFile(path, text, error)) {
        ScriptParseResult r;
        // Unlike parse errors, this one has no line number.
        r.error = path.string() + ": " + error;
        return r;
    }
    return ParseScript(text, path.string());
}

}  // namespace app
