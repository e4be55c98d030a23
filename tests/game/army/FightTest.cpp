#include <algorithm>
#include <map>

#include "ArmyTestScene.h"
#include "game/army/JeepComp.h"
#include "game/army/Rocket.h"
#include "platform/input/Input.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/RigidBody.h"

using namespace armytest;

namespace {

// The worked example's army: 8 infantry units, then 5 others, released from (0, 0, -30) at scale 2.
std::vector<prefabs::UnitSettings> WorkedExampleArmy() {
    std::vector<prefabs::UnitSettings> u;
    for (int i = 0; i < 8; ++i) u.push_back(Human(1, i % 3 ? ESoldierSize::SMALL : ESoldierSize::BIG));
    u.push_back(Gold());
    u.push_back(Vehicle(EVehType::JEEP));
    u.push_back(Gold());
    u.push_back(Vehicle(EVehType::NONE));
    u.push_back(Gold());
    return u;
}

TEST_F(ArmyTest, ThrowsPopLandAndBringOutTheBossAfterTheLastSquash) {
    ArmyLevel level;
    level.Units = WorkedExampleArmy();
    Build(level);
    SwallowAll();
    Release();

    // Every unit waits at the hole, tiny and kinematic.
    for (SoldierComp* u : units) {
        EXPECT_TRUE(u->gameObject().ActiveSelf());
        EXPECT_FLOAT_EQ(u->transform().LocalScale().x, 0.01f);
        EXPECT_NEAR(glm::distance(u->transform().Position(), hole().transform().Position()), 0.f, 1e-4f);
        EXPECT_TRUE(u->GetComponent<sk::RigidBody>()->IsKinematic());
    }

    const size_t n = units.size();
    std::vector<float> popAt(n, -1.f), landAt(n, -1.f);
    float bossShownAt = -1.f;
    float t = 0.f;
    while (t < 4.f) {
        engine->Frame(kDt);
        t += kDt;
        for (size_t i = 0; i < n; ++i) {
            if (popAt[i] < 0.f && units[i]->transform().LocalScale().x > 0.5f) popAt[i] = t;
            if (landAt[i] < 0.f && units[i]->HasLanded()) landAt[i] = t;
        }
        if (bossShownAt < 0.f && boss().gameObject().ActiveSelf()) bossShownAt = t;
    }

    const FightFormation f = SoldiersController::LayoutFormation({0.f, 0.f, -30.f}, sk::Vec3(2.f), 8, 5);
    for (size_t i = 0; i < n; ++i) {
        const bool human = i < 8;
        const float delay = human ? SoldiersController::InfantryDelay(static_cast<int>(i))
                                  : SoldiersController::OtherDelay(static_cast<int>(i) - 8, 8);
        const float flight = human ? 0.6f : 1.0f;
        // A wait resumes at the first frame with enough time gone; the flight ends at the first
        // resumption past its duration.
        EXPECT_GE(popAt[i], delay - 1e-4f) << i;
        EXPECT_LT(popAt[i], delay + kDt + 1e-4f) << i;
        EXPECT_GE(landAt[i] - popAt[i], flight - 1e-4f) << i;
        EXPECT_LT(landAt[i] - popAt[i], flight + 2 * kDt) << i;
        const sk::Vec3 slot = human ? f.InfantrySlots[i] : f.VehicleSlots[i - 8];
        EXPECT_NEAR(glm::distance(units[i]->transform().Position(), slot), 0.f, 1e-3f) << i;
        EXPECT_FLOAT_EQ(units[i]->transform().LocalScale().y, 1.f) << i;
    }
    // The boss comes out when the last unit's two squash tweens have run: 0.3 s after it landed.
    const float lastLanding = *std::max_element(landAt.begin(), landAt.end());
    EXPECT_EQ(lastLanding, landAt[n - 1]);
    EXPECT_NEAR(bossShownAt - lastLanding, 0.3f, kDt + 1e-4f);
    // It walks 0.8 s later.
    EXPECT_TRUE(boss().GetIsStartMoving());
    // 8 soldiers, the jeep and the plain vehicle weigh 1 each, gold nothing.
    EXPECT_NE(LogIndex("GetCollectedSoldiersDamage = 10"), -1);
    EXPECT_EQ(LogIndex("GetCollectedSoldiersDamage = 10") + 1, LogIndex("GetTotalDamage = 10"));
}

struct DecisionCase {
    const char* name;
    std::vector<int> damages;  // of the level's units, all soldiers
    std::vector<int> swallowed;
    float threshold;
    bool win;
    float targetHp;  // lose path
};

TEST_F(ArmyTest, DecisionFromTheDamageShare) {
    const DecisionCase cases[] = {
        {"share equals threshold", {1, 1, 1, 1}, {0, 1}, 0.5f, true, 0.f},
        {"lose keeps 1 - share/th", {1, 1, 1, 1}, {0}, 0.5f, false, 0.5f},
        {"share 0 keeps full health", {0, 2, 2}, {0}, 0.5f, false, 1.f},
        {"no damage anywhere counts units", {0, 0, 0, 0}, {0}, 0.5f, false, 0.5f},
        {"above threshold", {2, 2, 2, 2}, {0, 1, 2}, 0.6f, true, 0.f},
    };
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ArmyLevel level;
        level.Threshold = c.threshold;
        for (int d : c.damages) level.Units.push_back(Human(d));
        Build(level);
        Swallow(c.swallowed);
        const sk::Vec3 bossStart = boss().transform().Position();
        Release();
        EXPECT_EQ(army().GetFightWin(), c.win);
        EXPECT_EQ(gc().IsPlayerWins, c.win);
        EXPECT_EQ(boss().GetIsGoingToBeDead(), c.win);
        EXPECT_EQ(boss().GetStartingPos(), bossStart);
        EXPECT_NE(LogIndex(c.win ? "Player win" : "Player lose"), -1);
        if (!c.win) {
            EXPECT_NEAR(boss().GetTargetHpProgress(), c.targetHp, 1e-5f);
            continue;
        }
        // Death position: from the far slot line (at the controller's x) towards the boss by
        // |th - share|.
        const int N = static_cast<int>(c.swallowed.size());
        const FightFormation f = SoldiersController::LayoutFormation(hole().transform().Position(),
                                                                     hole().transform().LocalScale(), N, 0);
        sk::Vec3 last = f.LastSpawnPos;
        last.x = army().transform().Position().x;
        const float u = std::fabs(c.threshold - army().GetFightShare());
        const sk::Vec3 expected = last + (bossStart - last) * u;
        EXPECT_NEAR(glm::distance(boss().GetDeathPos(), expected), 0.f, 1e-3f);
    }
}

