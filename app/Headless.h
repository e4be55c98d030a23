#pragma once
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/Script.h"
#include "platform/core/Math.h"

namespace app {

class Game;

inline constexpr int kHeadlessWidth = 540;
inline constexpr int kHeadlessHeight = 960;
inline constexpr float kHeadlessFrame = 1.f / 60.f;
// A headless run without --frames, --script or --bot runs this long.
inline constexpr int kDefaultHeadlessFrames = 600;

// Screen point (pixels, origin lower left) at the centre of the active scene object `name`: the
// middle of its UI rectangle, or its world position seen through the main camera. Empty when no
// such object is active or it is behind the camera.
std::optional<sk::Vec2> ScreenPointOf(const std::string& name);

// Feeds a script's commands to the running engine's input as their times come.
class ScriptPlayer {
public:
    ScriptPlayer(const std::vector<ScriptCommand>& script, std::string scriptName, std::ostream& out);
    // Call before the frame that starts at `t` seconds. False, with `error` naming the line,
    // when a command cannot be carried out (a tap on an object that is not on screen).
    bool Feed(double t, std::string& error);
    bool Done() const { return m_Next >= m_Script.size() && m_Drags.empty(); }
    // Called after each "dump" command has printed its line.
    std::function<void()> OnDump;

private:
    // A drag in progress: the finger went down at `from` and moves to `to` over `duration`.
    struct ActiveDrag {
        int finger;
        double start;
        float duration;
        sk::Vec2 from, to;
    };
    const std::vector<ScriptCommand>& m_Script;
    std::string m_Name;
    std::ostream& m_Out;
    size_t m_Next = 0;
    std::vector<ActiveDrag> m_Drags;
    int m_NextFinger = 1000;  // apart from the bot's ids
};

// A run without --frames fails when one level (or the script) lasts longer than this: 30 minutes.
inline constexpr long long kLevelFrameCap = 60LL * 60 * 30;

// Runs the loaded game at fixed 1/60 s frames, feeding the script or the bot, printing a dump
// line on `out` for each "dump" command and a final one. Returns the exit code: 1 also when the
// bot saw fewer level outcomes than asked.
int RunHeadless(Game& game, const std::vector<ScriptCommand>& script, std::ostream& out, std::ostream& err,
                long long levelFrameCap = kLevelFrameCap);

}  // namespace app
