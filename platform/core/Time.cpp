/*
 * Forwards to whichever engine is current at the moment of the call and keeps no state.
 */
#include "platform/core/Time.h"

#include "platform/core/Engine.h"

namespace sk {

float Time::DeltaTime() {
    return Engine::Current().DeltaTime();
}
float Time::FixedDeltaTime() {
    return Engine::Current().FixedDeltaTime();
}
float Time::TimeSinceLevelLoad() {
    // Past 16384 seconds neighbouring floats lie about 0.002 apart; the precise variant keeps the
    // double.
    return static_cast<float>(Engine::Current().TimeSinceLevelLoad());
}
double Time::TimeSinceLevelLoadPrecise() {
    return Engine::Current().TimeSinceLevelLoad();
}
uint64_t Time::FrameCount() {
    return Engine::Current().FrameCount();
}
int Time::TargetFrameRate() {
    return Engine::Current().TargetFrameRate();
}
void Time::SetTargetFrameRate(int fps) {
    Engine::Current().SetTargetFrameRate(fps);
}

}  // namespace sk