TEST_F(ArmyTest, WinPathBossDiesAtItsDeathPosition) {
    ArmyLevel level;
    level.Threshold = 0.5f;
    level.Units = {Human(), Human(), Human(), Human()};
    Build(level);
    Swallow({0, 1, 2});  // share 0.75: dies a quarter of the way from the slot line to its start
    Release();
    const sk::Vec3 death = boss().GetDeathPos();
    const float path = glm::distance(boss().GetStartingPos(), death);
    float lowest = 2.f;
    bool walking = false;
    Until([&] {
        walking = walking || boss().GetIsStartMoving();
        if (walking) lowest = std::min(lowest, boss().GetShownHealth());
        return boss().IsDeadBoss();
    });
    lowest = std::min(lowest, boss().GetShownHealth());
    ASSERT_TRUE(boss().IsDeadBoss());
    EXPECT_FALSE(boss().HasKicked());
    EXPECT_LE(std::fabs(boss().transform().Position().z - death.z), 0.2f);
    EXPECT_LE(lowest, 0.2f / path + 1e-4f);
    EXPECT_GT(lowest, 0.f);
    EXPECT_EQ(manager().GameScreen(), EGameScreen::OVER);
    EXPECT_TRUE(manager().GameWin());
    EXPECT_EQ(boss().GetMoveSpeed(), 0.f);
    Frames(2);
    EXPECT_EQ(boss().GetComponent<sk::Animator>()->CurrentStateName(), "Die");
    // The soldiers play their win after at most 0.5 s.
    Seconds(0.6f);
    for (int i : {0, 1, 2}) EXPECT_EQ(units[i]->GetAnimController()->CurrentStateName(), "Win") << i;
}

