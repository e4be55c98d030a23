#include <gtest/gtest.h>

#include "PhysicsTestUtil.h"

using namespace sk;
using phystest::PhysicsTest;
using Strings = std::vector<std::string>;

namespace {

// A kinematic box that slides along x through whatever stands in its way.
RigidBody& Slider(PhysicsTest& t, GameObject& o) {
    auto& rb = o.AddComponent<RigidBody>();
    rb.SetKinematic(true);
    (void)t;
    return rb;
}

}  // namespace

// Both sides hear of the contact, enters and exits alike, in collider creation order; a kinematic
// body meets static triggers (Bullet's default filters would drop that pair).
TEST_F(PhysicsTest, TriggerEnterAndExitReachBothSidesInCreationOrder) {
    GameObject& a = Make("a", {0, 0, 0});
    Box(a, {1, 1, 1}, true);
    Log(a);
    GameObject& b = Make("b", {3, 0, 0});
    Box(b, {1, 1, 1}, true);
    Log(b);
    GameObject& mover = Make("mover", {-3, 0, 0});
    Box(mover, {1, 1, 1});
    Log(mover);
    RigidBody& rb = Slider(*this, mover);

    // Grow the mover's box to span both triggers at once, then slide it away.
    Steps(1);
    EXPECT_TRUE(log.empty());
    rb.MovePosition({1.5f, 0, 0});
    mover.GetComponent<BoxCollider>()->SetSize({4.5f, 1, 1});
    Steps(2);
    EXPECT_EQ(log, (Strings{"a+mover", "mover+a", "b+mover", "mover+b"}));
    log.clear();
    Steps(3);
    EXPECT_TRUE(log.empty()) << "a lasting overlap is reported once";
    rb.MovePosition({20, 0, 0});
    Steps(2);
    EXPECT_EQ(log, (Strings{"a-mover", "mover-a", "b-mover", "mover-b"}));
    EXPECT_EQ(world().OverlapCount(), 0);
}

// Volumes on children of a body report their own object to the other side, and the body's
// object hears of them too; two triggers touching count.
TEST_F(PhysicsTest, ChildVolumesOfABodyNameThemselvesAndTellTheBodyObject) {
    GameObject& hole = Make("hole", {0, 0, 0});
    Log(hole);
    Slider(*this, hole);
    GameObject& catchment = Make("catch", {0, 0, 0}, &hole.transform());
    catchment.SetTag("HoleTag");
    Box(catchment, {2, 1, 2}, true);
    Log(catchment);

    GameObject& other = Make("zone", {5, 0, 0});
    Box(other, {1, 1, 1}, true);
    Log(other);
    Steps(1);
    EXPECT_TRUE(log.empty());
    hole.GetComponent<RigidBody>()->MovePosition({5, 0, 0});
    Steps(2);
    EXPECT_EQ(log, (Strings{"catch+zone", "hole+zone", "zone+catch"}));
    EXPECT_EQ(catchment.GetComponent<BoxCollider>()->AttachedRigidBody(), hole.GetComponent<RigidBody>());
}

// Deactivating takes bodies out without exit callbacks; coming back reports a new enter.
// Disabling the collider alone does the same.
TEST_F(PhysicsTest, DeactivationForgetsOverlapsWithoutExit) {
    GameObject& zone = Make("zone", {0, 0, 0});
    Box(zone, {4, 4, 4}, true);
    Log(zone);
    RigidBody& unit = Unit("unit", {0, 0, 0});
    unit.SetUseGravity(false);
    Log(unit.gameObject());
    Steps(2);
    ASSERT_EQ(log, (Strings{"zone+unit", "unit+zone"}));
    log.clear();

    unit.gameObject().SetActive(false);
    Steps(3);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(world().OverlapCount(), 0);
    EXPECT_EQ(world().BodiesInWorld(), 0);
    unit.gameObject().SetActive(true);
    Steps(2);
    EXPECT_EQ(log, (Strings{"zone+unit", "unit+zone"}));
    log.clear();

    // Off and on again within one frame: forgotten, so entered again.
    zone.GetComponent<BoxCollider>()->SetEnabled(false);
    zone.GetComponent<BoxCollider>()->SetEnabled(true);
    Steps(1);
    EXPECT_EQ(log, (Strings{"zone+unit", "unit+zone"}));
    log.clear();

    Destroy(unit.gameObject());
    Steps(3);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(world().OverlapCount(), 0);
    EXPECT_EQ(world().CollisionObjectsInWorld(), 1);
}

