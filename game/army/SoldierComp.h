#pragma once
#include <memory>
#include <vector>

#include "game/army/SoldierTypes.h"
#include "platform/anim/AnimationCurve.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Prefab.h"
#include "platform/sequence/Sequence.h"

namespace sk {
class RigidBody;
class Animator;
class ParticleSystem;
class AudioClip;
}  // namespace sk

class SoldierComp;
class Boss;

// The hole's list of swallowed units, handed as the same object to the army controller.
using SoldierList = std::vector<sk::Ref<SoldierComp>>;
using SoldierListPtr = std::shared_ptr<SoldierList>;

// One soldier, vehicle or gold pile. On the field it falls into the hole and reports itself;
// in the fight it is thrown to its slot, lands, turns towards the boss and shoots.
class SoldierComp : public sk::Component {
public:
    // Height profile of the throw over normalized time 0..1 (times 3 world units).
    sk::AnimationCurve JumpCurve;
    ESoldierType SoldierType = ESoldierType::HUMAN;
    ESoldierSize SoldierSize = ESoldierSize::SMALL;
    EVehType VehType = EVehType::NONE;
    sk::ParticleSystem* VFX_GroundSmack = nullptr;
    sk::ParticleSystem* VFX_MuzzleFlash = nullptr;
    sk::GameObject* VFX_GunLine = nullptr;
    sk::Prefab VFX_Rocket;
    std::shared_ptr<sk::AudioClip> SFX_Throw;
    std::shared_ptr<sk::AudioClip> SFX_Land;  // kept for the scene; nothing plays it
    int DamageAmount = 1;

    // Tuning constants of the unit's behaviour.
    static constexpr float kFallForce = 80.f;
    static constexpr float kHumanJumpDuration = 0.6f;
    static constexpr float kOtherJumpDuration = 1.0f;
    static constexpr float kJumpHeight = 3.f;
    static constexpr float kTurnRate = 6.f;
    static constexpr float kGunLineDuration = 0.05f;
    static constexpr float kRocketFirstDelay = 1.5f;
    static constexpr float kRocketWaitTime = 3.0f;
    static constexpr float kKnockLifetime = 6.f;
    static constexpr float kEndPoseMaxPause = 0.5f;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnUpdate() override;
    void OnTriggerEnter(sk::Collider& other) override;
    void OnTriggerExit(sk::Collider& other) override;

    // Makes the body kinematic: it moves only where the game places it.
    void DisablePhysics();
    void ThrowToTargetFightPosition(float Delay, sk::Vec3 TargetPos, bool IsLastUnit);
    sk::Sequence Enum_ThrowToTargetFightPosition(float Delay, sk::Vec3 TargetPos, bool IsLastUnit);

    // One shot's effects; called by the attack animation's event.
    void PlayMuzzleFlash();
    void StartShootingIdle();
    void StartShooting();
    void PlayShootAnimationIdle();
    void PlayShootAnimation();
    void StopShooting();
    void PlayWinLoseAnimation();
    void PlayWinAnim();
    void PlayLoseAnim();

    // Read-outs for tests, tools and the headless dump.
    bool GetIsInHoleTrigger() const { return IsInHoleTrigger; }
    bool GetIsRotateTowardBoss() const { return IsRotateTowardBoss; }
    bool GetIsDead() const { return IsDead; }
    bool GetIsRocketSequenceRunning() const;
    // The throw has landed (the unit stands on its slot).
    bool HasLanded() const { return m_Landed; }
    sk::Animator* GetAnimController() const { return AnimController; }

private:
    void StartLaunchRockets();
    sk::Sequence Enum_ShootRocket(float WaitTime);
    sk::Sequence Enum_ShoeGunLineForDuration();
    sk::Sequence Enum_PlayWinAnim();
    sk::Sequence Enum_PlayLoseAnim();
    // Fires `trigger` (a string literal) after a random pause of up to kEndPoseMaxPause.
    sk::Sequence Enum_TriggerAfterPause(const char* trigger);
    void KnockAway(const Boss& boss);
    void SetFalling(bool falling);

    bool IsInHoleTrigger = false;
    sk::RigidBody* RigidBodyComp = nullptr;
    sk::Animator* AnimController = nullptr;
    sk::SequenceHandle ShootRocketCoroutine;
    bool IsRotateTowardBoss = false;
    bool IsDead = false;
    bool m_Landed = false;
};
