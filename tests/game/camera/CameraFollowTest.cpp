// The camera rig in a real level: it sits on the hole after every frame, through the collecting
// phase and the hole's glide to its fight position, so the fight is framed around the army.
#include <gtest/gtest.h>

#include "game/camera/MainCamera.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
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
