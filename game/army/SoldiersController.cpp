/*
 * Keeps the level's units, throws the collected ones into formation when the fight starts, and
 * settles the outcome at that same moment. PositionSoldiersForFight splits the army into infantry
 * and others, releases them with growing delays, compares their damage share with the boss's
 * threshold and hands the boss its death point or target health. The last landing leads to
 * OnLastSoldierSpawned, which brings out the boss and starts the shooting ripple. The list passed
 * in is shared, not copied, and the later shooting calls and counts read it again.
 */
#include "game/army/SoldiersController.h"

#include <algorithm>
#include <cmath>

#include "game/army/Boss.h"
#include "game/army/BossController.h"
#include "game/flow/GameController.h"
#include "game/hole/PlayerController.h"
#include "game/ui/Formats.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/input/Input.h"

namespace {
// A unit riding another unit (a jeep's soldier) below `root`.
bool RidesAnotherUnit(const SoldierComp& unit, const sk::Transform& root) {
    // The walk starts at the parent and stops before root, so neither the unit itself nor a
    // SoldierComp on root counts.
    for (const sk::Transform* t = unit.transform().Parent(); t && t != &root; t = t->Parent()) {
        if (t->gameObject().GetComponent<SoldierComp>()) return true;
    }
    return false;
}

// The summed damage of the units still there, logged after `label`.
float SumDamage(const SoldierList& list, const char* label) {
    float sum = 0.f;
    for (const auto& ref : list)
        if (const SoldierComp* s = ref.Get()) sum += static_cast<float>(s->DamageAmount);
    sk::Log::Info(label + Formats::General(sum));
    return sum;
}

// Units left in a list after the boss knocked some away for good.
std::vector<SoldierComp*> LiveUnits(const SoldierList& list) {
    std::vector<SoldierComp*> out;
    for (const auto& ref : list)
        if (SoldierComp* s = ref.Get()) out.push_back(s);
    return out;
}
}  // namespace

void SoldiersController::OnCreate() {
    Instance = this;
    SoldiersArray.clear();
    // A jeep's riders travel with it: they are swallowed and released as part of their jeep and never on
    // their own, so the jeep alone stands for them in the army's counts and sums.
    for (SoldierComp* unit : gameObject().GetComponentsInChildren<SoldierComp>()) {
        if (!RidesAnotherUnit(*unit, transform())) SoldiersArray.emplace_back(unit);
    }
}

void SoldiersController::OnFirstFrame() {
    CollectedSoldiersList = std::make_shared<SoldierList>();
}

void SoldiersController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void SoldiersController::OnUpdate() {
    if (sk::Input::GetKeyDown(sk::Key::P)) {
        // Throws the whole army, through a new list so that the fight's list is not SoldiersArray
        // itself.
        PositionSoldiersForFight(std::make_shared<SoldierList>(SoldiersArray));
    }
}

void SoldiersController::HideRemainSoldiers() {
    for (auto& ref : SoldiersArray) {
        SoldierComp* unit = ref.Get();
        if (unit && unit->gameObject().ActiveInHierarchy()) unit->gameObject().SetActive(false);
    }
}

// With no player or no list the count is 0, so the answer is then true only if the level has no
// units.
bool SoldiersController::GetIsAllSoldiersCollected() const {
    size_t collected = 0;
    if (PlayerController::Instance && PlayerController::Instance->GetCollectedSoldiersList())
        collected = PlayerController::Instance->GetCollectedSoldiersList()->size();
    return collected >= SoldiersArray.size();
}

