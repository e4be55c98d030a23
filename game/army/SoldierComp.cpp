/*
 * Runs a unit through two phases: contacts with the hole drive its fall and swallowing while
 * soldiers are being collected, and a timed sequence later throws it from the hole to its fight
 * slot. Landing turns on the aiming in OnUpdate and starts the ready pose or the weapons, and the
 * last unit reports to SoldiersController. The per-frame step pauses itself when idle, so code
 * that sets IsInHoleTrigger or IsRotateTowardBoss must also call ResumeStep. Contact with the boss
 * sets IsDead and hands the unit to physics.
 */
#include "game/army/SoldierComp.h"

#include "game/army/Boss.h"
#include "game/army/BossController.h"
#include "game/army/JeepComp.h"
#include "game/army/Rocket.h"
#include "game/army/SoldiersController.h"
#include "game/audio/AudioManager.h"
#include "game/flow/GameController.h"
#include "game/hole/PlayerController.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/Engine.h"
#include "platform/core/Layers.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "platform/tween/Tween.h"

namespace {
constexpr const char* kHoleTag = "HoleTag";
constexpr const char* kSwallowTag = "SwallowBox";
constexpr const char* kBossTag = "Boss";
constexpr const char* kFallingLayer = "SoldiersLayer";
constexpr const char* kStandingLayer = "Default";
constexpr const char* kRocketLaunchPos = "RocketLaunchPos";

Boss* FindBoss() {
    return BossController::Instance ? BossController::Instance->BossComp : nullptr;
}

bool PlayerWins() {
    return GameController::Instance && GameController::Instance->IsPlayerWins;
}

bool IsCollecting() {
    return GameController::Instance && GameController::Instance->GetIsCollectingSoldiers();
}
}  // namespace

void SoldierComp::OnCreate() {
    AnimController = GetComponentInChildren<sk::Animator>();
}

void SoldierComp::OnFirstFrame() {
    RigidBodyComp = GetComponent<sk::RigidBody>();
    sk::AudioDevice::Prepare(gameObject().scene().engine(), SFX_Throw);
    if (VFX_GunLine) VFX_GunLine->SetActive(false);
}

void SoldierComp::OnUpdate() {
    // Frames matter only while falling into the hole or turning to the boss; where either
    // starts, the step resumes.
    if (IsDead || !(IsInHoleTrigger || IsRotateTowardBoss)) {
        PauseStep(kUpdateStep);
        return;
    }
    // Added once per rendered frame, as the fall has always felt.
    if (IsInHoleTrigger && RigidBodyComp) {
        RigidBodyComp->AddForce(sk::Vec3(0.f, -kFallForce, 0.f), sk::ForceMode::Force);
    }
    if (IsRotateTowardBoss) {
        if (Boss* boss = FindBoss()) {
            sk::Vec3 d = sk::SafeNormalize(boss->transform().Position() - transform().Position());
            // The clamp keeps a long frame from turning past the target: at 1/60 s the factor is
            // 0.1, and from 1/6 s on it stays at 1, the whole turn in one frame.
            float k = sk::Clamp01(kTurnRate * sk::Time::DeltaTime());
            sk::Vec3 forward = transform().Forward();
            transform().SetForward(forward + (d - forward) * k);
        }
    }
}

void SoldierComp::SetFalling(bool falling) {
    if (AnimController) AnimController->SetBool("IsFalling", falling);
}

void SoldierComp::OnTriggerEnter(sk::Collider& other) {
    sk::GameObject& o = other.gameObject();
    // Boss contact comes before the collecting check because it counts whether or not soldiers are
    // being collected.
    if (o.CompareTag(kBossTag)) {
        if (Boss* boss = o.GetComponent<Boss>()) KnockAway(*boss);
    }
    if (!IsCollecting()) return;
    if (o.CompareTag(kHoleTag)) {
        gameObject().SetLayer(sk::Layers::NameToLayer(kFallingLayer));
        IsInHoleTrigger = true;
        ResumeStep(kUpdateStep);
        SetFalling(true);
    }
    if (o.CompareTag(kSwallowTag)) {
        if (auto* hole = o.GetComponentInParent<PlayerController>()) hole->OnSwallowSoldier(*this);
    }
}

void SoldierComp::OnTriggerExit(sk::Collider& other) {
    if (!IsCollecting()) return;
    if (!other.gameObject().CompareTag(kHoleTag)) return;
    gameObject().SetLayer(sk::Layers::NameToLayer(kStandingLayer));
    // No PauseStep is needed here: OnUpdate sees the cleared flag on its next run and pauses
    // itself unless the unit is turning to the boss.
    IsInHoleTrigger = false;
    SetFalling(false);
}

void SoldierComp::DisablePhysics() {
    // Release calls this right after activating the unit, possibly before OnFirstFrame has cached
    // the body, so it is looked up here if needed.
    if (!RigidBodyComp) RigidBodyComp = GetComponent<sk::RigidBody>();
    if (RigidBodyComp) RigidBodyComp->SetKinematic(true);
}

