/*
 * Flies rockets through a built army level and checks the two ways a flight ends: a miss that
 * travels on until its time runs out, and a hit on the boss that stops it and sets off one
 * explosion. Each test builds the level, launches, then advances game time. An sk::Ref tells
 * whether the rocket still exists, so it can be tested after the object has gone.
 */
#include "ArmyTestScene.h"
#include "content/prefabs/RocketPrefab.h"
#include "game/army/Rocket.h"
#include "platform/physics/BoxCollider.h"

using namespace armytest;

namespace {

class RocketTest : public ArmyTest {
protected:
    // Position and direction are set before IsLaunched, so the flight starts from the given pose.
    Rocket& Launch(sk::Vec3 at, sk::Vec3 forward) {
        sk::GameObject& o = sk::Instantiate(prefabs::RocketPrefab());
        o.transform().SetPosition(at);
        o.transform().SetForward(forward);
        Rocket& r = *o.GetComponent<Rocket>();
        r.IsLaunched = true;
        return r;
    }
    size_t Explosions() {
        // Counts scene roots only; an explosion parented to another object would not be counted.
        size_t n = 0;
        for (auto* root : scene().Roots())
            if (root->gameObject().Name() == "Explosion") ++n;
        return n;
    }
};

TEST_F(RocketTest, MissFliesOnForSixSecondsThenGoesWithoutExplosion) {
    ArmyLevel level;
    level.Units = {Human()};
    level.Extra = [](sk::Scene& scene) {
        // Things in the way that are not the boss: a hole volume and a unit.
        sk::GameObject& volume = scene.CreateObject("Volume");
        volume.SetTag("HoleTag");
        volume.transform().SetPosition({10.f, 1.f, 0.f});
        auto& box = volume.AddComponent<sk::BoxCollider>();
        box.SetTrigger(true);
        box.SetSize(sk::Vec3(3.f));
    };
    Build(level);
    units[0]->transform().SetPosition({20.f, 0.f, 0.f});
    Rocket& rocket = Launch({0.f, 1.f, 0.f}, {1.f, 0.f, 0.f});
    sk::Ref<Rocket> ref(rocket);
    Seconds(5.9f);
    ASSERT_TRUE(ref);
    EXPECT_FALSE(rocket.HasStruck());
    // 17 * 5.9 = 100.3, far beyond the volume at x = 10 and the unit at x = 20, so both were
    // passed.
    EXPECT_NEAR(rocket.transform().Position().x, 17.f * 5.9f, 0.5f);
    Seconds(0.15f);
    EXPECT_FALSE(ref);
    EXPECT_EQ(Explosions(), 0u);
}

TEST_F(RocketTest, HitExplodesOnceAndIsGoneThreeAndAHalfSecondsLater) {
    ArmyLevel level;
    level.BossPos = {0.f, 0.f, 20.f};
    Build(level);
    boss().gameObject().SetActive(true);
    Rocket& rocket = Launch({0.f, 1.f, 0.f}, {0.f, 0.f, 1.f});
    sk::Ref<Rocket> ref(rocket);
    const float t = Until([&] { return rocket.HasStruck(); }, 3.f);
    ASSERT_TRUE(rocket.HasStruck());
    // 20 - 1.5 - 0.45 = 18.05 units at 17 per second takes about 1.06 s.
    EXPECT_NEAR(t, (20.f - 1.5f - 0.45f) / 17.f, 0.1f);
    EXPECT_EQ(rocket.GetSpeed(), 0.f);
    EXPECT_TRUE(rocket.IsLaunched);
    EXPECT_FALSE(rocket.GetComponent<sk::BoxCollider>()->Enabled());
    EXPECT_EQ(Explosions(), 1u);
    const float z = rocket.transform().Position().z;
    // The explosion removes itself once its burst has played out.
    Seconds(2.f);
    EXPECT_EQ(Explosions(), 0u);
    // 2 + 1.4 = 3.4 s after the hit the rocket is still there; the next 0.15 s passes the 3.5 s
    // mark.
    Seconds(1.4f);
    ASSERT_TRUE(ref);
    EXPECT_FLOAT_EQ(rocket.transform().Position().z, z);
    Seconds(0.15f);
    EXPECT_FALSE(ref);
}

}  // namespace
