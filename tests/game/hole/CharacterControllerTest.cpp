/*
 * Steps a small scene without a display and checks how a walking character's speed cap, damage
 * pause and turning behave, and where an area volume places its random points. The fixture builds
 * a walker with a child model and keeps plain pointers to their components, which the scene owns,
 * so they are good only while the engine lives. Tests set the body's velocity or the transform
 * directly, call one step of the controller and read the result back, running frames only where
 * time must pass.
 */
#include <gtest/gtest.h>

#include <memory>

#include "game/hole/CharacterAnimController.h"
#include "game/hole/CharacterController.h"
#include "game/hole/PlayAreaVolume.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

namespace {
constexpr float kDt = 1.f / 60.f;

// Opens the protected steps of the base for the tests.
class Walker : public CharacterController {
public:
    using CharacterController::GetMovementVector;
    using CharacterController::HandleCharacterOrientation;
    // Lets a test put an exact velocity on the body and read what Move left of it.
    sk::RigidBody* Body() const { return m_RigidBody; }
};

class CharacterTest : public ::testing::Test {
protected:
    void SetUp() override {
        sk::Log::SetEcho(false);
        engine = std::make_unique<sk::Engine>();
        engine->LoadSceneNow(sk::SceneDef{"Walk", [this](sk::Scene& s) {
                                              sk::GameObject& o = s.CreateObject("Walker");
                                              o.transform().SetPosition({1.f, 2.f, 3.f});
                                              auto& body = o.AddComponent<sk::RigidBody>();
                                              // Without gravity, the frames a test runs add no
                                              // fall to the velocity or position it has set.
                                              body.SetUseGravity(false);
                                              walker = &o.AddComponent<Walker>();
                                              // The model hangs under the walker because the
                                              // animation controller is expected to end up holding
                                              // the walker from there.
                                              sk::GameObject& model = s.CreateObject("Model", &o.transform());
                                              anim = &model.AddComponent<CharacterAnimController>();
                                          }});
        Frames(1);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Frame(kDt);
    }
    std::unique_ptr<sk::Engine> engine;
    Walker* walker = nullptr;
    CharacterAnimController* anim = nullptr;
};
}  // namespace

// The cap shortens the velocity and keeps its direction: (3, 0, 4) has length 5, so it is scaled
// by 3/5 to (1.8, 0, 2.4). A length of 1 is under the cap and is not raised to it.
TEST_F(CharacterTest, MoveCapsTheBodysOwnVelocityAtThree) {
    struct Case {
        sk::Vec3 velocity;
        sk::Vec3 expected;
    };
    const Case cases[] = {{{3.f, 0.f, 4.f}, {1.8f, 0.f, 2.4f}},
                          {{0.f, 3.f, 0.f}, {0.f, 3.f, 0.f}},  // exactly 3 stays
                          {{0.f, 0.f, -1.f}, {0.f, 0.f, -1.f}}};
    for (const Case& c : cases) {
        // No frame runs between this and the read below, so the cap must act on the body within
        // Move itself.
        walker->Body()->SetVelocity(c.velocity);
        walker->Move(sk::Vec3(0.f));  // a zero direction still moves and caps
        const sk::Vec3 v = walker->Body()->Velocity();
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-5f);
    }
    EXPECT_EQ(anim->GetCharacterController(), walker);
    EXPECT_FLOAT_EQ(walker->GetBaseMoveSpeed(), 20.f);
}

// At 60 frames a second the checks fall at 30 frames (0.5 s, still paused), 38 (0.63 s, pause
// over) and 188 (3.13 s, protection over).
TEST_F(CharacterTest, DamagePausesForPointSixSecondsAndIgnoresDamageForThree) {
    walker->OnSnakeTakeDamage();
    EXPECT_TRUE(walker->GetIsMovementPaused());
    EXPECT_TRUE(walker->GetIsJustTookDamage());
    // While paused Move touches nothing, not even the velocity.
    walker->Body()->SetVelocity({3.f, 0.f, 4.f});
    // Speed 5 is above the cap of 3, so a Move that still ran would show up as a shorter velocity.
    walker->Move({1.f, 0.f, 0.f});
    EXPECT_NEAR(glm::length(walker->Body()->Velocity()), 5.f, 1e-4f);

    Frames(30);  // 0.5 s
    EXPECT_TRUE(walker->GetIsMovementPaused());
    Frames(8);
    EXPECT_FALSE(walker->GetIsMovementPaused());
    walker->OnSnakeTakeDamage();  // within 3 s: ignored
    EXPECT_FALSE(walker->GetIsMovementPaused());
    // Counted from the first hit. Had the ignored hit at 0.63 s restarted the three seconds, the
    // flag would still be set here.
    Frames(150);
    EXPECT_FALSE(walker->GetIsJustTookDamage());
    walker->OnSnakeTakeDamage();
    EXPECT_TRUE(walker->GetIsMovementPaused());
}

TEST_F(CharacterTest, OrientationTreatsATinyMovementAsNone) {
    // A quarter turn is about 1.571 rad, so losing 12 % of it leaves about 1.382.
    walker->transform().SetRotation(sk::EulerDegrees(0.f, 90.f, 0.f));
    walker->HandleCharacterOrientation();  // records the position
    walker->transform().SetPosition(walker->transform().Position() + sk::Vec3(0.000005f, 0.f, 0.f));
    EXPECT_NEAR(glm::length(walker->GetMovementVector()), 0.000005f, 1e-7f);
    // Read after the first call, so only the turn that follows is measured.
    const float before = glm::angle(walker->transform().Rotation());
    walker->HandleCharacterOrientation();
    Frames(1);
    // 12 % of the way back towards the identity rotation.
    EXPECT_NEAR(glm::angle(walker->transform().Rotation()), before * 0.88f, 0.01f);
}

// The box centre is the object's position plus the collider's centre, (5, 1, 5). Half sizes of 5
// and 2 give x from 0 to 10 and z from 3 to 7, while y stays at the centre's height of 1.
TEST(PlayAreaVolumeTest, RandomPointsStayInTheBoxsHorizontalExtent) {
    sk::Log::SetEcho(false);
    sk::Engine engine;
    PlayAreaVolume* volume = nullptr;
    engine.LoadSceneNow(sk::SceneDef{"Area", [&](sk::Scene& s) {
                                         sk::GameObject& o = s.CreateObject("Area");
                                         o.transform().SetPosition({5.f, 0.f, 5.f});
                                         auto& box = o.AddComponent<sk::BoxCollider>();
                                         box.SetSize({10.f, 2.f, 4.f});
                                         box.SetCenter({0.f, 1.f, 0.f});
                                         box.SetTrigger(true);
                                         volume = &o.AddComponent<PlayAreaVolume>();
                                     }});
    engine.Frame(kDt);
    // Both start outside the box on the wrong side, so the first draw replaces them.
    float minX = 100.f, maxX = -100.f;
    for (int i = 0; i < 500; ++i) {
        const sk::Vec3 p = volume->GetRandomPos();
        EXPECT_GE(p.x, 0.f);
        EXPECT_LE(p.x, 10.f);
        EXPECT_FLOAT_EQ(p.y, 1.f);
        EXPECT_GE(p.z, 3.f);
        EXPECT_LE(p.z, 7.f);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
    }
    EXPECT_LT(minX, 1.f);  // the draws cover the box
    EXPECT_GT(maxX, 9.f);
}
