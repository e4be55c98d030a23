/*
 * Puts settings, random generator and screen back to a recorded start, then replays frames one by
 * one, pushing out each one's screen size, log lines and input before the caller runs it.
 */
#include "platform/replay/ReplayPlayer.h"

#include <variant>

#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/services/Settings.h"

namespace sk {

void ReplayPlayer::ApplyStart(const ReplayStart& start) {
    // Cleared first, or a key absent from the recording would keep its old value in the replayed
    // run.
    Settings::DeleteAll();
    for (const auto& [key, value] : start.Settings) {
        if (const int* i = std::get_if<int>(&value))
            Settings::SetInt(key, *i);
        else
            Settings::SetFloat(key, std::get<float>(value));
    }
    Random::SetState(start.RandomState);
    Screen::SetSize(start.ScreenWidth, start.ScreenHeight);
}

const ReplayFrame& ReplayPlayer::FeedNext(Input& input) {
    const ReplayFrame& f = m_Replay.Frames[m_Next];
    // Input the recorded level inherited from the frame before it comes first, as it did then.
    if (m_Next == 0)
        for (const InputEvent& e : m_Replay.Start.Queued) input.Feed(e);
    ++m_Next;
    if (f.Screen) Screen::SetSize(f.Screen->first, f.Screen->second);
    for (const std::string& line : f.Log) Log::Info(line);
    for (const InputEvent& e : f.Events) input.Feed(e);
    return f;
}

}  // namespace sk
