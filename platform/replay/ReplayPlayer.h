#pragma once
#include <cstddef>

#include "platform/core/Engine.h"
#include "platform/replay/Replay.h"

namespace sk {

// Plays a replay back into an engine: the starting state before the first scene is built, then
// per frame the recorded input, screen size and log lines, and the frame time to run it with.
class ReplayPlayer {
public:
    explicit ReplayPlayer(const Replay& replay) : m_Replay(replay) {}

    // Settings, random generator and screen as the recorded level found them. Call it before the
    // first scene is built, with the settings store the run will use already in place.
    static void ApplyStart(const ReplayStart& start);

    bool Done() const { return m_Next >= m_Replay.Frames.size(); }
    size_t FramesPlayed() const { return m_Next; }
    // Feeds the next frame's input into `input` and returns it; the caller runs the engine's frame
    // with its Dt (and prints a dump first when it has Dump set). Not to be called when Done().
    const ReplayFrame& FeedNext(Input& input);

private:
    const Replay& m_Replay;
    size_t m_Next = 0;
};

}  // namespace sk
