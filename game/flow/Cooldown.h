#pragma once
#include "platform/core/Time.h"

// Throttle for frequent feedbacks (haptics, sounds): true, with `lastTime` moved to now, when
// strictly more than `coolDown` seconds have passed since `lastTime`; otherwise false and
// nothing changes. Times are seconds since the scene was loaded.
inline bool CooldownElapsed(float& lastTime, float coolDown) {
    const float now = sk::Time::TimeSinceLevelLoad();
    if (now - lastTime <= coolDown) return false;
    lastTime = now;
    return true;
}