void SoldierComp::ThrowToTargetFightPosition(float Delay, sk::Vec3 TargetPos, bool IsLastUnit) {
    StartSequence(Enum_ThrowToTargetFightPosition(Delay, TargetPos, IsLastUnit));
}

sk::Sequence SoldierComp::Enum_ThrowToTargetFightPosition(float Delay, sk::Vec3 TargetPos, bool IsLastUnit) {
    // The hole's position is read before the delay, so the throw starts from that point even if
    // the hole moves meanwhile.
    const sk::Vec3 start = PlayerController::Instance ? PlayerController::Instance->transform().Position()
                                                      : transform().Position();
    const sk::Vec3 end = TargetPos;
    const float JumpDuration = SoldierType == ESoldierType::HUMAN ? kHumanJumpDuration : kOtherJumpDuration;
    m_Landed = false;
    transform().SetPosition(start);

    co_await sk::WaitForSeconds(Delay);

    // Release shrank the unit to 0.01; it gets its full size only when its own delay is over.
    transform().SetLocalScale(sk::Vec3(1.f));
    transform().SetForward(sk::SafeNormalize(end - start));
    if (SFX_Throw && AudioManager::Instance) AudioManager::Instance->Play2DSound(SFX_Throw, 1.f, 1.f, false);

    float t = 0.f;
    // A human's throw lasts 0.6 s, so at t = 0.3 p is 0.5: x and z are halfway and the height is 3
    // times the curve's value at 0.5. That height is absolute and ignores the heights of start and
    // end.
    while (t <= JumpDuration) {
        const float p = t / JumpDuration;
        const float c = sk::Clamp01(p);
        transform().SetPosition(sk::Vec3(start.x + c * (end.x - start.x), kJumpHeight * JumpCurve.Evaluate(p),
                                         start.z + c * (end.z - start.z)));
        co_await sk::NextFrame();
        // Knocked away in mid-air: physics owns the unit from now on.
        if (IsDead) co_return;
        t += sk::Time::DeltaTime();
    }

    IsRotateTowardBoss = true;
    ResumeStep(kUpdateStep);
    StartShootingIdle();
    if (VFX_GroundSmack) {
        VFX_GroundSmack->gameObject().SetActive(true);
        VFX_GroundSmack->Play();
    }
    // The loop can end short of p = 1 and takes its height from the curve, so the unit is put
    // exactly on its slot here.
    transform().SetPosition(end);
    transform().SetForward(sk::kForward);
    m_Landed = true;

    const sk::Vec3 fullScale(1.f);
    sk::GameObject& self = gameObject();
    auto getScale = [&self] { return self.transform().LocalScale(); };
    auto setScale = [&self](sk::Vec3 v) { self.transform().SetLocalScale(v); };
    // A squash of 0.1 s is followed by a recovery of 0.2 s; the last unit reports when the second
    // tween completes, about 0.3 s after its landing.
    sk::Tweens::To<sk::Vec3>(self, getScale, setScale, sk::Vec3(1.2f, 0.7f, 1.2f), 0.1f)
        .SetEase(sk::Ease::OutCubic)
        .OnComplete([&self, getScale, setScale, fullScale, IsLastUnit] {
            sk::Tweens::To<sk::Vec3>(self, getScale, setScale, fullScale, 0.2f)
                .SetEase(sk::Ease::InCubic)
                .OnComplete([IsLastUnit] {
                    if (IsLastUnit && SoldiersController::Instance)
                        SoldiersController::Instance->OnLastSoldierSpawned();
                });
        });

    // Tanks and jeeps open fire on landing, while infantry only takes its ready pose and waits for
    // SoldiersController to call StartShooting.
    if (SoldierType == ESoldierType::VEHICULE) {
        if (VehType == EVehType::TANK) {
            StartLaunchRockets();
        } else if (VehType == EVehType::JEEP) {
            if (auto* jeep = GetComponent<JeepComp>()) jeep->StartShooting();
        }
    }
}

void SoldierComp::PlayMuzzleFlash() {
    if (VFX_MuzzleFlash) VFX_MuzzleFlash->Play();
    if (VFX_GunLine && gameObject().ActiveInHierarchy()) StartSequence(Enum_ShoeGunLineForDuration());
}

sk::Sequence SoldierComp::Enum_ShoeGunLineForDuration() {
    float D = 0.f;
    if (Boss* boss = FindBoss()) D = glm::distance(transform().Position(), boss->transform().Position());
    // The z scale is 0.8 of the distance, so a boss 10 units away gives 8; with no boss it is 0
    // and the line has no length.
    VFX_GunLine->transform().SetLocalScale(sk::Vec3(1.f, 1.f, 0.8f * D));
    VFX_GunLine->SetActive(true);
    co_await sk::WaitForSeconds(kGunLineDuration);
    VFX_GunLine->SetActive(false);
}

