#pragma once
// The army room (game/army). Offers: soldiers, jeeps, tanks and gold as components, the army
// controller that lays out the swallowed army and runs the fight, the boss and its rockets.
// Depends on: platform/, game/hole, flow, ui, camera, audio. Limits: builds no objects itself
// (content/prefabs does); the numbers of a level come from its file.

#include <vector>

#include "game/army/SoldierComp.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/sequence/Sequence.h"

// The slots of the fight's formation in front of the hole, as PositionSoldiersForFight lays them.
struct FightFormation {
    int Columns = 0;
    std::vector<sk::Vec3> InfantrySlots;
    std::vector<sk::Vec3> VehicleSlots;
    sk::Vec3 LastSpawnPos{0.f};
};

// The army of the level: knows every unit, hides those left on the field, lays out and throws
// the swallowed army, decides the fight and runs the shooting.
class SoldiersController : public sk::Component {
public:
    static inline SoldiersController* Instance = nullptr;

    // Every unit of the level, in hierarchy order. A jeep's riders travel with their jeep and are
    // counted through it (see OnCreate).
    SoldierList SoldiersArray;

    static constexpr float kInfantryDelayStep = 0.1f;
    static constexpr float kOtherDelayStep = 0.12f;
    static constexpr float kOtherDelayGap = 0.3f;
    static constexpr float kShootRippleMaxWait = 0.15f;
    // With nothing to throw, the boss comes out after this pause.
    static constexpr float kEmptyArmyPause = 1.0f;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnUpdate() override;
    void OnDestroy() override;

    void HideRemainSoldiers();
    void PositionSoldiersForFight(SoldierListPtr SoldiersList);
    void OnLastSoldierSpawned();
    sk::Vec3 GetLastSpawnPos() const { return LastSpawnPos; }
    bool GetIsAllSoldiersCollected() const;
    sk::Sequence Enum_StartShooting();
    void StopShooting();

    // The formation of step 4 for a hole at `holePos` with local scale `holeScale`.
    static FightFormation LayoutFormation(sk::Vec3 holePos, sk::Vec3 holeScale, int infantryCount,
                                          int otherCount);
    // Take-off delays: infantry unit i, and other unit i after `infantryCount` infantry.
    static float InfantryDelay(int i);
    static float OtherDelay(int i, int infantryCount);
    // The damage share of the army: a / T, within 0..1. A level whose units carry no damage
    // at all weighs every unit alike; a level with no units counts as fully collected.
    static float ComputeShare(float armyDamage, float totalDamage, size_t armyCount, size_t levelCount);

    // Read-outs for tests, tools and the headless dump.
    const SoldierListPtr& GetCollectedSoldiersList() const { return CollectedSoldiersList; }
    bool IsFightDecided() const { return m_Decided; }
    float GetFightShare() const { return m_Share; }
    float GetFightThreshold() const { return m_Threshold; }
    bool GetFightWin() const { return m_Win; }
    int GetReleasedCount() const;
    int GetLandedCount() const;
    bool GetIsShooting() const { return m_ShootingStarted; }

private:
    float GetTotalDamage();
    float GetCollectedSoldiersDamage(const SoldierList& SollectedSoldiersList);
    // Readies one unit and starts its throw; false when the throw could not start.
    bool Release(SoldierComp& unit, float delay, sk::Vec3 slot, bool isLast);
    sk::Sequence Enum_EmptyArmyArrives();

    sk::Vec3 LastSpawnPos{0.f};
    SoldierListPtr CollectedSoldiersList;
    sk::SequenceHandle m_ShootingHandle;
    sk::SequenceHandle m_EmptyArmyHandle;
    bool m_Decided = false;
    bool m_Win = false;
    bool m_ShootingStarted = false;
    float m_Share = 0.f;
    float m_Threshold = 0.f;
};
