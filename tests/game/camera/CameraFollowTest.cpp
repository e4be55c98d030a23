// The camera rig in a real level: it sits on the hole after every frame, through the collecting
// phase and the hole's glide to its fight position, so the fight is framed around the army; after
// a loss the drop carries it on without a jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/army/Boss.h"
#include "game/camera/MainCamera.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/RigidBody.h"
#include "tests/game/flow/FlowTestScene.h"

using namespace flowtest;

TEST_F(FlowTest, CameraRigFollowsTheHoleUpToTheFight) {
    Start(MakeLevel("L1"));
    Seconds(0.5f);
    ASSERT_NE(MainCamera::Instance, nullptr);
    const sk::Transform& rig = MainCamera::Instance->transform();
    const sk::Transform& camera = *MainCamera::Instance->MainCamTrans;
    const sk::Vec3 start = hole().transform().Position();
    StartAndDrag({200.f, 120.f});
    Seconds(0.5f);  // the collecting shot is reached; from here the camera keeps its offset
    const sk::Vec3 offset = camera.Position() - hole().transform().Position();
    float farthest = 0.f;
    for (int frame = 0; frame < 60 * 12; ++frame) {
        Frames(1);
        const sk::Vec3 at = hole().transform().Position();
        ASSERT_NEAR(glm::distance(rig.Position(), at), 0.f, 1e-4f) << "frame " << frame;
        if (controller().GetIsCollectingSoldiers()) {
            ASSERT_NEAR(glm::distance(camera.Position() - at, offset), 0.f, 1e-3f) << "frame " << frame;
        }
        farthest = std::max(farthest, glm::distance(at, start));
    }
    EXPECT_FALSE(controller().GetIsCollectingSoldiers());
    EXPECT_GT(farthest, 8.f) << "the hole went somewhere";
    EXPECT_STREQ(MainCamera::Instance->GetFraming(), "Fight");
}

// The drop after a loss, frame by frame from the kick. The camera is handed to the drop object
// where it is, facing where it faced; from then on a frame moves it only as far as the drop's own
// motion takes it: up and down by the body's speed, and along the ground and in rotation no
// faster than the eased glide and turn (in-out cubic: at most 3 times their average rate) that
// bring it over the field, facing the boss and the hole.
TEST_F(FlowTest, DroppedCameraMovesOnlyAsTheDropItselfMoves) {
    LevelFile level = MakeLevel("L1");
    level.Boss.DamageThreshold = 1.f;  // nothing swallowed: the boss kicks
    Start(level);
    Seconds(0.5f);
    manager().StartGame();
    Seconds(0.3f);
    controller().OnCollectingTimeOut();
    Boss* boss = scene().FindObjectOfType<Boss>(true);
    ASSERT_NE(boss, nullptr);
    for (int f = 0; f < 60 * 40 && !boss->HasKicked(); ++f) Frames(1);
    ASSERT_TRUE(boss->HasKicked());
    MainCamera& rig = *MainCamera::Instance;
    const sk::Transform& cam = *rig.MainCamTrans;
    struct Pose {
        sk::Vec3 at;
        sk::Quat facing;
        float rise;  // the drop body's vertical speed
        bool dropped;
    };
    std::vector<Pose> poses = {{cam.Position(), cam.Rotation(), 0.f, false}};
    for (int f = 0; f < 60 * 4; ++f) {
        Frames(1);
        const auto* body = rig.DropCameraTrans->gameObject().GetComponent<sk::RigidBody>();
        poses.push_back({cam.Position(), cam.Rotation(), body ? body->Velocity().y : 0.f,
                         cam.Parent() == rig.DropCameraTrans});
    }
    ASSERT_TRUE(poses.back().dropped);
    size_t handOver = 0;
    while (!poses[handOver].dropped) ++handOver;
    const Pose& first = poses[handOver];
    const Pose& last = poses.back();
    auto flat = [](sk::Vec3 v) { return sk::Vec2(v.x, v.z); };
    auto angle = [](sk::Quat a, sk::Quat b) {
        return 2.f * std::acos(std::min(1.f, std::abs(glm::dot(a, b))));
    };
    const float glide = glm::distance(flat(first.at), flat(last.at));
    const float turn = angle(first.facing, last.facing);
    EXPECT_GT(glide, 1.f) << "this level's fight shot stands behind the field: the camera glides onto it";
    const float perFrame = 3.f / (MainCamera::kDropTurnDuration * 60.f);
    for (size_t i = 1; i < poses.size(); ++i) {
        SCOPED_TRACE(testing::Message()
                     << "frame " << i << " after the kick (hand-over at " << handOver << ")");
        const Pose& a = poses[i - 1];
        const Pose& b = poses[i];
        // Physics steps 0.02 s; a frame holds at most two of them.
        const float rise = std::max(std::abs(a.rise), std::abs(b.rise)) * 0.04f;
        ASSERT_LE(std::abs(b.at.y - a.at.y), rise + 1e-3f);
        ASSERT_LE(glm::distance(flat(b.at), flat(a.at)), glide * perFrame * 1.05f + 1e-3f);
        ASSERT_LE(angle(a.facing, b.facing), turn * perFrame * 1.05f + 1e-3f);
    }
}
