#pragma once
#include "platform/core/Component.h"
#include "platform/sequence/Sequence.h"

class Boss;

// Global access to the boss; hides it until the army has landed, then starts its walk.
class BossController : public sk::Component {
public:
    static inline BossController* Instance = nullptr;
    static constexpr float kStartMovingDelay = 0.8f;

    Boss* BossComp = nullptr;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroy() override;

    void ShowBoss();
    sk::Sequence Enum_StartMovingBossAfterDelay();
    void StarMovingBoss();
};
