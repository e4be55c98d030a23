#include <gtest/gtest.h>

#include "PhysicsTestUtil.h"

using namespace sk;
using phystest::PhysicsTest;
using Strings = std::vector<std::string>;

// The game's case: a unit moved to the falling layer drops through the ground while a unit on
// "Default" stands; the falling one still meets the volumes below the ground, static ones and
// those riding on a moving kinematic body; back on "Default" above the ground it stands again.
TEST_F(PhysicsTest, FallingLayerDropsThroughGroundAndStillMeetsVolumes) {
    const int def = Layers::NameToLayer("Default");
    const int falling = Layers::NameToLayer("SoldiersLayer");
    const int ground = Layers::NameToLayer("Ground");
    PhysicsWorld::SetLayerCollision(ground, falling, false);
    Ground(ground);

    RigidBody& stander = Unit("stander", {-3, 0.7f, 0}, def);
    RigidBody& faller = Unit("faller", {3, 0.7f, 0}, falling);
    Log(faller.gameObject());
    GameObject& below = Make("below", {3, -1.5f, 0});
    Box(below, {2, 1, 2}, true);

    // A kinematic "hole" that carries a volume deeper down and slides under the faller's path.
    GameObject& hole = Make("hole", {-4, -4, 0});
    auto& holeBody = hole.AddComponent<RigidBody>();
    holeBody.SetKinematic(true);
    GameObject& swallow = Make("swallow", {-4, -4, 0}, &hole.transform());
    swallow.SetTag("SwallowBox");
    Box(swallow, {2, 1, 2}, true);

    for (int i = 0; i < 60; ++i) {
        Vec3 p = hole.transform().Position();
        holeBody.MovePosition(p + Vec3(0.2f, 0, 0));
        Steps(1);
        if (hole.transform().Position().x >= 3.f) break;
    }
    for (int i = 0; i < 120 && faller.transform().Position().y > -8.f; ++i) Steps(1);

    EXPECT_NEAR(stander.transform().Position().y, 0.6f, 0.05f);
    EXPECT_LT(faller.transform().Position().y, -8.f);
    EXPECT_EQ(log, (Strings{"faller+below", "faller-below", "faller+swallow", "faller-swallow"}));
    EXPECT_NEAR(hole.transform().Position().x, 3.f, 0.11f);

    // Back on "Default" while still above the ground: it lands and stays.
    RigidBody& second = Unit("second", {0, 3, 0}, falling);
    Steps(20);
    ASSERT_GT(second.transform().Position().y, 0.6f);
    ASSERT_LT(second.Velocity().y, -0.5f);
    second.gameObject().SetLayer(def);
    Steps(100);
    EXPECT_NEAR(second.transform().Position().y, 0.6f, 0.05f);
}

// The matrix can change while bodies rest on each other; the filters follow at once.
TEST_F(PhysicsTest, LayerMatrixChangesAtRunTime) {
    const int ground = Layers::NameToLayer("Ground");
    Ground(ground);
    RigidBody& unit = Unit("unit", {0, 0.7f, 0});
    Steps(100);
    ASSERT_NEAR(unit.transform().Position().y, 0.6f, 0.05f);
    PhysicsWorld::SetLayerCollision(ground, 0, false);
    EXPECT_FALSE(PhysicsWorld::GetLayerCollision(0, ground));
    Steps(30);
    EXPECT_LT(unit.transform().Position().y, -0.5f);
}

