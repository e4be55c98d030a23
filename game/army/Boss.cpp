#include "game/army/Boss.h"

#include "game/army/BulletDecalEffect.h"
#include "game/army/SoldiersController.h"
#include "game/camera/MainCamera.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayerController.h"
#include "game/ui/BossHealthBarUI.h"
#include "game/ui/MainCanvas.h"
#include "platform/anim/Animator.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/physics/CapsuleCollider.h"

namespace {
BossHealthBarUI* HealthBar() {
    return MainCanvas::Instance ? MainCanvas::Instance->BossHealthBar : nullptr;
}
}  // namespace

void Boss::OnCreate() {
    AnimController = GetComponentInChildren<sk::Animator>();
    BulletDecalEffectsArrays = gameObject().GetComponentsInChildren<BulletDecalEffect>();
    CapsuleColl = GetComponent<sk::CapsuleCollider>();
}

void Boss::OnUpdate() {
    if (!IsStartMoving) return;
    const sk::Vec3 walk(0.f, 0.f, -1.f);
    transform().SetPosition(transform().Position() + walk * sk::Time::DeltaTime() * MoveSpeed);
    const sk::Vec3 pos = transform().Position();

    PlayerController* hole = PlayerController::Instance;
    const sk::Vec3 holePos = hole ? hole->transform().Position() : pos;
    const float d = glm::distance(pos, holePos);
    // A boss that does not meet the hole on its way (off its line, or starting behind it) would
    // walk on for ever: once it has walked past the hole, it kicks all the same.
    const bool walkedPastHole = hole && !IsGoingToBeDead && glm::dot(holePos - pos, walk) < 0.f;
    if (hole && (d <= glm::length(hole->transform().LocalScale()) + kReachMargin || walkedPastHole)) {
        m_Kicked = true;
        if (AnimController) AnimController->SetTrigger("Kick");
        StopMoving();
        EndFight(false);
        if (MainCamera::Instance) MainCamera::Instance->EnableCameraDropping();
    }

    if (!IsGoingToBeDead) {
        if (!hole) return;
        const float d0 = glm::distance(StartingPos, holePos);
        const float t = d0 > 0.f ? sk::Clamp01(1.f - d / d0) : 1.f;
        SendHealth(1.f + (TargetHpProgress - 1.f) * t);
        return;
    }

    DeathPos.y = pos.y;
    const float e = glm::distance(pos, DeathPos);
    const float path = glm::distance(StartingPos, DeathPos);
    // A death position at the start leaves no path to measure: the boss is as good as dead.
    SendHealth(path > 0.00001f ? e / path : 0.f);
    // A long frame may carry the boss across its death position: once it has walked past it, it dies there
    // all the same.
    const bool walkedPast = glm::dot(DeathPos - pos, walk) < 0.f;
    if (!m_Kicked && (e <= kDeathDistance || walkedPast)) {
        m_Dead = true;
        KillBoss();
        EndFight(true);
    }
}

void Boss::EndFight(bool playerWins) {
    if (MainGameManager* gm = MainGameManager::Instance()) {
        if (playerWins) {
            gm->SetPlayerWin();
        } else {
            gm->SetPlayerLose();
        }
    }
    if (SoldiersController::Instance) SoldiersController::Instance->StopShooting();
    StopPlayingBulletEffects();
}

void Boss::SendHealth(float health) {
    m_ShownHealth = health;
    if (BossHealthBarUI* bar = HealthBar()) bar->SetProgress(health);
}

void Boss::StartMoving() {
    // Kicked and dead are final: a second start would end the level a second time.
    if (m_Kicked || m_Dead) return;
    IsStartMoving = true;
    if (AnimController) AnimController->SetFloat("Speed", 1.f);
    StartPlayingBulletEffects();
}

void Boss::StopMoving() {
    IsStartMoving = false;
    MoveSpeed = 0.f;
    if (AnimController) AnimController->SetFloat("Speed", 0.f);
}

void Boss::KillBoss() {
    StopMoving();
    if (AnimController) AnimController->SetTrigger("Die");
    if (BossHealthBarUI* bar = HealthBar()) bar->SetProgressForced(0.f);
}

void Boss::SetDeathPos(sk::Vec3 Pos) {
    DeathPos = Pos;
    IsGoingToBeDead = true;
}

void Boss::StartPlayingBulletEffects() {
    if (gameObject().ActiveInHierarchy()) PlayBulletEffectCoroutine = StartSequence(Enum_PlayBulletEffects());
}

sk::Sequence Boss::Enum_PlayBulletEffects() {
    while (IsPlayingBulletEffect) {
        if (!BulletDecalEffectsArrays.empty()) {
            const int i = sk::Random::Range(0, static_cast<int>(BulletDecalEffectsArrays.size()));
            BulletDecalEffectsArrays[i]->PlayBulletEffect();
            ++m_BulletEffectsPlayed;
        }
        co_await sk::WaitForSeconds(kBulletEffectInterval);
    }
}

void Boss::StopPlayingBulletEffects() {
    IsPlayingBulletEffect = false;
    StopSequence(PlayBulletEffectCoroutine);
}

sk::Vec3 Boss::GetTopPos() const {
    if (!CapsuleColl) return sk::Vec3(0.f);
    return transform().Position() + sk::Vec3(0.f, CapsuleColl->Height(), 0.f);
}

std::string Boss::GetStateName() const {
    if (m_Dead) return "dead";
    if (m_Kicked) return "kicked";
    if (!gameObject().ActiveInHierarchy()) return "hidden";
    if (IsStartMoving) return "walking";
    return "waiting";
}
