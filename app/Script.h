#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/input/Key.h"

namespace app {

// One line of an input script: "at T <command>", T in seconds since the run started.
struct ScriptCommand {
    enum class Kind { Key, Tap, TapObject, Drag, Dump };
    Kind kind = Kind::Dump;
    double time = 0.0;
    int line = 0;
    sk::Key key = sk::Key::A;
    sk::Vec2 from{0.f}, to{0.f};  // pixels, origin bottom-left
    float duration = 0.f;         // drag
    std::string object;           // tap @Name
};

struct ScriptParseResult {
    std::vector<ScriptCommand> commands;  // in time order (lines with equal times keep their order)
    std::string error;                    // "<file>:<line>: <reason>"
};

// What a script may cost (README.md, "Scripts"): the commands per second of game time, and the
// game time it reaches (five hours).
inline constexpr double kMaxScriptCommandsPerSecond = 120.0;
inline constexpr double kMaxScriptSeconds = 5.0 * 3600.0;

ScriptParseResult ParseScript(const std::string& text, const std::string& sourceName);
ScriptParseResult LoadScript(const std::filesystem::path& path);

}  // namespace app
