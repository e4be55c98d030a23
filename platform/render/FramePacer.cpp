#include "platform/render/FramePacer.h"

#include <algorithm>

namespace sk {

void FramePacer::Submitted(double now) {
    m_Frames.push_back(Frame{now, -1.0});
}

void FramePacer::Looked(double now, int finished) {
    finished = std::clamp(finished, 0, InFlight());
    for (int i = 0; i < finished; ++i) {
        const Frame f = m_Frames.front();
        m_Frames.pop_front();
        // The GPU began the frame when it was handed over or when it had finished the one before
        // (as late as that was seen: the estimate errs short, never long).
        const double begun = std::max(f.submitted, m_LastFinishSeen);
        const double atLeast = f.lastSeenBusy - begun;  // it was still being drawn then
        const double atMost = now - begun;              // and was done by now
        if (f.lastSeenBusy >= 0.0 && atLeast > kSlowFrameSeconds)
            m_Slow = true;
        else if (atMost <= kSlowFrameSeconds)
            m_Slow = false;
        m_LastFinishSeen = now;
    }
    for (Frame& f : m_Frames) f.lastSeenBusy = now;
}

bool FramePacer::MayStart() const {
    return InFlight() < (m_Slow ? 1 : 2);
}

}  // namespace sk
