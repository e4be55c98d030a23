/*
 * Drives soldier units through their reactions to the hole's trigger volumes, to animation events
 * and to the end of the fight. The volume tests call the trigger handlers directly instead of
 * steering a unit into contact, so layer, flags and the hole's list can be checked right after the
 * call. Frames are run only where the animator, physics or a timed effect has to catch up.
 */
#include "ArmyTestScene.h"
#include "game/army/AnimatorEventSender.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/RigidBody.h"

using namespace armytest;

namespace {

// The two collider pointers stay null until BuildWithVolumes has run, so a test that uses them
// must call it first.
class SoldierTest : public ArmyTest {
protected:
    // Hole volumes tagged as the hole's are, the swallow box below the hole object.
    void BuildWithVolumes() {
        ArmyLevel level;
        level.Units = {Human(), Human(3, ESoldierSize::BIG)};
        level.Extra = [](sk::Scene& scene) {
            sk::GameObject& catchment = scene.CreateObject("Catchment");
            catchment.SetTag("HoleTag");
            auto& c = catchment.AddComponent<sk::BoxCollider>();
            c.SetTrigger(true);
            // The hole must already be in the scene when Extra runs, because its transform becomes
            // the parent of the swallow box.
            sk::GameObject* hole = scene.Find("Hole");
            sk::GameObject& swallow = scene.CreateObject("Swallow", &hole->transform());
            swallow.SetTag("SwallowBox");
            auto& s = swallow.AddComponent<sk::BoxCollider>();
            s.SetTrigger(true);
        };
        Build(level);
        catchment = scene().Find("Catchment")->GetComponent<sk::BoxCollider>();
        swallowBox = scene().Find("Swallow")->GetComponent<sk::BoxCollider>();
    }
    sk::Collider* catchment = nullptr;
    sk::Collider* swallowBox = nullptr;
};

TEST_F(SoldierTest, FallsOverTheHoleAndGetsBackUpWhenItLeaves) {
    BuildWithVolumes();
    SoldierComp& unit = *units[0];
    const int falling = sk::Layers::NameToLayer("SoldiersLayer");
    unit.OnTriggerEnter(*catchment);
    EXPECT_EQ(unit.gameObject().Layer(), falling);
    EXPECT_TRUE(unit.GetIsInHoleTrigger());
    EXPECT_TRUE(unit.GetAnimController()->GetBool("IsFalling"));
    // The flag is set by the call itself, but the animator needs frames to move into the Falling
    // state.
    Frames(2);
    EXPECT_EQ(unit.GetAnimController()->CurrentStateName(), "Falling");
    unit.OnTriggerExit(*catchment);
    EXPECT_EQ(unit.gameObject().Layer(), sk::Layers::NameToLayer("Default"));
    EXPECT_FALSE(unit.GetIsInHoleTrigger());
    EXPECT_FALSE(unit.GetAnimController()->GetBool("IsFalling"));
}

TEST_F(SoldierTest, PulledDownWhileOverTheOpening) {
    BuildWithVolumes();
    // The ground lets falling units through, as a level's does.
    sk::PhysicsWorld::SetLayerCollision(sk::Layers::NameToLayer("SoldiersLayer"),
                                        sk::Layers::NameToLayer("Default"), false);
    SoldierComp& unit = *units[0];
    unit.OnTriggerEnter(*catchment);
    Seconds(0.5f);
    // Gravity alone would give about -4.9 after 0.5 s; the pull of 80 on a mass of 1 adds ~40.
    EXPECT_LT(unit.GetComponent<sk::RigidBody>()->Velocity().y, -20.f);
}

TEST_F(SoldierTest, SwallowBoxHandsTheUnitToTheHole) {
    BuildWithVolumes();
    SoldierComp& unit = *units[1];
    unit.OnTriggerEnter(*swallowBox);
    // Asserted rather than expected, since the next line reads element 0.
    ASSERT_EQ(hole().GetCollectedSoldiersList()->size(), 1u);
    EXPECT_EQ((*hole().GetCollectedSoldiersList())[0].Get(), &unit);
    // The collected unit is switched off, not destroyed, so the reference in the hole's list still
    // leads to it.
    EXPECT_FALSE(unit.gameObject().ActiveSelf());
}

TEST_F(SoldierTest, AfterCollectingTheHoleVolumesChangeNothing) {
    BuildWithVolumes();
    gc().IsCollectingSoldiers = false;
    SoldierComp& unit = *units[0];
    // The layer is remembered rather than assumed, so the check holds whatever layer the unit
    // starts on.
    const int layer = unit.gameObject().Layer();
    unit.OnTriggerEnter(*catchment);
    unit.OnTriggerEnter(*swallowBox);
    unit.OnTriggerExit(*catchment);
    EXPECT_EQ(unit.gameObject().Layer(), layer);
    EXPECT_FALSE(unit.GetIsInHoleTrigger());
    EXPECT_TRUE(hole().GetCollectedSoldiersList()->empty());
    EXPECT_TRUE(unit.gameObject().ActiveSelf());
}

TEST_F(SoldierTest, ShotEventFlashesTheTracerTowardsTheBoss) {
    ArmyLevel level;
    level.Units = {Human()};
    Build(level);
    SoldierComp& unit = *units[0];
    auto* sender = unit.GetComponent<AnimatorEventSender>();
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(unit.VFX_GunLine, nullptr);
    EXPECT_FALSE(unit.VFX_GunLine->ActiveSelf());
    sender->SendAnimatorEvent("shoot");  // names are compared exactly
    EXPECT_FALSE(unit.VFX_GunLine->ActiveSelf());
    // The sender's own m_EventParam is the name the unit reacts to, unlike the lower-case word
    // above.
    sender->SendAnimatorEvent(sender->m_EventParam);
    EXPECT_TRUE(unit.VFX_GunLine->ActiveSelf());
    const float D = glm::distance(unit.transform().Position(), boss().transform().Position());
    // The tracer is stretched along z to 0.8 of the distance to the boss: at 10 units it would be
    // 8 long.
    EXPECT_NEAR(unit.VFX_GunLine->transform().LocalScale().z, 0.8f * D, 1e-3f);
    Seconds(0.05f);
    EXPECT_FALSE(unit.VFX_GunLine->ActiveSelf());
}

TEST_F(SoldierTest, AttackAnimationFiresShots) {
    ArmyLevel level;
    level.Units = {Human()};
    Build(level);
    SoldierComp& unit = *units[0];
    int shots = 0;
    unit.GetComponent<AnimatorEventSender>()->OnAnimatorSendEvent.AddListener(
        [&](const std::string&) { ++shots; });
    unit.PlayShootAnimation();
    Seconds(1.f);
    // A lower bound, so the test does not depend on the exact length of the attack animation.
    EXPECT_GE(shots, 2);
}

TEST_F(SoldierTest, WinOrLoseIsReadWhenCalled) {
    ArmyLevel level;
    level.Units = {Human()};
    Build(level);
    SoldierComp& unit = *units[0];
    // IsPlayerWins is still false here, so this call settles on Lose even though the state is only
    // looked at 0.55 s later. The second call finds the flag true and ends in Win.
    unit.PlayWinLoseAnimation();
    gc().IsPlayerWins = true;  // too late for the first call
    Seconds(0.55f);
    EXPECT_EQ(unit.GetAnimController()->CurrentStateName(), "Lose");
    unit.PlayWinLoseAnimation();
    Seconds(0.55f);
    EXPECT_EQ(unit.GetAnimController()->CurrentStateName(), "Win");
}

}  // namespace
