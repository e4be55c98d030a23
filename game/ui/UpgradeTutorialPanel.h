#pragma once
#include "platform/core/Component.h"

namespace sk {
class Transform;
}

// The pulsing hand that points at the time upgrade until the first purchase.
class UpgradeTutorialPanel : public sk::Component {
public:
    static constexpr float kPulseScale = 1.15f;
    static constexpr float kPulseDuration = 0.6f;

    // May be empty: then nothing pulses.
    sk::Transform* HandImageTrans = nullptr;

    void OnFirstFrame() override;
};