// MovePosition on a kinematic body goes through its motion state: Bullet sees the velocity and
// the body pushes what it meets. Writing the transform teleports: no velocity.
TEST_F(PhysicsTest, KinematicMoveHasVelocityTeleportHasNone) {
    GameObject& pusher = Make("pusher", {0, 0, 0});
    Box(pusher, {1, 1, 1});
    auto& rb = pusher.AddComponent<RigidBody>();
    rb.SetKinematic(true);
    Steps(1);

    rb.MovePosition({0.1f, 0, 0});
    EXPECT_EQ(pusher.transform().Position().x, 0.f) << "reached in the next step, not before";
    Steps(1);
    EXPECT_NEAR(pusher.transform().Position().x, 0.1f, 1e-5f);
    EXPECT_NEAR(rb.Velocity().x, 5.f, 1e-3f);

    pusher.transform().SetPosition({3, 0, 0});
    Steps(1);
    EXPECT_NEAR(rb.Position().x, 3.f, 1e-5f);
    EXPECT_NEAR(glm::length(rb.Velocity()), 0.f, 1e-4f);

    // A resting box in the path gets shoved along x by a moving kinematic body.
    GameObject& crate = Make("crate", {4.2f, 0, 0});
    Box(crate, {1, 1, 1});
    auto& crateBody = crate.AddComponent<RigidBody>();
    crateBody.SetUseGravity(false);
    for (int i = 0; i < 10; ++i) {
        rb.MovePosition(pusher.transform().Position() + Vec3(0.1f, 0, 0));
        Steps(1);
    }
    EXPECT_GT(crate.transform().Position().x, 4.5f);
    EXPECT_GT(crateBody.Velocity().x, 1.f);
}

// Force acts for one step and scales with mass; impulses act at once; the other two ignore mass.
TEST_F(PhysicsTest, ForceModesGiveTheRightVelocity) {
    struct Case {
        ForceMode mode;
        float expectedBefore;  // upward speed right after the call
        float expectedAfter;   // after one 0.02 s step
    };
    const Case cases[] = {
        {ForceMode::Impulse, 100.f / 12.f, 100.f / 12.f},
        {ForceMode::VelocityChange, 100.f, 100.f},
        {ForceMode::Force, 0.f, 100.f / 12.f * 0.02f},
        {ForceMode::Acceleration, 0.f, 100.f * 0.02f},
    };
    for (const Case& c : cases) {
        GameObject& o = Make("body", {0, 0, 0});
        auto& rb = o.AddComponent<RigidBody>();
        rb.SetUseGravity(false);
        rb.SetMass(12.f);
        rb.AddForce({0, 100, 0}, c.mode);
        EXPECT_NEAR(rb.Velocity().y, c.expectedBefore, 1e-3f) << int(c.mode);
        Steps(1);
        EXPECT_NEAR(rb.Velocity().y, c.expectedAfter, 1e-3f) << int(c.mode);
        Steps(1);
        EXPECT_NEAR(rb.Velocity().y, c.expectedAfter, 1e-3f) << "a force lasts one step";
        Destroy(o);
        Steps(1);
    }
}

// The camera drop: a body added at run time with frozen axes, mass 12, an upward impulse.
TEST_F(PhysicsTest, BodyAddedAtRunTimeWithFrozenAxesRisesAndFalls) {
    GameObject& rig = Make("rig", {5, 10, 0});
    GameObject& drop = Make("drop", {5, 12, 1}, &rig.transform());
    Steps(2);
    auto& rb = drop.AddComponent<RigidBody>();
    rb.SetConstraints(RigidBody::FreezePositionX | RigidBody::FreezePositionZ | RigidBody::FreezeRotationX |
                      RigidBody::FreezeRotationY);
    rb.SetMass(12.f);
    rb.SetAngularDrag(0.3f);
    rb.AddForce({3, 100, 4}, ForceMode::Impulse);
    rb.AddTorque({1, 2, 3}, ForceMode::Impulse);
    EXPECT_NEAR(rb.Velocity().y, 100.f / 12.f, 1e-3f);
    EXPECT_EQ(rb.Velocity().x, 0.f);
    EXPECT_EQ(rb.AngularVelocity().x, 0.f);
    EXPECT_EQ(rb.AngularVelocity().y, 0.f);
    EXPECT_GT(rb.AngularVelocity().z, 0.f);
    Steps(25);
    Vec3 p = drop.transform().Position();
    EXPECT_GT(p.y, 12.f);
    EXPECT_NEAR(p.x, 5.f, 1e-5f);
    EXPECT_NEAR(p.z, 1.f, 1e-5f);
    Vec3 up = drop.transform().Rotation() * Vec3(0, 1, 0);
    EXPECT_NEAR(up.z, 0.f, 1e-4f) << "only rolls about z";
    EXPECT_LT(up.y, 0.99f);
    Steps(150);  // 3.5 s in all: 12 + 8.33 t - 4.9 t^2 < 0
    EXPECT_LT(drop.transform().Position().y, 0.f);
}