FightFormation SoldiersController::LayoutFormation(sk::Vec3 P, sk::Vec3 holeScale, int N, int M) {
    FightFormation f;
    const float L = glm::length(holeScale);
    const float h = 0.5f * L;
    // A hole scale of (1, 1, 1) has length 1.73, so h is 0.87 and rows get 4 columns; (3, 3, 3)
    // gives h = 2.6 and 10 columns.
    const int c = h > 3.f ? 12 : h > 2.f ? 10 : h > 1.5f ? 6 : 4;
    f.Columns = c;

    // Half the row's width, which centres the slots on P.x: 4 columns give W = 2.25 and offsets of
    // -2.25, -0.75, 0.75 and 2.25.
    const float W = (c - 1) * 1.5f * 0.5f;
    const float z0 = P.z + L + 1.f;
    const int R = N / c;
    const int r = N - R * c;
    for (int i = 0; i < R; ++i) {
        for (int j = 0; j < c; ++j) {
            const float x = P.x + (1.5f * j - W);
            const float bend = 0.6f * x;
            f.InfantrySlots.emplace_back(x, P.y, z0 + 2.3f * i + 0.15f * bend * bend);
        }
    }
    // Leftover units form one more row, filled from the lowest x: N = 6 with 4 columns gives R = 1
    // and r = 2.
    for (int k = 0; k < r; ++k) {
        const float x = P.x + (1.5f * k - W);
        const float bend = 0.6f * x;
        f.InfantrySlots.emplace_back(x, P.y, z0 + 2.3f * R + 0.25f * bend * bend);
    }

    // Vehicle rows are spaced from the last infantry slot, or from z0 at the height of P when
    // there is no infantry.
    const float zL = N >= 1 ? f.InfantrySlots.back().z : z0;
    const float yV = N >= 1 ? 0.f : P.y;
    f.LastSpawnPos = sk::Vec3(P.x, yV, zL);

    // Up to three vehicles still get a full row of four slots, while M = 6 gives Rv = 1 and rv =
    // 2, six slots in all. There are never fewer slots than vehicles, which
    // PositionSoldiersForFight relies on when it indexes them.
    int Rv = 1, rv = 0;
    if (M > 3) {
        Rv = M / 4;
        rv = M % 4;
    }
    for (int i = 1; i <= Rv; ++i) {
        for (int j = 0; j < 4; ++j) {
            f.VehicleSlots.emplace_back(P.x - 9.f + 6.f * j, yV, zL + 7.5f * i);
            f.LastSpawnPos = f.VehicleSlots.back();
        }
    }
    for (int k = 0; k < rv; ++k) {
        f.VehicleSlots.emplace_back(P.x - 9.f + 6.f * k, yV, zL + 7.5f * (Rv + 1));
        f.LastSpawnPos = f.VehicleSlots.back();
    }
    return f;
}

float SoldiersController::InfantryDelay(int i) {
    return kInfantryDelayStep * i;
}

float SoldiersController::OtherDelay(int i, int N) {
    // The last infantry unit has index N - 1, so the first vehicle starts kOtherDelayGap after it.
    const float base = N >= 1 ? kInfantryDelayStep * (N - 1) + kOtherDelayGap : kOtherDelayGap;
    return base + kOtherDelayStep * i;
}

float SoldiersController::ComputeShare(float a, float T, size_t armyCount, size_t levelCount) {
    float share;
    // Without a positive damage total, unit counts stand in for damage: 3 of 4 units give 0.75. A
    // level with no units counts as a full share.
    if (T > 0.f) {
        share = a / T;
    } else if (levelCount > 0) {
        share = static_cast<float>(armyCount) / static_cast<float>(levelCount);
    } else {
        share = 1.f;
    }
    return std::clamp(share, 0.f, 1.f);
}

float SoldiersController::GetTotalDamage() {
    return SumDamage(SoldiersArray, "GetTotalDamage = ");
}

float SoldiersController::GetCollectedSoldiersDamage(const SoldierList& SollectedSoldiersList) {
    return SumDamage(SollectedSoldiersList, "GetCollectedSoldiersDamage = ");
}

