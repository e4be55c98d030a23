/*
 * Tests the camera rig's shots, its scale changes and the drop, each in a scene that holds only
 * the rig prefab. A test asks for a change, steps the engine at 60 frames per second and compares
 * the camera with the anchor it should have reached. Several tests move the rig or repeat a
 * request while the first is still running, which shows whether a shot aims at a world or a local
 * point and how overlapping requests settle.
 */
#include <gtest/gtest.h>

#include <memory>

#include "content/prefabs/CameraPrefab.h"
#include "game/camera/MainCamera.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"

namespace {

// Compares axis by axis, so a failure shows which coordinate is off.
void ExpectNear(sk::Vec3 a, sk::Vec3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// The rig alone: without a hole in the scene it stays where the test puts it.
class MainCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        sk::Log::SetEcho(false);
        engine = std::make_unique<sk::Engine>();
        engine->LoadSceneNow(sk::SceneDef{"CameraTest", [](sk::Scene& s) { prefabs::BuildCameraRig(s); }});
        Step(1);
        cam = MainCamera::Instance;
        ASSERT_NE(cam, nullptr);
    }
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) engine->Frame(1.f / 60.f);
    }
    void Seconds(float s) { Step(static_cast<int>(s * 60.f + 0.5f)); }
    sk::Transform& rig() { return cam->transform(); }

    std::unique_ptr<sk::Engine> engine;
    MainCamera* cam = nullptr;
};

TEST_F(MainCameraTest, StartsInTheMenuShotAsTheMainCamera) {
    ExpectNear(cam->MainCamTrans->Position(), cam->MenuCameraTrans->Position());
    EXPECT_EQ(sk::Camera::Main(), cam->MainCamTrans->gameObject().GetComponent<sk::Camera>());
    // Every anchor shares the camera's parent.
    for (sk::Transform* a :
         {cam->MenuCameraTrans, cam->GPCameraTrans, cam->FightCameraTrans, cam->DropCameraTrans})
        EXPECT_EQ(a->Parent(), cam->MainCamTrans->Parent());
}

TEST_F(MainCameraTest, CollectingShotEndsAtTheWorldPointTakenAtTheCall) {
    // Taken before the call and before the rig moves, since the anchor itself travels with the
    // rig.
    const sk::Vec3 target = cam->GPCameraTrans->Position();
    cam->SwitchCollectCamera();
    // Six steps carry the rig 3 units along x and 1.5 along z; a shot that followed the anchor
    // would end that far from the target.
    for (int i = 0; i < 6; ++i) {  // the rig moves with the hole for the first 0.1 s
        rig().SetPosition(rig().Position() + sk::Vec3(0.5f, 0.f, 0.25f));
        Step(1);
    }
    Seconds(0.15f);
    ExpectNear(cam->MainCamTrans->Position(), target);
    // For unit quaternions a dot product of 1 means the same rotation.
    EXPECT_NEAR(glm::dot(cam->MainCamTrans->LocalRotation(), cam->GPCameraTrans->LocalRotation()), 1.f,
                1e-4f);
    EXPECT_STREQ(cam->GetFraming(), "Collecting");
}

TEST_F(MainCameraTest, FightShotIsLocalSoItHoldsWhileTheRigMoves) {
    cam->SwitchFightCamera(0.f);
    Seconds(0.7f);
    // The rig jumps 0.7 s after the request, and the end pose is compared in local space, where
    // the jump makes no difference.
    rig().SetPosition({3.f, 0.f, -30.f});
    Seconds(0.9f);
    ExpectNear(cam->MainCamTrans->LocalPosition(), cam->FightCameraTrans->LocalPosition());
}

TEST_F(MainCameraTest, ScaleChangesInARowEachRunAndTheLastToFinishWins) {
    cam->ChangeCameraScale(sk::Vec3(1.f));
    Seconds(0.1f);
    cam->ChangeCameraScale(sk::Vec3(1.5f));
    Seconds(0.1f);
    cam->ChangeCameraScale(sk::Vec3(1.2f));
    Seconds(0.25f);  // 0.45 s after the first call: still waiting out its delay
    EXPECT_FLOAT_EQ(rig().LocalScale().x, 0.8f);
    Seconds(1.f);
    // Each factor applies to the starting scale of 0.8, not to the previous result: 0.8 * 1.2 =
    // 0.96. Had the 1.5 request won, the scale would be 1.2.
    ExpectNear(rig().LocalScale(), sk::Vec3(0.96f), 1e-5f);
}

TEST_F(MainCameraTest, DropThrowsTheCameraUpOnceAndASecondRequestAddsNoBody) {
    const sk::Vec3 before = cam->MainCamTrans->Position();
    // The second request comes before any frame has run, so it meets the first one while that is
    // still pending.
    cam->EnableCameraDropping();
    cam->EnableCameraDropping();
    Seconds(0.3f);
    // The camera changes parent only after a delay: still on the rig at 0.3 s, on the drop object
    // at 0.4 s.
    EXPECT_EQ(cam->MainCamTrans->Parent(), &rig());
    Seconds(0.1f);
    sk::GameObject& drop = cam->DropCameraTrans->gameObject();
    EXPECT_EQ(cam->MainCamTrans->Parent(), cam->DropCameraTrans);
    // Re-parented where it was; the body has already lifted it a little.
    EXPECT_NEAR(cam->MainCamTrans->Position().x, before.x, 1e-3f);
    EXPECT_NEAR(cam->MainCamTrans->Position().z, before.z, 1e-3f);
    EXPECT_GE(cam->MainCamTrans->Position().y, before.y - 1e-3f);
    EXPECT_EQ(drop.GetComponents<sk::RigidBody>().size(), 1u);
    sk::RigidBody* body = drop.GetComponent<sk::RigidBody>();
    EXPECT_FLOAT_EQ(body->Mass, 12.f);
    Seconds(0.3f);
    EXPECT_GT(cam->MainCamTrans->Position().y, before.y + 1.f);
    // Height is set to 0 on both sides, because only the position over the ground has to stay put.
    ExpectNear({cam->MainCamTrans->Position().x, 0.f, cam->MainCamTrans->Position().z},
               {before.x, 0.f, before.z}, 1e-2f);
    // This time the body already exists, and the request must still not add another.
    cam->EnableCameraDropping();
    Seconds(0.5f);
    EXPECT_EQ(drop.GetComponents<sk::RigidBody>().size(), 1u);
}

}  // namespace