// Drag follows velocity *= 1 / (1 + drag dt) per step.
TEST_F(PhysicsTest, DragDampsLikeAGameEngine) {
    GameObject& o = Make("body", {0, 0, 0});
    auto& rb = o.AddComponent<RigidBody>();
    rb.SetUseGravity(false);
    rb.SetDrag(0.3f);
    rb.SetVelocity({10, 0, 0});
    Steps(50);
    EXPECT_NEAR(rb.Velocity().x, 10.f * std::pow(1.f / (1.f + 0.3f * 0.02f), 50.f), 1e-3f);
}

// Unloading the scene empties the world; the next scene starts clean.
TEST_F(PhysicsTest, SceneUnloadClearsEverything) {
    Ground();
    Unit("unit", {0, 3, 0});
    GameObject& zone = Make("zone", {0, 3, 0});
    Box(zone, {2, 2, 2}, true);
    Steps(2);
    EXPECT_EQ(world().BodiesInWorld(), 1);
    EXPECT_EQ(world().OverlapCount(), 1);
    engine->LoadSceneNow(SceneDef{"Next", nullptr});
    EXPECT_EQ(world().BodiesInWorld(), 0);
    EXPECT_EQ(world().CollisionObjectsInWorld(), 0);
    EXPECT_EQ(world().OverlapCount(), 0);
    RigidBody& again = Unit("again", {0, 3, 0});
    Steps(5);
    EXPECT_LT(again.transform().Position().y, 3.f);
}

// Shapes rest where their geometry says: a centred capsule, an offset capsule (the game's units),
// a box on a child object (compound) and a sphere on a scaled object.
TEST_F(PhysicsTest, ShapesRestOnTheGroundAtTheirSize) {
    struct Case {
        const char* name;
        float expectedY;  // object height once at rest
    };
    const Case cases[] = {{"capsule", 0.6f}, {"offset", 0.f}, {"child", 0.f}, {"scaled", 1.f}};
    Ground();
    std::vector<GameObject*> objects;
    for (int i = 0; i < 4; ++i) {
        GameObject& o = Make(cases[i].name, {float(i) * 3.f, 2.f, 0});
        objects.push_back(&o);
    }
    auto& a = objects[0]->AddComponent<CapsuleCollider>();
    a.SetRadius(0.3f);
    a.SetHeight(1.2f);
    auto& b = objects[1]->AddComponent<CapsuleCollider>();
    b.SetRadius(0.3f);
    b.SetHeight(1.2f);
    b.SetCenter({0, 0.6f, 0});
    GameObject& part = Make("part", {6, 2.5f, 0}, &objects[2]->transform());
    Box(part, {1, 1, 1});
    objects[3]->transform().SetLocalScale(Vec3(2.f));
    objects[3]->AddComponent<SphereCollider>().SetRadius(0.5f);
    for (GameObject* o : objects) {
        auto& rb = o->AddComponent<RigidBody>();
        rb.SetConstraints(RigidBody::FreezeRotation);
    }
    Steps(150);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(objects[i]->transform().Position().y, cases[i].expectedY, 0.03f) << cases[i].name;
    EXPECT_NEAR(part.transform().Position().y, 0.5f, 0.03f) << "the child rides on its body";
    EXPECT_EQ(part.GetComponent<BoxCollider>()->AttachedRigidBody(), objects[2]->GetComponent<RigidBody>());
}

// The same scene run twice, the second time after a reload, gives the same numbers and the
// same callbacks.
TEST_F(PhysicsTest, RunsAreRepeatableAcrossSceneReloads) {
    auto run = [&] {
        engine->LoadSceneNow(SceneDef{"Run", nullptr});
        log.clear();
        Ground();
        GameObject& zone = Make("zone", {0, 0.5f, 0});
        Box(zone, {3, 1, 3}, true);
        Log(zone);
        std::vector<RigidBody*> units;
        for (int i = 0; i < 12; ++i)
            units.push_back(&Unit("u" + std::to_string(i),
                                  {float(i % 4) * 0.7f - 1.f, 1.f + float(i) * 0.9f, float(i / 4) * 0.5f}));
        Steps(120);
        std::vector<float> out;
        for (RigidBody* u : units) {
            Vec3 p = u->transform().Position();
            out.insert(out.end(), {p.x, p.y, p.z});
        }
        return std::make_pair(out, log);
    };
    auto first = run();
    auto second = run();
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second);
    EXPECT_FALSE(first.second.empty());
}

