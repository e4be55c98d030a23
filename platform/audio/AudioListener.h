#pragma once
// The ears of the scene: positional sources are heard relative to this object's pose. With no
// listener in the scene, the world origin looking along +z is used.
#include "platform/core/Component.h"

namespace sk {

class AudioListener : public Component {
public:
    // Master volume of everything heard.
    float Volume = 1.f;
    // Volume as the device uses it: 0..1, and 1 for a value that is not a number.
    float EffectiveVolume() const;
};

}  // namespace sk
