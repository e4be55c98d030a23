// The CPU side of a frame, without a GL context: what is drawn where.
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/physics/DrawnFollower.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/gl/Renderer.h"
#include "platform/render/gl/SceneBatcher.h"

namespace {

using namespace sk;

MeshPtr Tri() {
    auto m = std::make_shared<Mesh>();
    m->positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    m->indices = {0, 1, 2};
    return m;
}

// A falling body drawn with interpolation, a child riding on it, a rig that follows it with a
// camera on it. Frames of 1/60 s against physics steps of 1/50 s: the body's logic position
// stands still on some frames, its drawn one moves on every frame, and everything tied to it
// is drawn with it.
TEST(SceneBatcherTest, InterpolatedBodiesAndTheirFollowersAreDrawnWhereTheyGlide) {
    PhysicsWorld::ResetLayerCollisions();
    Engine engine;
    RigidBody* body = nullptr;
    GameObject* rider = nullptr;
    GameObject* rig = nullptr;
    engine.LoadSceneNow(SceneDef{"batcher", [&](Scene& s) {
                                     GameObject& b = s.CreateObject("Body");
                                     b.transform().SetPosition({0.f, 50.f, 0.f});
                                     body = &b.AddComponent<RigidBody>();
                                     body->SetInterpolate(true);
                                     b.AddComponent<MeshRenderer>(Tri(), std::make_shared<Material>("lit"));
                                     rider = &s.CreateObject("Rider", &b.transform());
                                     rider->transform().SetLocalPosition({2.f, 0.f, 0.f});
                                     rider->AddComponent<MeshRenderer>(Tri(),
                                                                       std::make_shared<Material>("unlit"));
                                     rig = &s.CreateObject("Rig");
                                     rig->AddComponent<DrawnFollower>().Target = body;
                                     GameObject& cam = s.CreateObject("Cam", &rig->transform());
                                     cam.SetTag("MainCamera");
                                     cam.transform().SetLocalPosition({0.f, 0.f, -10.f});
                                     cam.AddComponent<Camera>();
                                 }});
    SceneBatcher batcher;
    float drawnBefore = 50.f, logicBefore = 50.f;
    int logicStill = 0;
    for (int frame = 0; frame < 60; ++frame) {
        engine.Frame(1.f / 60.f);
        // The rig copies the body's logic position, as a camera rig does in its late step.
        rig->transform().SetPosition(body->transform().Position());
        RenderStats stats;
        batcher.Prepare(engine.ActiveScene(), 100, 100, stats);
        const Mat4* drawn = batcher.DrawnWorld(body->gameObject());
        const Mat4* riderDrawn = batcher.DrawnWorld(*rider);
        ASSERT_TRUE(drawn && riderDrawn);
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const float y = (*drawn)[3][1], logic = body->transform().Position().y;
        EXPECT_NEAR(y, body->RenderPosition().y, 1e-4f);
        EXPECT_NEAR((*riderDrawn)[3][1], y, 1e-4f);
        EXPECT_NEAR(batcher.Eye().y, y, 1e-3f) << "the camera is drawn with the rig";
        if (frame > 5) {
            EXPECT_LT(y, drawnBefore) << "drawn: moves on every frame";
        }
        if (logic == logicBefore) ++logicStill;
        drawnBefore = y;
        logicBefore = logic;
    }
    EXPECT_GE(logicStill, 8);
}

}  // namespace