TEST_F(ArmyTest, ZeroThresholdWithEveryUnitDiesOnTheFirstWalkingFrame) {
    ArmyLevel level;
    level.Threshold = 0.f;
    level.Units = {Human(), Human(2)};
    Build(level);
    SwallowAll();
    Release();
    EXPECT_EQ(boss().GetDeathPos(), boss().GetStartingPos());
    Until([&] { return boss().GetIsStartMoving(); });
    Frames(1);
    EXPECT_TRUE(boss().IsDeadBoss());
    // No path to measure: shown as empty rather than as a division by zero.
    EXPECT_EQ(boss().GetShownHealth(), 0.f);
    EXPECT_NEAR(glm::distance(boss().transform().Position(), boss().GetStartingPos()), 0.1f, 1e-3f);
}

TEST_F(ArmyTest, LosePathWalksToTheHoleAndKicks) {
    ArmyLevel level;
    level.Threshold = 0.8f;
    level.Units = {Human(), Human(), Human(), Human()};
    Build(level);
    Swallow({0, 1});  // share 0.5: the boss keeps 1 - 0.5 / 0.8 = 0.375
    Release();
    const float target = 1.f - 0.5f / 0.8f;
    float lowest = 2.f;
    int sent = 0;
    Until([&] {
        if (boss().GetIsStartMoving()) {
            lowest = std::min(lowest, boss().GetShownHealth());
            ++sent;
        }
        return boss().HasKicked();
    });
    ASSERT_TRUE(boss().HasKicked());
    EXPECT_GT(sent, 10);
    EXPECT_GT(boss().GetShownHealth(), target);
    EXPECT_GE(lowest, target);
    const float d = glm::distance(boss().transform().Position(), hole().transform().Position());
    EXPECT_LE(d, glm::length(hole().transform().LocalScale()) + 1.f);
    EXPECT_EQ(manager().GameScreen(), EGameScreen::OVER);
    EXPECT_TRUE(manager().GameLose());
    Seconds(0.6f);
    EXPECT_EQ(units[0]->GetAnimController()->CurrentStateName(), "Lose");
    // Kicked is final: starting the walk again changes nothing and ends nothing twice.
    const auto events = sk::Analytics::Events().size();
    boss().StartMoving();
    Seconds(0.5f);
    EXPECT_FALSE(boss().GetIsStartMoving());
    EXPECT_EQ(sk::Analytics::Events().size(), events);
}

TEST_F(ArmyTest, HoleWithinReachKicksOnTheFirstWalkingFrame) {
    ArmyLevel level;
    level.HoleScale = 1.f;
    level.BossPos = {0.f, 0.f, -27.f};  // 3 from the hole; reach is sqrt(3) + 1
    level.Threshold = 1.f;
    level.Units = {Human(), Human()};
    Build(level);
    Swallow({0});
    Release();
    Until([&] { return boss().gameObject().ActiveSelf(); });
    Until([&] { return boss().GetIsStartMoving(); });
    EXPECT_FALSE(boss().HasKicked());
    // 3 - 0.1 is still beyond 2.73; walking on, the first frame within reach kicks.
    const float t = Until([&] { return boss().HasKicked(); });
    EXPECT_NEAR(t, (3.f - (std::sqrt(3.f) + 1.f)) / 6.f, 2 * kDt);
}

TEST_F(ArmyTest, BossAlreadyWithinReachKicksAtOnce) {
    ArmyLevel level;
    level.HoleScale = 1.f;
    level.BossPos = {0.f, 0.f, -28.f};
    level.Units = {Human()};
    Build(level);
    boss().gameObject().SetActive(true);
    boss().SetStartingPos(boss().transform().Position());
    boss().StartMoving();
    Frames(1);
    EXPECT_TRUE(boss().HasKicked());
    EXPECT_EQ(boss().GetMoveSpeed(), 0.f);
    EXPECT_EQ(manager().GameScreen(), EGameScreen::OVER);
}

TEST_F(ArmyTest, EmptyArmyStillBringsOutTheBossAndLoses) {
    ArmyLevel level;
    level.Threshold = 0.5f;
    level.Units = {Human(), Human()};
    Build(level);
    Release();  // nothing swallowed
    EXPECT_FALSE(army().GetFightWin());
    EXPECT_EQ(boss().GetTargetHpProgress(), 1.f);
    Seconds(SoldiersController::kEmptyArmyPause + 0.05f);
    EXPECT_TRUE(boss().gameObject().ActiveSelf());
    // Share 0 keeps the whole health: the bar stays full all the way to the kick.
    float lowest = 2.f;
    Until([&] {
        lowest = std::min(lowest, boss().GetShownHealth());
        return boss().HasKicked();
    });
    EXPECT_FLOAT_EQ(std::min(lowest, boss().GetShownHealth()), 1.f);
    EXPECT_TRUE(manager().GameLose());
}

