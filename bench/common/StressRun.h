#pragma once
// The benchmarks' collecting field: a level of any number of units in level 10's mix, and a
// headless game on it set up as the program sets up a headless run, with the bot's steering
// standing in for the player's finger and kept out of the timed frame. Used by bench_frame and
// by collecting_timer (which the web build runs under node).
#include <chrono>
#include <memory>

#include "app/Bot.h"
#include "content/LevelFile.h"
#include "platform/core/Engine.h"

namespace bench {

using Clock = std::chrono::steady_clock;
inline constexpr float kFrame = 1.f / 60.f;
inline constexpr int kWarmFrames = 150;  // after the start tap: units settle and sleep, the hole gets going
inline constexpr int kMeasuredFrames = 120;  // collecting frames timed per run

inline double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// `n` units in level 10's mix and order, on a square grid wide enough for tanks, the hole at its
// near edge and the boss beyond its far edge.
LevelFile StressLevel(int n);
// Made once per size.
const LevelFile& Level(int n);

struct StressRun {
    std::unique_ptr<sk::Engine> engine;
    app::Bot bot;
    Clock::duration frameTime{};  // the game's frames only, steering left out

    explicit StressRun(const LevelFile& level);
    void Frame(bool steer = true);
    bool Collecting() const;
    // Plays until the collecting phase runs; false if it never starts.
    bool StartCollecting();
    // Frames of collecting timed (after the warm frames): ms per frame, negative if collecting
    // never started. `afterWarm` runs between the warm frames and the timed ones.
    template <class F>
    double TimeCollecting(F afterWarm, int* framesTimed = nullptr) {
        if (!StartCollecting()) return -1.0;
        for (int f = 0; f < kWarmFrames; ++f) Frame();
        afterWarm();
        const Clock::duration before = frameTime;
        int frames = 0;
        for (; frames < kMeasuredFrames && Collecting(); ++frames) Frame();
        if (framesTimed) *framesTimed = frames;
        return Ms(frameTime - before) / (frames > 0 ? frames : 1);
    }
};

}  // namespace bench
