/*
 * Clamps the master volume, testing finiteness first because std::clamp passes NaN through.
 */
#include "platform/audio/AudioListener.h"

#include <algorithm>
#include <cmath>

namespace sk {

float AudioListener::EffectiveVolume() const {
    return std::isfinite(Volume) ? std::clamp(Volume, 0.f, 1.f) : 1.f;
}

}  // namespace sk