TEST_F(ArmyTest, StopShootingSkipsDestroyedUnitsAndEndsTheRipple) {
    ArmyLevel level;
    for (int i = 0; i < 30; ++i) level.Units.push_back(Human());
    Build(level);
    SwallowAll();
    Release();
    Until([&] { return army().GetIsShooting(); });
    sk::Destroy(units[0]->gameObject());
    Frames(1);
    army().StopShooting();  // the ripple has reached only the first few units
    Seconds(0.6f);
    int attacking = 0;
    for (size_t i = 1; i < units.size(); ++i)
        if (units[i]->GetAnimController()->CurrentStateName() == "Attack") ++attacking;
    EXPECT_EQ(attacking, 0);
    EXPECT_EQ(units[29]->GetAnimController()->CurrentStateName(), "Win");
}

TEST_F(ArmyTest, KnockedTwiceStaysDueSixSecondsAfterTheFirstContact) {
    ArmyLevel level;
    level.Units = {Human()};
    Build(level);
    SoldierComp& unit = *units[0];
    sk::Ref<SoldierComp> ref(unit);
    boss().gameObject().SetActive(true);
    unit.DisablePhysics();
    auto* capsule = boss().GetComponent<sk::CapsuleCollider>();
    unit.OnTriggerEnter(*capsule);
    auto* body = unit.GetComponent<sk::RigidBody>();
    EXPECT_TRUE(unit.GetIsDead());
    EXPECT_FALSE(body->IsKinematic());
    EXPECT_EQ(body->Constraints(), sk::RigidBody::None);
    EXPECT_FLOAT_EQ(body->Mass, 10.f);
    EXPECT_EQ(unit.GetAnimController()->CurrentStateName(), "Falling");
    EXPECT_TRUE(unit.GetAnimController()->GetBool("IsFalling"));
    Seconds(1.f);
    const float speedBefore = glm::length(body->Velocity());
    unit.OnTriggerEnter(*capsule);  // knocked again
    Frames(1);
    EXPECT_GT(glm::length(body->Velocity()), speedBefore + 5.f);
    Seconds(4.9f);
    EXPECT_TRUE(ref);
    Seconds(0.2f);
    EXPECT_FALSE(ref);
}

TEST_F(ArmyTest, BossWalkingIntoUnitsKnocksThemAway) {
    ArmyLevel level;
    level.Threshold = 1.f;
    level.Units = {Human(), Human(), Human(), Human()};
    level.BossPos = {0.f, 0.f, -10.f};  // the army's slots lie in its path
    Build(level);
    Swallow({0, 1, 2});
    Release();
    Until([&] { return boss().HasKicked(); });
    // Slots at x -3.75, -2.25, -0.75: only the last lies within the boss's width of its line.
    EXPECT_FALSE(units[0]->GetIsDead());
    EXPECT_FALSE(units[1]->GetIsDead());
    EXPECT_TRUE(units[2]->GetIsDead());
    EXPECT_GT(units[2]->transform().Position().y, 1.f);
}

TEST_F(ArmyTest, EveryKindLandsAndTurnsTowardsTheBoss) {
    struct KindCase {
        const char* name;
        prefabs::UnitSettings unit;
        const char* stateWhenShooting;  // the unit's own animator once the ripple has passed
        bool rockets;
    };
    const KindCase cases[] = {
        {"soldier", Human(), "Attack", false},
        {"gold", Gold(), "Idle", false},
        {"plain vehicle", Vehicle(EVehType::NONE), "Idle", false},
        {"tank", Vehicle(EVehType::TANK), "Idle", true},
    };
    ArmyLevel level;
    level.Threshold = 1.f;
    for (const KindCase& c : cases) level.Units.push_back(c.unit);
    Build(level);
    SwallowAll();
    Release();
    Until([&] { return boss().GetIsStartMoving(); });
    const sk::Vec3 bossPos = boss().transform().Position();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        SoldierComp& u = *units[i];
        ASSERT_TRUE(u.HasLanded());
        EXPECT_TRUE(u.GetIsRotateTowardBoss());
        // Landing faces world forward; from then on the unit turns to the boss (the vehicle
        // slots lie up to 9 to the side of its line).
        const sk::Vec3 toBoss = glm::normalize(bossPos - u.transform().Position());
        EXPECT_LT(glm::distance(u.transform().Forward(), toBoss), 0.02f);
        EXPECT_EQ(u.GetAnimController()->CurrentStateName(), cases[i].stateWhenShooting);
        EXPECT_EQ(u.GetIsRocketSequenceRunning(), cases[i].rockets);
    }
    // Vehicle slots off the boss's line: a unit that did not turn would still face (0, 0, 1).
    EXPECT_GT(std::fabs(units[1]->transform().Forward().x), 0.1f);
}

