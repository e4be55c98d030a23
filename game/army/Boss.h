#pragma once
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/sequence/Sequence.h"

namespace sk {
class Animator;
class CapsuleCollider;
}  // namespace sk

class BulletDecalEffect;

// The enemy of the fight: walks towards the hole and either dies at its death position or kicks.
class Boss : public sk::Component {
public:
    // Share (0..1) of the level's total unit damage the army must bring for the boss to die.
    float DamageThreshold = 1.0f;

    static constexpr float kStartMoveSpeed = 6.f;
    static constexpr float kDeathDistance = 0.2f;
    static constexpr float kReachMargin = 1.f;
    static constexpr float kBulletEffectInterval = 0.08f;

    void OnCreate() override;
    void OnUpdate() override;

    void StartMoving();
    void StopMoving();
    void KillBoss();
    void SetStartingPos(sk::Vec3 Pos) { StartingPos = Pos; }
    void SetTargetHpProgress(float Value) { TargetHpProgress = Value; }
    void SetDeathPos(sk::Vec3 Pos);
    void StartPlayingBulletEffects();
    sk::Sequence Enum_PlayBulletEffects();
    void StopPlayingBulletEffects();
    sk::Vec3 GetTopPos() const;

    // Read-outs for tests, tools and the headless dump.
    float GetMoveSpeed() const { return MoveSpeed; }
    bool GetIsStartMoving() const { return IsStartMoving; }
    bool GetIsGoingToBeDead() const { return IsGoingToBeDead; }
    sk::Vec3 GetStartingPos() const { return StartingPos; }
    sk::Vec3 GetDeathPos() const { return DeathPos; }
    float GetTargetHpProgress() const { return TargetHpProgress; }
    // The last health share sent to the bar (1 before the walk).
    float GetShownHealth() const { return m_ShownHealth; }
    bool HasKicked() const { return m_Kicked; }
    bool IsDeadBoss() const { return m_Dead; }
    // "hidden", "waiting", "walking", "kicked" or "dead".
    std::string GetStateName() const;
    const std::vector<BulletDecalEffect*>& GetBulletDecalEffects() const { return BulletDecalEffectsArrays; }
    int GetBulletEffectsPlayed() const { return m_BulletEffectsPlayed; }

private:
    void SendHealth(float health);
    // The outcome to the flow manager, then the army and the impacts stop.
    void EndFight(bool playerWins);

    float MoveSpeed = kStartMoveSpeed;
    bool IsStartMoving = false;
    sk::Animator* AnimController = nullptr;
    bool IsGoingToBeDead = false;
    sk::Vec3 StartingPos{0.f};
    sk::Vec3 DeathPos{0.f};
    std::vector<BulletDecalEffect*> BulletDecalEffectsArrays;
    sk::SequenceHandle PlayBulletEffectCoroutine;
    bool IsPlayingBulletEffect = true;
    sk::CapsuleCollider* CapsuleColl = nullptr;
    float TargetHpProgress = 1.0f;

    float m_ShownHealth = 1.f;
    bool m_Kicked = false;
    bool m_Dead = false;
    int m_BulletEffectsPlayed = 0;
};
