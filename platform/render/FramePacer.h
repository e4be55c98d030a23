#pragma once
// When to hand the GPU a new frame, where presenting does not wait for the GPU by itself (a
// browser's WebGL). Offers: two frames in the GPU's hands at most (the CPU prepares one while the
// GPU draws the other), one while the GPU takes longer than one and a half display refreshes to
// draw a frame (a second would only wait in its queue: the picture would fall a frame further
// behind the player's finger, and the page's own waits on the GPU would grow with the queue). Depends on
// nothing: the caller keeps the GPU's marks (fences) in the order it reports them here, and the
// times are its clock's seconds. Limits: it learns a frame's GPU time only to the precision of
// the caller's looks at the fences.
#include <deque>

namespace sk {

class FramePacer {
public:
    // A frame's GPU time over this is slow: one and a half refreshes of a 60 Hz display.
    static constexpr double kSlowFrameSeconds = 1.5 / 60.0;

    // A frame was handed to the GPU at `now`.
    void Submitted(double now);
    // A look at `now` found the `finished` oldest frames of those in flight done (their fences
    // signalled); the others are still being drawn.
    void Looked(double now, int finished);
    // Whether a new frame may be handed to the GPU now.
    bool MayStart() const;

    int InFlight() const { return static_cast<int>(m_Frames.size()); }
    bool Slow() const { return m_Slow; }

private:
    struct Frame {
        double submitted = 0.0;
        double lastSeenBusy = -1.0;  // the last look that found it still drawn (-1: none)
    };
    std::deque<Frame> m_Frames;
    double m_LastFinishSeen = -1.0;  // when the last finished frame was found done
    bool m_Slow = false;
};

}  // namespace sk