// The hole's own contract: a unit that switches to the falling layer from inside its enter
// callback keeps the overlap (no exit and re-enter from the re-filtering) and drops through.
TEST_F(PhysicsTest, LayerSwitchInsideEnterCallbackKeepsTheOverlap) {
    const int def = Layers::NameToLayer("Default");
    const int falling = Layers::NameToLayer("SoldiersLayer");
    const int ground = Layers::NameToLayer("Ground");
    PhysicsWorld::SetLayerCollision(ground, falling, false);
    struct Faller : Component {
        int def = 0, falling = 0;
        std::vector<std::string>* log = nullptr;
        void OnTriggerEnter(Collider& other) override {
            log->push_back("+" + other.gameObject().Tag());
            if (other.gameObject().CompareTag("HoleTag")) gameObject().SetLayer(falling);
        }
        void OnTriggerExit(Collider& other) override {
            log->push_back("-" + other.gameObject().Tag());
            if (other.gameObject().CompareTag("HoleTag")) gameObject().SetLayer(def);
        }
    };
    Ground(ground);
    RigidBody& unit = Unit("unit", {0, 0.6f, 0}, def);
    auto& f = unit.gameObject().AddComponent<Faller>();
    f.def = def;
    f.falling = falling;
    f.log = &log;
    Steps(60);
    ASSERT_NEAR(unit.transform().Position().y, 0.6f, 0.02f);

    GameObject& hole = Make("hole", {-5, 0, 0});
    auto& body = hole.AddComponent<RigidBody>();
    body.SetKinematic(true);
    GameObject& catchment = Make("catch", {-5, -2, 0}, &hole.transform());
    catchment.SetTag("HoleTag");
    Box(catchment, {1.5f, 5, 1.5f}, true);
    GameObject& swallow = Make("swallow", {-5, -6, 0}, &hole.transform());
    swallow.SetTag("SwallowBox");
    Box(swallow, {2, 1, 2}, true);
    for (int i = 0; i < 25; ++i) {
        body.MovePosition(hole.transform().Position() + Vec3(0.2f, 0, 0));
        Steps(1);
    }
    Steps(60);
    EXPECT_EQ(log, (Strings{"+HoleTag", "+SwallowBox", "-HoleTag", "-SwallowBox"}));
    EXPECT_LT(unit.transform().Position().y, -7.f);
    EXPECT_EQ(unit.gameObject().Layer(), def) << "left the catchment below its bottom";
}

// Standing units fall asleep and stay asleep while solids they cannot touch move over them (the
// camera rig's drop floor follows the hole across the whole field); a solid they can touch moved
// next to them wakes them.
TEST_F(PhysicsTest, RestingBodiesSleepThroughMovesOfWhatTheyCannotTouch) {
    const int def = Layers::NameToLayer("Default");
    const int drop = Layers::NameToLayer("CameraDrop");
    PhysicsWorld::SetLayerCollision(drop, def, false);
    Ground(def);
    RigidBody& unit = Unit("unit", {0, 0.61f, 0}, def);
    GameObject& floor = Make("floor", {0, -0.5f, 0});
    floor.SetLayer(drop);
    Box(floor, {400, 1, 400});
    GameObject& crate = Make("crate", {5, 0.5f, 0});
    Box(crate, {1, 1, 1});

    Steps(200);  // Bullet puts a body to sleep after two quiet seconds
    ASSERT_TRUE(unit.IsSleeping());
    for (int i = 0; i < 60; ++i) {
        floor.transform().SetPosition({0.01f * static_cast<float>(i), -0.5f, 0});
        Steps(1);
    }
    EXPECT_TRUE(unit.IsSleeping()) << "the drop floor meets nothing on Default";

    crate.transform().SetPosition({0.8f, 0.5f, 0});
    Steps(1);
    EXPECT_FALSE(unit.IsSleeping()) << "a solid moved next to it";
}