TEST_F(ArmyTest, JeepRidersTakeTheJeepsCommands) {
    ArmyLevel level;
    level.Units = {Vehicle(EVehType::JEEP)};
    Build(level);
    SoldierComp& jeep = *units[0];
    const SoldierList& riders = jeep.GetComponent<JeepComp>()->GetSoldiersList();
    ASSERT_EQ(riders.size(), 2u);
    for (auto& r : riders) EXPECT_NE(r.Get(), &jeep);
    // Riders travel with their jeep: the army counts the jeep alone.
    EXPECT_EQ(army().SoldiersArray.size(), 1u);
    Swallow({0});
    Release();
    Until([&] { return jeep.HasLanded(); });
    Frames(3);
    for (auto& r : riders) EXPECT_EQ(r->GetAnimController()->CurrentStateName(), "Attack");
    Until([&] { return army().GetIsShooting(); });
    Seconds(0.2f);
    army().StopShooting();
    Seconds(0.6f);
    for (auto& r : riders) EXPECT_EQ(r->GetAnimController()->CurrentStateName(), "Win");
}

TEST_F(ArmyTest, JeepListSkipsInactiveRiders) {
    ArmyLevel level;
    level.Units = {Vehicle(EVehType::JEEP)};
    level.Extra = [](sk::Scene& scene) {
        // A third rider switched off before the jeep's first frame.
        sk::GameObject* jeep = scene.Find("Jeep");
        sk::GameObject& extra = scene.CreateObject("Spare", &jeep->transform());
        extra.AddComponent<SoldierComp>();
        extra.SetActive(false);
    };
    Build(level);
    EXPECT_EQ(units[0]->GetComponent<JeepComp>()->GetSoldiersList().size(), 2u);
}

TEST_F(ArmyTest, TankLaunchesRocketsUntilStopped) {
    ArmyLevel level;
    level.Units = {Vehicle(EVehType::TANK)};
    level.BossPos = {0.f, 0.f, 200.f};  // far out of the rockets' reach
    Build(level);
    Swallow({0});
    Release();
    SoldierComp& tank = *units[0];
    Until([&] { return tank.HasLanded(); });
    auto rockets = [&] { return scene().FindObjectsOfType<Rocket>().size(); };
    Seconds(1.45f);
    EXPECT_EQ(rockets(), 0u);
    Seconds(0.1f);
    EXPECT_EQ(rockets(), 1u);
    Seconds(3.f);
    EXPECT_EQ(rockets(), 2u);
    tank.StopShooting();
    EXPECT_FALSE(tank.GetIsRocketSequenceRunning());
    Seconds(4.f);
    EXPECT_EQ(rockets(), 1u);  // the first is gone after its 6 s, no new one came
}

TEST_F(ArmyTest, DeveloperKeyReleasesTheWholeArmy) {
    ArmyLevel level;
    level.Threshold = 1.f;
    level.Units = {Human(), Gold(), Human()};
    Build(level);
    Swallow({1});
    engine->Module<sk::Input>().PressKey(sk::Key::P);
    Frames(1);
    EXPECT_TRUE(army().GetFightWin());
    EXPECT_FLOAT_EQ(army().GetFightShare(), 1.f);
    EXPECT_EQ(army().GetReleasedCount(), 3);
    for (SoldierComp* u : units) EXPECT_TRUE(u->gameObject().ActiveSelf());
}

TEST_F(ArmyTest, HideRemainSoldiersAndAllCollected) {
    ArmyLevel level;
    level.Units = {Human(), Vehicle(EVehType::JEEP), Gold()};
    Build(level);
    EXPECT_FALSE(army().GetIsAllSoldiersCollected());
    Swallow({0});
    army().HideRemainSoldiers();
    for (SoldierComp* u : units) EXPECT_FALSE(u->gameObject().ActiveSelf());
    EXPECT_FALSE(army().GetIsAllSoldiersCollected());
    Swallow({1, 2});
    EXPECT_TRUE(army().GetIsAllSoldiersCollected());
}

