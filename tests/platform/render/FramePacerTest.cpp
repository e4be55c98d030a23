// The frames a page hands its GPU, against a GPU that draws them one after another in a set time.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/render/FramePacer.h"

namespace {

struct PacedRun {
    double fps = 0.0;
    int mostInFlight = 0;
    bool slowAtEnd = false;
};

// A page at 60 Hz that asks for a frame at each display refresh and, when it was refused, again
// every 4 ms until the next one; a frame takes the CPU 3 ms, then the GPU `gpuMs(i)` for the
// i-th frame. Counts the frames drawn in the last `seconds / 2`.
template <class GpuMs>
PacedRun Simulate(double seconds, GpuMs gpuMs) {
    sk::FramePacer pacer;
    std::deque<double> finishes;  // of the frames in flight, in order
    double gpuFree = 0.0;
    int frames = 0, counted = 0;
    PacedRun run;
    const double refresh = 1.0 / 60.0, retry = 0.004, cpu = 0.003;
    double nextRefresh = 0.0, now = 0.0;
    while (now < seconds) {
        int done = 0;
        while (done < static_cast<int>(finishes.size()) && finishes[done] <= now) ++done;
        finishes.erase(finishes.begin(), finishes.begin() + done);
        pacer.Looked(now, done);
        if (pacer.MayStart()) {
            const double submitted = now + cpu;
            pacer.Submitted(submitted);
            gpuFree = std::max(gpuFree, submitted) + gpuMs(frames) / 1000.0;
            finishes.push_back(gpuFree);
            ++frames;
            if (now >= seconds / 2) ++counted;
            run.mostInFlight = std::max(run.mostInFlight, pacer.InFlight());
            nextRefresh += refresh;
            now = std::max(nextRefresh, submitted);
        } else {
            now = std::min(now + retry, nextRefresh);
            if (now >= nextRefresh) nextRefresh += refresh;
        }
    }
    run.fps = counted / (seconds / 2);
    run.slowAtEnd = pacer.Slow();
    return run;
}

TEST(FramePacerTest, KeepsTwoFramesInFlightUnlessTheGpuIsSlow) {
    struct Case {
        double gpuMs;
        bool slow;
        int mostInFlight;
        double minFps, maxFps;
    };
    // A fast GPU never has a second frame waiting; one that needs a little over a refresh keeps
    // the CPU's frame overlapping its own (near its own rate, not half the display's); a slow one
    // gets one frame at a time, at close to its own rate.
    for (const Case& c : std::vector<Case>{
             {5.0, false, 1, 59.0, 61.0}, {20.0, false, 2, 45.0, 51.0}, {40.0, true, 2, 20.0, 25.5}}) {
        const PacedRun run = Simulate(4.0, [&](int) { return c.gpuMs; });
        EXPECT_EQ(run.slowAtEnd, c.slow) << c.gpuMs << " ms";
        EXPECT_LE(run.mostInFlight, c.mostInFlight) << c.gpuMs << " ms";
        EXPECT_GE(run.fps, c.minFps) << c.gpuMs << " ms";
        EXPECT_LE(run.fps, c.maxFps) << c.gpuMs << " ms";
    }
}

TEST(FramePacerTest, OneFrameAtATimeOnlyWhileTheGpuIsSlow) {
    sk::FramePacer pacer;
    // A slow frame: handed over at 0, still drawn at 30 ms, done by 34 ms.
    pacer.Submitted(0.0);
    pacer.Looked(0.030, 0);
    EXPECT_TRUE(pacer.MayStart());  // two may be in flight until the GPU is known slow
    pacer.Looked(0.034, 1);
    EXPECT_TRUE(pacer.Slow());
    pacer.Submitted(0.035);
    EXPECT_FALSE(pacer.MayStart());
    // Done within 20 ms: the GPU is fast again, two frames may be in its hands.
    pacer.Looked(0.055, 1);
    EXPECT_FALSE(pacer.Slow());
    pacer.Submitted(0.056);
    EXPECT_TRUE(pacer.MayStart());
    pacer.Submitted(0.060);
    EXPECT_FALSE(pacer.MayStart());
    // A frame seen done only after a long while, with no look at it before, says nothing of its
    // GPU time (the look came late): the state stays.
    pacer.Looked(0.200, 2);
    EXPECT_FALSE(pacer.Slow());
}

}  // namespace