// A sleeping body keeps its drawn poses; moved by code, or woken inside a step by something
// falling on it, it is drawn from where it stood before the step that moved it. (Frames here are
// one step long, so the drawn pose is the one before the step.)
TEST_F(PhysicsTest, DrawnPosesOfSleepingBodiesFollowEveryMove) {
    Ground();
    RigidBody& unit = Unit("unit", {0, 0.61f, 0});
    unit.SetInterpolate(true);
    Steps(200);
    ASSERT_TRUE(unit.IsSleeping());
    Steps(5);
    EXPECT_EQ(unit.RenderPosition(), unit.transform().Position());

    const Vec3 put{3.f, 0.61f, 0.f};
    unit.transform().SetPosition(put);
    EXPECT_EQ(unit.RenderPosition(), put) << "drawn where code put it";
    Steps(1);
    EXPECT_EQ(unit.RenderPosition(), put) << "and from there through the next step";

    Steps(200);
    ASSERT_TRUE(unit.IsSleeping());
    RigidBody& crate = Unit("crate", put + Vec3(0.f, 2.5f, 0.f));
    bool hit = false;
    for (int i = 0; i < 100 && !hit; ++i) {
        const Vec3 before = unit.transform().Position();
        Steps(1);
        hit = unit.transform().Position() != before;
        if (hit) {
            EXPECT_EQ(unit.RenderPosition(), before);
        }
    }
    EXPECT_TRUE(hit) << crate.transform().Position().y;
}

// A resting body's transform is read only when something writes to it or above it: moving its
// parent, moving it, and moving it under another parent (whose old parent is then destroyed)
// each take the sleeping body along.
TEST_F(PhysicsTest, SleepingBodiesFollowMovesOfTheirOwnAndAbove) {
    Ground();
    GameObject& army = Make("army", {0, 0, 0});
    RigidBody& unit = Unit("unit", {0, 0.61f, 0});
    unit.SetConstraints(RigidBody::FreezeRotation);
    unit.transform().SetParent(&army.transform(), true);
    auto settle = [&] {
        Steps(200);
        ASSERT_TRUE(unit.IsSleeping());
    };
    settle();
    army.transform().SetPosition({5, 0, 0});
    Steps(1);
    EXPECT_NEAR(unit.Position().x, 5.f, 0.01f) << "moved with its parent";

    settle();
    unit.transform().SetLocalPosition({-3, 0.61f, 0});
    Steps(1);
    EXPECT_NEAR(unit.Position().x, 2.f, 0.01f) << "moved itself";

    settle();
    GameObject& other = Make("other", {-10, 0, 0});
    unit.transform().SetParent(&other.transform(), true);
    Destroy(army);
    settle();
    const float before = unit.Position().x;
    other.transform().SetPosition({-9, 0, 0});
    Steps(1);
    EXPECT_NEAR(unit.Position().x, before + 1.f, 0.01f) << "moved with its new parent";
}

