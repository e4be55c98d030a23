#pragma once
#include "platform/core/Component.h"

namespace sk {
class ParticleSystem;
}

// One impact point on the boss's body; only its particle burst is seen.
class BulletDecalEffect : public sk::Component {
public:
    sk::ParticleSystem* PS_BulletImpact = nullptr;

    void OnCreate() override;
    void PlayBulletEffect();
};
