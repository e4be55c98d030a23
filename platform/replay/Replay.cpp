/*
 * Saves a recorded session as lines of plain text and reads it back. WriteReplay puts out a format
 * line, a header closed by 'frames', then each frame as an 'f' line followed by its own records,
 * and last 'end'. ParseReplay walks the lines in the same two stages: header records up to
 * 'frames', then records that attach to the latest 'f'. Free text passes through Escape and
 * Unescape, so a change to what one side writes needs the same change in what the other accepts.
 * LoadReplay adds reading from disk with a size bound.
 */
#include "platform/replay/Replay.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "platform/core/TextFile.h"

namespace sk {
namespace {

// Keys, names and log lines are free text: '%' and every control character (line feed, carriage
// return, tab ...) are written as %XX, so that every record stays on one line and its words are
// split by spaces alone.
std::string Escape(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: bytes from 0x80 up, as in UTF-8 text, would be negative in a
    // signed char, pass the test for c < 0x20 and be escaped. Here they go out unchanged, while a
    // line feed becomes %0A and a percent sign %25.
    for (unsigned char c : s) {
        if (c == '%' || c < 0x20 || c == 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Lower-case digits are taken too, though Escape writes upper case. The result is -1 for anything
// else, which Unescape turns into a failure.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reverses Escape and returns false on a '%' without two hexadecimal digits after it. The output
// then holds the part decoded so far, so callers must not use it after a failure.
bool Unescape(const std::string& s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must lie inside the string: in "%41" the '%' is at 0 and 0 + 2 is below the
        // size 3, while "%4" stops here.
        if (i + 2 >= s.size()) return false;
        const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// Nine significant digits bring every float back exactly.
std::string Float(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
    return b;
}
// A double needs seventeen significant digits for the same exact return.
std::string Double(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// One event without a line end, so that WriteReplay can use the same text alone inside a frame or
// after 'queued' in the header. The words and their order are those parseEvent expects.
std::string EventLine(const InputEvent& e) {
    switch (e.kind) {
        case InputEvent::Kind::Key:
            return "key " + std::string(KeyName(e.key));
        case InputEvent::Kind::Down:
            return "down " + std::to_string(e.id) + " " + Float(e.px.x) + " " + Float(e.px.y);
        case InputEvent::Kind::Move:
            return "move " + std::to_string(e.id) + " " + Float(e.px.x) + " " + Float(e.px.y);
        case InputEvent::Kind::Up:
            return "up " + std::to_string(e.id) + " " + Float(e.px.x) + " " + Float(e.px.y);
    }
    return "";
}

template <class T>
bool Number(const std::string& s, T& out) {
    // The whole word has to be the number: "12x" is refused because reading stops before the 'x',
    // though out already holds 12 by then. A number too large for the type fails through ec.
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    // from_chars also reads "inf" and "nan", which would spoil the time sums and positions built
    // from these values.
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(out);
    return true;
}

// The line's words, and the rest of the line after the first `n` words (for free text).
struct Line {
    std::vector<std::string> w;
    std::string raw;
    // Empty when the line has no more than `n` words.
    std::string Rest(size_t n) const {
        // Works on the raw line because the split words have lost their spacing. Runs of spaces
        // before a counted word are skipped, but just one space is dropped after the last of them,
        // so free text keeps its own leading spaces: for "log" followed by two spaces and "hi",
        // Rest(1) gives " hi".
        size_t pos = 0;
        for (size_t i = 0; i < n; ++i) {
            pos = raw.find_first_not_of(' ', pos);
            if (pos == std::string::npos) return "";
            pos = raw.find(' ', pos);
            if (pos == std::string::npos) return "";
        }
        return raw.substr(pos + 1);
    }
};

}  // namespace

double Replay::Duration() const {
    // Summed in double, so that many short frame times add up without the rounding a float total
    // would gather. No frames give 0.
    double t = 0.0;
    for (const ReplayFrame& f : Frames) t += f.Dt;
    return t;
}

// The order of the output is part of the format: 'frames' has to close the header, since
// ParseReplay takes what follows as frame records, and 'end' has to come last. The stream's state
// is not checked here; that is left to the caller.
void WriteReplay(const Replay& r, std::ostream& out, std::string_view format) {
    out << format << "\n";
    out << "build " << r.Build << "\n";
    out << "seed " << r.Seed << "\n";
    out << "levels " << r.LevelSource;
    // The path is the last thing on its line because it may contain spaces, which Escape leaves
    // alone. 'default' has no path, and the parser refuses one there.
    if (r.LevelSource != "default") out << " " << Escape(r.LevelPath.string());
    out << "\n";
    for (const ReplayLevel& l : r.Levels)
        out << "level " << l.Index << " " << l.Hash << " " << Escape(l.File) << "\n";
    const ReplayStart& s = r.Start;
    out << "start-scene " << s.SceneIndex << " " << Escape(s.SceneName) << "\n";
    out << "start-frame " << s.Frame << "\n";
    out << "start-time " << Double(s.Time) << "\n";
    char rnd[100];
    // Four words of sixteen hexadecimal digits, padded with zeros, take 4 * 16 + 3 spaces + the
    // end mark = 68 bytes of the buffer.
    std::snprintf(rnd, sizeof rnd, "%016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %016" PRIx64,
                  s.RandomState[0], s.RandomState[1], s.RandomState[2], s.RandomState[3]);
    out << "random " << rnd << "\n";
    out << "screen " << s.ScreenWidth << " " << s.ScreenHeight << "\n";
    // Type and value stand before the key, since the key is free text and runs to the end of the
    // line.
    for (const auto& [key, value] : s.Settings) {
        if (const int* i = std::get_if<int>(&value))
            out << "setting int " << *i << " " << Escape(key) << "\n";
        else
            out << "setting float " << Float(std::get<float>(value)) << " " << Escape(key) << "\n";
    }
    for (const InputEvent& e : s.Queued) out << "queued " << EventLine(e) << "\n";
    // The count lets the parser notice a recording that lost frames even if its 'end' line is
    // there.
    out << "frames " << r.Frames.size() << "\n";
    for (const ReplayFrame& f : r.Frames) {
        // The 'f' line opens the frame, and the records after it belong to it until the next 'f',
        // so it must be written before them.
        out << "f " << Float(f.Dt) << "\n";
        if (f.Screen) out << "screen " << f.Screen->first << " " << f.Screen->second << "\n";
        for (const std::string& l : f.Log) out << "log " << Escape(l) << "\n";
        if (f.Dump) out << "dump\n";
        for (const InputEvent& e : f.Events) out << EventLine(e) << "\n";
    }
    out << "end\n";
}

ReplayParseResult ParseReplay(const std::string& text, const std::string& sourceName,
                              std::string_view format) {
    // An error ends the parse at once. The replay is filled in place through r, and is complete
    // only when the last return is reached.
    ReplayParseResult result;
    Replay& r = result.replay;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    std::string error;
    // Drops whatever was read so far, so that a caller never gets half a replay along with an
    // error. The line number is that of the last line read, which is also what the checks after
    // the loop report.
    auto fail = [&](const std::string& reason) {
        result.error = sourceName + ":" + std::to_string(lineNo) + ": " + reason;
        result.replay = Replay{};
        return result;
    };
    // "screen W H", in the header and before a frame alike.
    auto parseScreen = [&](const std::vector<std::string>& w, std::pair<int, int>& size) -> bool {
        // Each side must be from 1 to 16384. A false result may leave size partly written, so
        // callers copy it only on success.
        return w.size() == 3 && Number(w[1], size.first) && Number(w[2], size.second) && size.first > 0 &&
               size.second > 0 && size.first <= 16384 && size.second <= 16384;
    };
    // An event line: key K | down/move/up ID X Y.
    auto parseEvent = [&](const std::vector<std::string>& w, size_t at, InputEvent& e) -> bool {
        // The event starts at word `at`: 0 for a line within a frame, 1 after 'queued'. The caller
        // makes sure that this word exists.
        const std::string& kind = w[at];
        size_t args = w.size() - at - 1;
        if (kind == "key") {
            // The comma sets the error text and then returns false, so a refusal always leaves its
            // reason in error.
            if (args != 1) return error = "expected 'key NAME'", false;
            auto k = KeyFromName(w[at + 1]);
            if (!k) return error = "unknown key '" + w[at + 1] + "'", false;
            e = {InputEvent::Kind::Key, 0, Vec2{0.f}, *k};
            return true;
        }
        InputEvent::Kind k;
        if (kind == "down")
            k = InputEvent::Kind::Down;
        else if (kind == "move")
            k = InputEvent::Kind::Move;
        else if (kind == "up")
            k = InputEvent::Kind::Up;
        else
            return error = "unknown record '" + kind + "'", false;
        float x, y;
        int id;
        if (args != 3 || !Number(w[at + 1], id) || !Number(w[at + 2], x) || !Number(w[at + 3], y))
            return error = "expected '" + kind + " FINGER X Y' with a whole finger id and pixels", false;
        e = {k, id, Vec2{x, y}};
        return true;
    };

    bool headerDone = false, ended = false, seenBuild = false, seenSeed = false, seenLevels = false,
         seenScene = false;
    size_t expectedFrames = 0;
    // Sum of the frame times read so far, the current frame's included, which sets how many log
    // lines are allowed by then: one second's worth at time 0, three seconds' worth after two
    // seconds.
    double gameTime = 0.0;
    double logLines = 0.0;
    // A set, so a second 'down' for a finger already down counts once, and an 'up' for one that is
    // not down changes nothing.
    std::set<int> held;  // fingers down
    while (std::getline(in, raw)) {
        ++lineNo;
        // Files saved with carriage return and line feed read the same; without this the first
        // line would not match the format.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (lineNo == 1) {
            // Compared as a whole, before any splitting, so even a trailing space makes it a
            // different format.
            if (raw != format)
                return fail("not a replay file (the first line must be '" + std::string(format) + "')");
            continue;
        }
        Line line;
        line.raw = raw;
        for (size_t at = 0; at < raw.size();) {
            const size_t from = raw.find_first_not_of(' ', at);
            if (from == std::string::npos) break;
            // The last word has no space after it: find gives npos, and the smaller of the two is
            // the end of the line.
            const size_t to = std::min(raw.find(' ', from), raw.size());
            line.w.push_back(raw.substr(from, to - from));
            at = to;
        }
        // Blank lines are skipped wherever they stand after the first line, even after 'end'.
        if (line.w.empty()) continue;
        const auto& w = line.w;
        const std::string& tag = w[0];
        if (ended) return fail("text after 'end'");
        if (!headerDone) {
            // A wrong number of words makes 'build', 'seed' or a bare 'levels' fall through to the
            // unknown record error at the end of the chain.
            if (tag == "build" && w.size() == 2) {
                r.Build = w[1];
                seenBuild = true;
            } else if (tag == "seed" && w.size() == 2) {
                if (!Number(w[1], r.Seed)) return fail("'" + w[1] + "' is not a seed");
                seenSeed = true;
            } else if (tag == "levels" && w.size() >= 2) {
                r.LevelSource = w[1];
                if (r.LevelSource == "default") {
                    if (w.size() != 2) return fail("expected 'levels default'");
                } else if (r.LevelSource == "dir" || r.LevelSource == "file") {
                    std::string path;
                    if (w.size() < 3 || !Unescape(line.Rest(2), path))
                        return fail("expected 'levels " + r.LevelSource + " PATH'");
                    r.LevelPath = path;
                } else {
                    return fail("expected 'levels default', 'levels dir PATH' or 'levels file PATH'");
                }
                seenLevels = true;
            } else if (tag == "level") {
                ReplayLevel l;
                // The file name may be empty, so three words are enough; index and hash must be
                // there.
                if (w.size() < 3 || !Number(w[1], l.Index) || l.Index < 0 || !Unescape(line.Rest(3), l.File))
                    return fail("expected 'level INDEX HASH FILE'");
                // The index and the number of entries are bounded separately, because the same
                // index may appear on many lines.
                if (l.Index >= kMaxReplayLevels)
                    return fail("level index " + w[1] + ": a replay's levels are numbered below " +
                                std::to_string(kMaxReplayLevels));
                if (r.Levels.size() >= static_cast<size_t>(kMaxReplayLevels))
                    return fail("more than " + std::to_string(kMaxReplayLevels) + " levels");
                l.Hash = w[2];
                r.Levels.push_back(l);
            } else if (tag == "start-scene") {
                if (w.size() < 2 || !Number(w[1], r.Start.SceneIndex) || r.Start.SceneIndex < 0 ||
                    !Unescape(line.Rest(2), r.Start.SceneName))
                    return fail("expected 'start-scene INDEX NAME'");
                seenScene = true;
            } else if (tag == "start-frame") {
                if (w.size() != 2 || !Number(w[1], r.Start.Frame)) return fail("expected 'start-frame N'");
            } else if (tag == "start-time") {
                if (w.size() != 2 || !Number(w[1], r.Start.Time) || r.Start.Time < 0)
                    return fail("expected 'start-time SECONDS'");
            } else if (tag == "random") {
                if (w.size() != 5) return fail("expected 'random' and four hexadecimal words");
                for (size_t i = 0; i < 4; ++i) {
                    // Base 16 takes bare digits without a "0x" prefix, as WriteReplay prints them,
                    // and a word beyond 64 bits is out of range.
                    auto [p, ec] = std::from_chars(w[i + 1].data(), w[i + 1].data() + w[i + 1].size(),
                                                   r.Start.RandomState[i], 16);
                    if (ec != std::errc() || p != w[i + 1].data() + w[i + 1].size())
                        return fail("'" + w[i + 1] + "' is not a hexadecimal word");
                }
            } else if (tag == "screen") {
                std::pair<int, int> size;
                if (!parseScreen(w, size)) return fail("expected 'screen WIDTH HEIGHT' in pixels");
                r.Start.ScreenWidth = size.first;
                r.Start.ScreenHeight = size.second;
            } else if (tag == "setting") {
                std::string key;
                if (w.size() < 3 || !Unescape(line.Rest(3), key))
                    return fail("expected 'setting int|float VALUE KEY'");
                if (r.Start.Settings.size() >= kMaxReplaySettings)
                    return fail("more than " + std::to_string(kMaxReplaySettings) + " settings");
                if (w[1] == "int") {
                    int v;
                    if (!Number(w[2], v)) return fail("'" + w[2] + "' is not a whole number");
                    // A key given twice keeps its last value. The stored type, int or float, is
                    // what WriteReplay later picks the record's word from.
                    r.Start.Settings[key] = v;
                } else if (w[1] == "float") {
                    float v;
                    if (!Number(w[2], v)) return fail("'" + w[2] + "' is not a number");
                    r.Start.Settings[key] = v;
                } else {
                    return fail("a setting is 'int' or 'float', not '" + w[1] + "'");
                }
            } else if (tag == "queued") {
                InputEvent e;
                // With no event after 'queued', parseEvent does not run and error is still empty,
                // so the general message is used.
                if (w.size() < 2 || !parseEvent(w, 1, e))
                    return fail(error.empty() ? "expected 'queued EVENT'" : error);
                if (r.Start.Queued.size() >= kMaxReplayEventsPerFrame)
                    return fail("more than " + std::to_string(kMaxReplayEventsPerFrame) + " queued events");
                // Fingers put down by queued events are still down when the frames begin, so they
                // count towards the limit checked there.
                if (e.kind == InputEvent::Kind::Down) held.insert(e.id);
                if (e.kind == InputEvent::Kind::Up) held.erase(e.id);
                r.Start.Queued.push_back(e);
            } else if (tag == "frames") {
                if (w.size() != 2 || !Number(w[1], expectedFrames)) return fail("expected 'frames COUNT'");
                if (expectedFrames > kMaxReplayFrames)
                    return fail("'frames " + w[1] + "': a replay holds at most " +
                                std::to_string(kMaxReplayFrames) + " frames");
                // These four lines are required. The other header records may be missing, and
                // their fields then keep the defaults of Replay.
                if (!seenBuild || !seenSeed || !seenLevels || !seenScene)
                    return fail("the header lacks its " +
                                std::string(!seenBuild    ? "'build'"
                                            : !seenSeed   ? "'seed'"
                                            : !seenLevels ? "'levels'"
                                                          : "'start-scene'") +
                                " line");
                headerDone = true;
                // At most 65536 frames are reserved ahead; a longer replay grows as its 'f' lines
                // are really read.
                r.Frames.reserve(std::min<size_t>(expectedFrames, 1 << 16));  // the count is not trusted
            } else {
                return fail("unknown header record '" + tag + "'");
            }
            continue;
        }
        if (tag == "f") {
            float dt;
            if (w.size() != 2 || !Number(w[1], dt) || dt < 0.f)
                return fail("expected 'f SECONDS' (0 or more)");
            // Checked before adding, so the frame list never passes the announced count, which is
            // itself bounded above.
            if (r.Frames.size() >= expectedFrames)
                return fail("more frames than its 'frames " + std::to_string(expectedFrames) + "' line says");
            r.Frames.push_back({dt, {}, {}, false, std::nullopt});
            gameTime += dt;
            continue;
        }
        if (tag == "end") {
            if (w.size() != 1) return fail("expected 'end'");
            ended = true;
            continue;
        }
        // Below here a record changes the latest frame, and back() on an empty list would be
        // undefined.
        if (r.Frames.empty()) return fail("'" + tag + "' before the first frame ('f SECONDS')");
        ReplayFrame& f = r.Frames.back();
        if (tag == "dump") {
            if (w.size() != 1) return fail("expected 'dump'");
            f.Dump = true;
        } else if (tag == "log") {
            std::string text;
            if (!Unescape(line.Rest(1), text)) return fail("a bad '%' escape in the log line");
            // The lines are written to the log again on playback: their number is bounded by the
            // game time they come in.
            if (++logLines > kMaxReplayLogLinesPerSecond * (gameTime + 1.0))
                return fail("more than " + std::to_string(kMaxReplayLogLinesPerSecond) +
                            " log lines per second of game time");
            f.Log.push_back(text);
        } else if (tag == "screen") {
            std::pair<int, int> size;
            if (!parseScreen(w, size)) return fail("expected 'screen WIDTH HEIGHT' in pixels");
            // Set only when the line is there; a frame without one stays without a size, and
            // WriteReplay then prints none.
            f.Screen = size;
        } else {
            InputEvent e;
            error.clear();
            if (!parseEvent(w, 0, e)) return fail(error);
            if (f.Events.size() >= kMaxReplayEventsPerFrame)
                return fail("more than " + std::to_string(kMaxReplayEventsPerFrame) +
                            " input events in one frame");
            // The limit is on fingers down at the same moment, not on ids seen: after 'down 1',
            // 'up 1', 'down 2' the set holds one.
            if (e.kind == InputEvent::Kind::Down) {
                held.insert(e.id);
                if (held.size() > kMaxReplayFingers)
                    return fail("more than " + std::to_string(kMaxReplayFingers) + " fingers down at once");
            } else if (e.kind == InputEvent::Kind::Up) {
                held.erase(e.id);
            }
            f.Events.push_back(e);
        }
    }
    // The loop never ran, so there was not even a format line to compare.
    if (lineNo == 0) return fail("the file is empty");
    if (!headerDone) return fail("the file ends before its 'frames' line");
    if (!ended) return fail("the file ends without its 'end' line (cut off?)");
    // Too many frames were refused while reading, so only too few can get here, as with 'frames 3'
    // followed by two 'f' lines.
    if (r.Frames.size() != expectedFrames)
        return fail("'frames " + std::to_string(expectedFrames) + "' but " + std::to_string(r.Frames.size()) +
                    " frames follow");
    return result;
}

ReplayParseResult LoadReplay(const std::filesystem::path& path, std::string_view format) {
    // A replay is a file a player hands the game: a pipe or an endless device is refused, not
    // waited on or read without end. A bot's ten-level campaign takes under half a megabyte, so
    // the bound leaves room for days of play.
    constexpr std::size_t kMaxReplayBytes = 256u << 20;
    // This error is the reader's own reason, and it is wrapped together with the path below.
    // Problems in the content are reported by ParseReplay, which gets the path as its source name.
    std::string text, error;
    if (!ReadTextFile(path, text, error, kMaxReplayBytes)) {
        ReplayParseResult r;
        r.error = path.string() + ": cannot open the replay (" + error + ")";
        return r;
    }
    return ParseReplay(text, path.string(), format);
}

}  // namespace sk