void SoldierComp::StartShootingIdle() {
    if (SoldierType == ESoldierType::HUMAN) {
        PlayShootAnimationIdle();
    } else if (VehType == EVehType::JEEP) {
        if (auto* jeep = GetComponent<JeepComp>()) jeep->StartShootingIdle();
    }
}

// A tank does nothing here, since its rocket loop is started by its landing.
void SoldierComp::StartShooting() {
    if (SoldierType == ESoldierType::HUMAN) {
        PlayShootAnimation();
    } else if (VehType == EVehType::JEEP) {
        if (auto* jeep = GetComponent<JeepComp>()) jeep->StartShooting();
    }
}

void SoldierComp::StopShooting() {
    if (SoldierType == ESoldierType::HUMAN) {
        PlayWinLoseAnimation();
    } else if (VehType == EVehType::JEEP) {
        if (auto* jeep = GetComponent<JeepComp>()) jeep->StopShooting();
    } else {
        // Reached by every non-human unit that is not a jeep; for a tank it ends the otherwise
        // endless loop in Enum_ShootRocket.
        StopSequence(ShootRocketCoroutine);
    }
}

void SoldierComp::PlayShootAnimationIdle() {
    if (AnimController) AnimController->SetTrigger("ReadyAttack");
}

void SoldierComp::PlayShootAnimation() {
    if (AnimController) AnimController->SetTrigger("Attack");
}

void SoldierComp::PlayWinLoseAnimation() {
    // The result is read at this moment, so IsPlayerWins must be settled first;
    // PositionSoldiersForFight sets it on a win.
    if (PlayerWins()) {
        PlayWinAnim();
    } else {
        PlayLoseAnim();
    }
}

void SoldierComp::PlayWinAnim() {
    if (gameObject().ActiveInHierarchy()) StartSequence(Enum_PlayWinAnim());
}

void SoldierComp::PlayLoseAnim() {
    if (gameObject().ActiveInHierarchy()) StartSequence(Enum_PlayLoseAnim());
}

sk::Sequence SoldierComp::Enum_PlayWinAnim() {
    return Enum_TriggerAfterPause("Win");
}

sk::Sequence SoldierComp::Enum_PlayLoseAnim() {
    return Enum_TriggerAfterPause("Lose");
}

sk::Sequence SoldierComp::Enum_TriggerAfterPause(const char* trigger) {
    // A short random pause keeps the army from cheering or slumping in lockstep.
    co_await sk::WaitForSeconds(sk::Random::Range(0.f, kEndPoseMaxPause));
    if (AnimController) AnimController->SetTrigger(trigger);
}

bool SoldierComp::GetIsRocketSequenceRunning() const {
    return ShootRocketCoroutine.IsRunning();
}

void SoldierComp::StartLaunchRockets() {
    ShootRocketCoroutine = StartSequence(Enum_ShootRocket(kRocketWaitTime));
}

sk::Sequence SoldierComp::Enum_ShootRocket(float WaitTime) {
    // Shots come at about 1.5 s, 4.5 s, 7.5 s and so on. A missing launch point or prefab skips
    // the shot but keeps the rhythm.
    co_await sk::WaitForSeconds(kRocketFirstDelay);
    while (true) {
        sk::Transform* launchPos = transform().Find(kRocketLaunchPos);
        if (VFX_Rocket && launchPos) {
            sk::GameObject& copy = sk::Instantiate(VFX_Rocket, nullptr);
            copy.transform().SetPosition(launchPos->Position());
            copy.transform().SetForward(launchPos->Forward());
            if (auto* rocket = copy.GetComponent<Rocket>()) rocket->IsLaunched = true;
        }
        co_await sk::WaitForSeconds(WaitTime);
    }
}

void SoldierComp::KnockAway(const Boss& boss) {
    const sk::Vec3 d = sk::SafeNormalize(transform().Position() - boss.transform().Position());
    // Adding the up vector to the direction away from the boss lifts the unit as hard as it pushes
    // it: at equal heights, 200 / 10 gives about 20 units per second outward and 20 upward.
    const sk::Vec3 v = d + sk::Vec3(0.f, 1.f, 0.f);
    if (AnimController) {
        AnimController->Play("Falling");
        AnimController->SetBool("IsFalling", true);
    }
    if (!RigidBodyComp) RigidBodyComp = GetComponent<sk::RigidBody>();
    if (RigidBodyComp) {
        // The throw left the body kinematic, and such a body ignores forces, so this must come
        // before the impulses. The mass must be set before them too, because it divides the
        // impulse.
        RigidBodyComp->SetKinematic(false);
        RigidBodyComp->SetConstraints(sk::RigidBody::None);
        RigidBodyComp->SetMass(10.f);
        RigidBodyComp->SetDrag(0.3f);
        RigidBodyComp->AddForce(200.f * v, sk::ForceMode::Impulse);
        RigidBodyComp->AddTorque(500.f * v, sk::ForceMode::Impulse);
    }
    // Ends a running throw on its next frame and makes OnUpdate pause, so neither moves the unit
    // against physics.
    IsDead = true;
    sk::Destroy(gameObject(), kKnockLifetime);
}
