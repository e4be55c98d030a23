#pragma once
#include <cstdint>

namespace sk {

// Game time of the running engine. The frame delta is game time, already clamped after a stall.
class Time {
public:
    static float DeltaTime();
    static float FixedDeltaTime();
    // Seconds of game time since the active scene was loaded.
    static float TimeSinceLevelLoad();
    static double TimeSinceLevelLoadPrecise();
    static uint64_t FrameCount();
    static int TargetFrameRate();
    static void SetTargetFrameRate(int fps);
};

}  // namespace sk