// Settled units leave the simulation (a step of a field asleep costs nothing per unit) and come
// back when something awake reaches them: a trigger sweeping over the row sees each unit enter
// and leave in turn without waking it, a unit falling on one wakes it, and a resting unit moved
// to a layer the ground ignores falls through. Counted in the world all along.
TEST_F(PhysicsTest, SettledBodiesRestOutOfTheSimulationUntilSomethingAwakeReachesThem) {
    const int def = Layers::NameToLayer("Default");
    const int falling = Layers::NameToLayer("SoldiersLayer");
    const int ground = Layers::NameToLayer("Ground");
    PhysicsWorld::SetLayerCollision(ground, falling, false);
    Ground(ground);
    std::vector<RigidBody*> row;
    for (int i = 0; i < 5; ++i) {
        row.push_back(&Unit("u" + std::to_string(i), {2.f * static_cast<float>(i), 0.61f, 0}, def));
        row.back()->SetConstraints(RigidBody::FreezeRotation);
    }
    Steps(200);
    for (RigidBody* u : row) ASSERT_TRUE(u->IsSleeping());
    EXPECT_EQ(world().RestingBodies(), 5);
    EXPECT_EQ(world().BodiesInWorld(), 5);
    EXPECT_EQ(world().CollisionObjectsInWorld(), 6);

    GameObject& sweep = Make("sweep", {-2, 0.6f, 0});
    auto& sweepBody = sweep.AddComponent<RigidBody>();
    sweepBody.SetKinematic(true);
    sweep.AddComponent<SphereCollider>().SetRadius(0.4f);
    sweep.GetComponent<SphereCollider>()->SetTrigger(true);
    Log(sweep);
    for (int i = 0; i < 130; ++i) {
        sweepBody.MovePosition(sweep.transform().Position() + Vec3(0.1f, 0, 0));
        Steps(1);
        for (RigidBody* u : row) ASSERT_TRUE(u->IsSleeping()) << "step " << i;
    }
    EXPECT_EQ(log, (Strings{"sweep+u0", "sweep-u0", "sweep+u1", "sweep-u1", "sweep+u2", "sweep-u2",
                            "sweep+u3", "sweep-u3", "sweep+u4", "sweep-u4"}));
    Steps(1);
    EXPECT_EQ(world().RestingBodies(), 5) << "back at rest once the sweep has passed";

    RigidBody& dropped = Unit("dropped", {4.f, 3.f, 0}, def);
    EXPECT_TRUE(WokenWithin(*row[2], 60)) << "a unit fell on it: " << dropped.transform().Position().y;
    EXPECT_TRUE(row[0]->IsSleeping());

    ASSERT_TRUE(row[4]->IsSleeping());
    row[4]->gameObject().SetLayer(falling);
    Steps(40);
    EXPECT_LT(row[4]->transform().Position().y, -1.f) << "the ground ignores its new layer";
    EXPECT_NEAR(row[3]->transform().Position().y, 0.6f, 0.02f);
}

// Bodies placed at rest start asleep: after their first step they rest out of the simulation
// where they were put, without the two quiet seconds Bullet would wait; one placed among them
// without asking starts awake, and a unit falling on a resting one wakes it alone.
TEST_F(PhysicsTest, BodiesPlacedAtRestStartOutOfTheSimulation) {
    const int def = Layers::NameToLayer("Default");
    Ground(def);
    std::vector<RigidBody*> row;
    for (int i = 0; i < 3; ++i) {
        row.push_back(&Unit("u" + std::to_string(i), {2.f * static_cast<float>(i), 0.6f, 0}, def));
        row.back()->SetConstraints(RigidBody::FreezeRotation);
        row.back()->SetStartAtRest(true);
    }
    RigidBody& plain = Unit("plain", {-4.f, 0.6f, 0}, def);
    Steps(1);
    for (RigidBody* u : row) {
        ASSERT_TRUE(u->IsSleeping());
        EXPECT_EQ(u->transform().Position().y, 0.6f) << "not moved by its first step";
    }
    EXPECT_FALSE(plain.IsSleeping());
    EXPECT_EQ(world().RestingBodies(), 3);
    EXPECT_EQ(world().BodiesInWorld(), 4);

    RigidBody& dropped = Unit("dropped", {2.f, 3.f, 0}, def);
    dropped.SetStartAtRest(true);  // only a body at rest where it stands, not one given a fall
    dropped.SetVelocity({0.f, -1.f, 0.f});
    EXPECT_TRUE(WokenWithin(*row[1], 60)) << "a unit fell on it: " << dropped.transform().Position().y;
    EXPECT_TRUE(row[0]->IsSleeping());
    EXPECT_TRUE(row[2]->IsSleeping());
}

// A turning body is drawn turning between its step poses; moved by code since the last step, in
// position only, it is drawn as it is, its rotation included.
TEST_F(PhysicsTest, ABodyMovedByCodeIsDrawnWithItsOwnRotation) {
    GameObject& o = Make("spinner", {0, 5, 0});
    auto& body = o.AddComponent<RigidBody>();
    body.SetUseGravity(false);
    body.SetInterpolate(true);
    Steps(1);
    body.SetAngularVelocity({0.f, 3.f, 0.f});
    Steps(3);
    engine->Frame(0.01f);  // half a step left over: drawn between the last two step poses
    ASSERT_NE(body.RenderRotation(), o.transform().Rotation()) << "drawn between its step poses";
    o.transform().SetPosition({1.f, 5.f, 0.f});
    EXPECT_EQ(body.RenderPosition(), o.transform().Position());
    EXPECT_EQ(body.RenderRotation(), o.transform().Rotation());
}