void SoldiersController::PositionSoldiersForFight(SoldierListPtr SoldiersList) {
    if (!SoldiersList) SoldiersList = std::make_shared<SoldierList>();
    CollectedSoldiersList = SoldiersList;

    std::vector<SoldierComp*> infantry, others;
    for (SoldierComp* unit : LiveUnits(*SoldiersList)) {
        (unit->SoldierType == ESoldierType::HUMAN ? infantry : others).push_back(unit);
    }
    const int N = static_cast<int>(infantry.size());
    const int M = static_cast<int>(others.size());

    sk::Vec3 P = transform().Position();
    sk::Vec3 holeScale(1.f);
    if (PlayerController::Instance) {
        P = PlayerController::Instance->transform().Position();
        holeScale = PlayerController::Instance->transform().LocalScale();
    }
    const FightFormation formation = LayoutFormation(P, holeScale, N, M);
    LastSpawnPos = formation.LastSpawnPos;

    bool lastStarted = false;
    for (int i = 0; i < N; ++i) {
        // Only one unit can be last: the final vehicle, or the final infantry unit when there are
        // no vehicles. Its landing brings out the boss.
        const bool isLast = M == 0 && i == N - 1;
        if (Release(*infantry[i], InfantryDelay(i), formation.InfantrySlots[i], isLast) && isLast)
            lastStarted = true;
    }
    for (int i = 0; i < M; ++i) {
        const bool isLast = i == M - 1;
        if (Release(*others[i], OtherDelay(i, N), formation.VehicleSlots[i], isLast) && isLast)
            lastStarted = true;
    }

    const float a = GetCollectedSoldiersDamage(*SoldiersList);
    const float T = GetTotalDamage();
    Boss* boss = BossController::Instance ? BossController::Instance->BossComp : nullptr;
    const float th = boss ? boss->DamageThreshold : 1.f;
    const sk::Vec3 B = boss ? boss->transform().Position() : sk::Vec3(0.f);
    if (boss) boss->SetStartingPos(B);
    const float share = ComputeShare(a, T, SoldiersList->size(), SoldiersArray.size());

    m_Decided = true;
    m_Share = share;
    m_Threshold = th;
    if (share >= th) {
        m_Win = true;
        sk::Log::Info("Player win");
        if (GameController::Instance) {
            GameController::Instance->ResetUpgrades();
            GameController::Instance->IsPlayerWins = true;
        }
        LastSpawnPos.x = transform().Position().x;
        // The more the share exceeds the threshold, the nearer the death point is to B: share 0.8
        // against 0.5 gives u = 0.3, 30% of the way from LastSpawnPos.
        const float u = std::min(std::fabs(th - share), 1.f);
        if (boss) boss->SetDeathPos(LastSpawnPos + (B - LastSpawnPos) * u);
    } else {
        m_Win = false;
        sk::Log::Info("Player lose");
        // Share 0.3 against a threshold of 0.5 gives a progress of 0.4. The share is at least 0,
        // so th is above 0 in this branch and the division is defined.
        if (boss) boss->SetTargetHpProgress(1.f - share / th);
    }

    // Nothing to throw (or the last throw could not start): bring the boss out all the same, after the pause
    // a landing would have taken, so the fight still comes to its end.
    if (!lastStarted) {
        StopSequence(m_EmptyArmyHandle);
        m_EmptyArmyHandle = StartSequence(Enum_EmptyArmyArrives());
    }
}

bool SoldiersController::Release(SoldierComp& unit, float delay, sk::Vec3 slot, bool isLast) {
    unit.transform().SetLocalScale(sk::Vec3(0.01f));
    unit.gameObject().SetActive(true);
    unit.DisablePhysics();
    // Even after SetActive(true) an inactive parent keeps the unit inactive; returning false lets
    // the caller bring out the boss without a landing.
    if (!unit.gameObject().ActiveInHierarchy()) return false;
    sk::SequenceHandle h = unit.StartSequence(unit.Enum_ThrowToTargetFightPosition(delay, slot, isLast));
    return static_cast<bool>(h);
}

sk::Sequence SoldiersController::Enum_EmptyArmyArrives() {
    co_await sk::WaitForSeconds(kEmptyArmyPause);
    OnLastSoldierSpawned();
}

void SoldiersController::OnLastSoldierSpawned() {
    if (BossController::Instance) BossController::Instance->ShowBoss();
    // A repeated call must not leave two ripples running over the same list.
    StopSequence(m_ShootingHandle);
    m_ShootingStarted = true;
    m_ShootingHandle = StartSequence(Enum_StartShooting());
}

sk::Sequence SoldiersController::Enum_StartShooting() {
    // The list is tested on each pass because it can be replaced during the waits. Units are
    // resolved at their turn, and a destroyed one still takes its pause.
    for (size_t i = 0; CollectedSoldiersList && i < CollectedSoldiersList->size(); ++i) {
        if (SoldierComp* unit = (*CollectedSoldiersList)[i].Get()) unit->StartShooting();
        co_await sk::WaitForSeconds(sk::Random::Range(0.f, kShootRippleMaxWait));
    }
}

void SoldiersController::StopShooting() {
    // A big army's ripple may still be under way: units not reached yet must not start shooting after the
    // fight has ended.
    StopSequence(m_ShootingHandle);
    if (!CollectedSoldiersList) return;
    for (SoldierComp* unit : LiveUnits(*CollectedSoldiersList)) unit->StopShooting();
}

int SoldiersController::GetReleasedCount() const {
    return CollectedSoldiersList && m_Decided ? static_cast<int>(LiveUnits(*CollectedSoldiersList).size())
                                              : 0;
}

int SoldiersController::GetLandedCount() const {
    if (!CollectedSoldiersList) return 0;
    int n = 0;
    for (SoldierComp* unit : LiveUnits(*CollectedSoldiersList))
        if (unit->HasLanded()) ++n;
    return n;
}