TEST_F(ArmyTest, LongFramesCannotCarryTheBossPastItsDeath) {
    ArmyLevel level;
    level.Threshold = 0.5f;
    level.Units = {Human(), Human(), Human(), Human()};
    Build(level);
    Swallow({0, 1, 2});
    Release();
    Until([&] { return boss().GetIsStartMoving(); });
    // Frames of 0.1 s move the boss 0.6 at a time, more than the 0.4 wide window around its
    // death position.
    for (int i = 0; i < 300 && !boss().IsDeadBoss() && !boss().HasKicked(); ++i) engine->Frame(0.1f);
    EXPECT_TRUE(boss().IsDeadBoss());
    EXPECT_FALSE(boss().HasKicked());
    EXPECT_LE(std::fabs(boss().transform().Position().z - boss().GetDeathPos().z), 0.6f + 1e-3f);
}

TEST_F(ArmyTest, ImpactsFlashWhileTheBossWalksAndNeverAfter) {
    ArmyLevel level;
    level.Threshold = 1.f;
    level.Units = {Human(), Human()};
    Build(level);
    EXPECT_EQ(boss().GetBulletDecalEffects().size(), 6u);
    Swallow({0});
    Release();
    Until([&] { return boss().GetIsStartMoving(); });
    Seconds(0.8f);
    // One impact every 0.08 s: a wait resumes at the first frame past it, so every 5th frame.
    EXPECT_NEAR(boss().GetBulletEffectsPlayed(), 10, 1);
    Until([&] { return boss().HasKicked(); });
    const int played = boss().GetBulletEffectsPlayed();
    boss().StartPlayingBulletEffects();
    Seconds(0.5f);
    EXPECT_EQ(boss().GetBulletEffectsPlayed(), played);
}

TEST_F(ArmyTest, LastThrowThatCannotStartStillBringsOutTheBoss) {
    ArmyLevel level;
    level.Units = {Human()};
    level.Extra = [](sk::Scene& scene) {
        sk::GameObject& shelf = scene.CreateObject("Shelf");
        prefabs::BuildUnit(scene, Human(), &shelf.transform());
        shelf.SetActive(false);
    };
    Build(level);
    SoldierComp* stuck = scene()
                             .FindIncludingInactive("Shelf")
                             ->transform()
                             .GetChild(0)
                             ->gameObject()
                             .GetComponent<SoldierComp>();
    ASSERT_NE(stuck, nullptr);
    Swallow({0});
    hole().GetCollectedSoldiersList()->emplace_back(stuck);  // thrown last, below a hidden object
    Release();
    EXPECT_TRUE(Until([&] { return boss().gameObject().ActiveSelf(); }, 5.f) < 5.f);
    EXPECT_TRUE(units[0]->HasLanded());
}

}  // namespace

// A boss that never comes within reach of the hole (off its line, or behind it) still ends the
// level: once it has walked past the hole, it kicks.
TEST_F(ArmyTest, BossThatMissesTheHoleKicksOnceItHasWalkedPastIt) {
    struct Case {
        const char* name;
        sk::Vec3 bossPos;
        float maxSeconds;  // to walk from the start to level with the hole, and a little
    };
    const Case cases[] = {
        {"off the line", {6.f, 0.f, -5.f}, 5.f},
        {"behind the fight position", {0.f, 0.f, -36.f}, 1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArmyLevel level;
        level.HoleScale = 1.f;
        level.BossPos = c.bossPos;
        level.Threshold = 1.f;
        level.Units = {Human(), Human()};
        Build(level);
        Swallow({0});
        Release();
        Until([&] { return boss().GetIsStartMoving(); });
        const float t = Until([&] { return boss().HasKicked(); }, 20.f);
        ASSERT_TRUE(boss().HasKicked());
        EXPECT_LT(t, c.maxSeconds);
        EXPECT_LE(boss().transform().Position().z, hole().transform().Position().z + 0.2f);
        EXPECT_EQ(manager().GameScreen(), EGameScreen::OVER);
        EXPECT_TRUE(manager().GameLose());
    }
}
