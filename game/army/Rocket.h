#pragma once
#include "platform/core/Component.h"
#include "platform/core/Prefab.h"

// A tank's rocket: flies straight ahead, explodes on the boss, gone after its lifetime.
class Rocket : public sk::Component {
public:
    sk::Prefab VFX_Expolosion;
    bool IsLaunched = false;

    static constexpr float kLifetime = 6.f;
    static constexpr float kAfterImpactLifetime = 3.5f;
    static constexpr float kSpeed = 17.f;

    void OnFirstFrame() override;
    void OnUpdate() override;
    void OnTriggerEnter(sk::Collider& other) override;

    void Launch() { IsLaunched = true; }
    float GetSpeed() const { return Speed; }
    bool HasStruck() const { return m_Struck; }

private:
    float Speed = kSpeed;
    bool m_Struck = false;
};