// A callback that deactivates the other side stops the rest of that pair's delivery and leaves
// the world consistent (the hole hides a swallowed unit from inside its enter callback).
TEST_F(PhysicsTest, CallbackThatHidesTheOtherSideIsSafe) {
    struct Swallow : Component {
        int seen = 0;
        void OnTriggerEnter(Collider& other) override {
            ++seen;
            other.gameObject().SetActive(false);
        }
    };
    GameObject& box = Make("swallow", {0, -2, 0});
    Box(box, {3, 1, 3}, true);
    auto& swallow = box.AddComponent<Swallow>();
    std::vector<RigidBody*> units;
    for (int i = 0; i < 3; ++i) units.push_back(&Unit("u" + std::to_string(i), {float(i) - 1.f, -1.f, 0}));
    Steps(30);
    EXPECT_EQ(swallow.seen, 3);
    for (RigidBody* u : units) EXPECT_FALSE(u->gameObject().ActiveSelf());
    EXPECT_EQ(world().OverlapCount(), 0);
}

// Growing the hole by scaling its object grows its collider and its child volumes.
TEST_F(PhysicsTest, ScalingAnObjectGrowsItsCollidersAndChildVolumes) {
    GameObject& hole = Make("hole", {0, 0, 0});
    auto& sphere = hole.AddComponent<SphereCollider>();
    sphere.SetRadius(1.f);
    sphere.SetTrigger(true);
    Log(hole);
    Slider(*this, hole);
    GameObject& below = Make("swallow", {0, -3, 0}, &hole.transform());
    Box(below, {2, 1, 2}, true);
    Log(below);

    GameObject& side = Make("side", {1.6f, 0, 0});
    Box(side, {0.2f, 0.2f, 0.2f}, true);
    GameObject& deep = Make("deep", {1.6f, -5.6f, 0});
    Box(deep, {0.2f, 0.2f, 0.2f}, true);
    Steps(2);
    EXPECT_TRUE(log.empty());
    hole.transform().SetLocalScale(Vec3(1.8f));
    Steps(2);
    // Radius 1.8 reaches x = 1.5; the child box moved to y = -5.4 and is 3.6 wide.
    EXPECT_EQ(log, (Strings{"hole+side", "swallow+deep", "hole+deep"}));
    log.clear();
    hole.transform().SetLocalScale(Vec3(1.f));
    Steps(2);
    EXPECT_EQ(log, (Strings{"hole-side", "swallow-deep", "hole-deep"}));
}

// Static triggers never pair with static colliders; moving a static trigger by its transform
// finds a sleeping body.
TEST_F(PhysicsTest, MovedStaticTriggerFindsASleepingBody) {
    Ground();
    RigidBody& unit = Unit("unit", {0, 0.6f, 0});
    GameObject& zone = Make("zone", {10, 0, 0});
    Box(zone, {2, 2, 2}, true);
    Log(zone);
    GameObject& buried = Make("buried", {0, -0.5f, 0});
    Box(buried, {1, 0.5f, 1}, true);
    Log(buried);
    Steps(200);
    ASSERT_TRUE(unit.IsSleeping());
    EXPECT_EQ(log, (Strings{}));
    zone.transform().SetPosition({0, 0.5f, 0});
    Steps(2);
    EXPECT_EQ(log, (Strings{"zone+unit"}));
}
