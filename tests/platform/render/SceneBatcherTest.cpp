// The CPU side of a frame, without a GL context: what is drawn where.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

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
#include "platform/ui/RectTransform.h"
#include "tests/platform/render/ShownInstances.h"

namespace {

using namespace sk;

MeshPtr Tri() {
    auto m = std::make_shared<Mesh>();
    m->positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    m->indices = {0, 1, 2};
    return m;
}

// A unit-sized block standing on its object's origin (y from 0 to 1).
MeshPtr Block() {
    auto m = std::make_shared<Mesh>();
    m->positions = {{-0.25f, 0, -0.25f}, {0.25f, 0, -0.25f}, {0.25f, 1, 0.25f}, {-0.25f, 1, 0.25f}};
    m->indices = {0, 1, 2, 0, 2, 3};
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

// A turned and scaled body is drawn where it glides, and its parts with it: the shift from its
// logic pose to its drawn one is made in world space.
TEST(SceneBatcherTest, TurnedAndScaledBodiesAreDrawnAtTheirDrawnPose) {
    PhysicsWorld::ResetLayerCollisions();
    Engine engine;
    RigidBody* body = nullptr;
    GameObject* part = nullptr;
    engine.LoadSceneNow(SceneDef{"batcher", [&](Scene& s) {
                                     GameObject& b = s.CreateObject("Body");
                                     b.transform().SetPosition({3.f, 50.f, -2.f});
                                     b.transform().SetRotation(glm::angleAxis(glm::radians(90.f), kUp));
                                     b.transform().SetLocalScale(Vec3(2.f));
                                     body = &b.AddComponent<RigidBody>();
                                     body->SetInterpolate(true);
                                     b.AddComponent<MeshRenderer>(Tri(), std::make_shared<Material>("lit"));
                                     part = &s.CreateObject("Part", &b.transform());
                                     part->transform().SetLocalPosition({1.f, 0.f, 0.f});
                                     part->AddComponent<MeshRenderer>(Tri(),
                                                                      std::make_shared<Material>("lit"));
                                 }});
    SceneBatcher batcher;
    int gliding = 0;
    for (int frame = 0; frame < 30; ++frame) {
        engine.Frame(1.f / 60.f);
        RenderStats stats;
        batcher.Prepare(engine.ActiveScene(), 100, 100, stats);
        const Vec3 drawn = body->RenderPosition();
        if (drawn != body->transform().Position()) ++gliding;
        const Mat4& w = *batcher.DrawnWorld(body->gameObject());
        const Mat4& pw = *batcher.DrawnWorld(*part);
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        EXPECT_NEAR(glm::length(Vec3(w[3]) - drawn), 0.f, 1e-3f);
        const Vec3 partAt = drawn + body->RenderRotation() * Vec3(2.f, 0.f, 0.f);
        EXPECT_NEAR(glm::length(Vec3(pw[3]) - partAt), 0.f, 1e-3f);
        EXPECT_NEAR(glm::length(Vec3(w[0])), 2.f, 1e-4f) << "drawn at its scale";
    }
    EXPECT_GE(gliding, 10);
}

// Blob shadows: a unit standing on the ground casts one, as does one sunk a little into it; one
// down in a hole casts none. A disabled camera sets no view, whatever its tag.
TEST(SceneBatcherTest, StandingUnitsCastShadowsAndOnlyEnabledCamerasSetTheView) {
    Engine engine;
    Camera* tagged = nullptr;
    engine.LoadSceneNow(SceneDef{"batcher", [&](Scene& s) {
                                     GameObject& g = s.CreateObject("Ground");
                                     g.AddComponent<MeshRenderer>(Tri(),
                                                                  std::make_shared<Material>("ground"));
                                     auto mat = std::make_shared<Material>("lit");
                                     for (float y : {0.f, -0.1f, -1.f}) {
                                         GameObject& u = s.CreateObject("Unit");
                                         u.transform().SetPosition({2.f * y, y, 0.f});
                                         u.AddComponent<MeshRenderer>(Block(), mat);
                                     }
                                     GameObject& main = s.CreateObject("Main");
                                     main.SetTag("MainCamera");
                                     main.transform().SetPosition({0.f, 10.f, 0.f});
                                     tagged = &main.AddComponent<Camera>();
                                     GameObject& other = s.CreateObject("Other");
                                     other.transform().SetPosition({5.f, 5.f, 5.f});
                                     other.AddComponent<Camera>();
                                 }});
    SceneBatcher batcher;
    RenderStats stats;
    batcher.Prepare(engine.ActiveScene(), 100, 100, stats);
    EXPECT_EQ(stats.Shadows, 2);
    EXPECT_EQ(batcher.Eye(), Vec3(0.f, 10.f, 0.f)) << "the tagged camera";
    tagged->SetEnabled(false);
    batcher.Prepare(engine.ActiveScene(), 100, 100, stats);
    EXPECT_EQ(batcher.Eye(), Vec3(5.f, 5.f, 5.f)) << "the tagged one is disabled";
    EXPECT_EQ(Camera::Main(), Camera::FirstMain(engine.scene().FindObjectsOfType<Camera>()));
}

// Instances kept between frames show every change a fresh batcher sees: a moved unit, a moved
// parent, a hidden renderer, an edited material, another mesh, a shadow switched off, a unit
// sinking into the hole, and frames where nothing changed.
TEST(SceneBatcherTest, KeptInstancesShowWhatAFreshFrameShows) {
    Engine engine;
    std::vector<GameObject*> units;
    GameObject* army = nullptr;
    auto shared = std::make_shared<Material>("lit", Vec4(1.f, 0.f, 0.f, 1.f));
    engine.LoadSceneNow(SceneDef{
        "batcher", [&](Scene& s) {
            s.CreateObject("Ground").AddComponent<MeshRenderer>(Tri(), std::make_shared<Material>("ground"));
            army = &s.CreateObject("Army");
            for (int i = 0; i < 6; ++i) {
                GameObject& u = s.CreateObject("Unit", &army->transform());
                u.transform().SetPosition({static_cast<float>(i), 0.f, 0.f});
                u.AddComponent<MeshRenderer>(Block(), shared);
                GameObject& p = s.CreateObject("Part", &u.transform());
                p.transform().SetLocalPosition({0.f, 1.f, 0.f});
                p.AddComponent<MeshRenderer>(Block(), std::make_shared<Material>("unlit"));
                units.push_back(&u);
            }
        }});
    SceneBatcher kept;
    MeshPtr other = Block();
    const std::vector<std::function<void()>> changes = {
        [] {},
        [&] {
            units[1]->transform().SetPosition({1.f, 0.f, 4.f});
        },
        [&] {
            army->transform().SetPosition({0.f, 0.f, 2.f});
        },
        [&] { units[2]->GetComponent<MeshRenderer>()->SetEnabled(false); },
        [&] { shared->SetColor(Vec4(0.f, 1.f, 0.f, 1.f)); },
        [&] { units[3]->GetComponent<MeshRenderer>()->OwnMaterial().SetFloat("_Gloss", 0.5f); },
        [&] { units[4]->GetComponent<MeshRenderer>()->SetMesh(other); },
        [&] { units[5]->GetComponent<MeshRenderer>()->SetCastShadow(false); },
        [&] {
            units[0]->transform().SetPosition({0.f, -1.f, 2.f});
        },
        [&] { units[2]->GetComponent<MeshRenderer>()->SetEnabled(true); },
        [] {},
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        engine.Frame(1.f / 60.f);
        RenderStats keptStats, freshStats;
        kept.Prepare(engine.ActiveScene(), 100, 100, keptStats);
        SceneBatcher fresh;
        fresh.Prepare(engine.ActiveScene(), 100, 100, freshStats);
        SCOPED_TRACE(testing::Message() << "change " << i);
        EXPECT_EQ(keptStats.Instances, freshStats.Instances);
        EXPECT_EQ(keptStats.Shadows, freshStats.Shadows);
        EXPECT_TRUE(ShownInstances(kept) == ShownInstances(fresh));
    }
}

}  // namespace

// Changes of the scene's shape are followed from the scene's record, not by building afresh,
// and show what a fresh batcher sees: units made, swallowed (deactivated) and brought back, moved
// to another parent, a parent and its child trading places, a unit destroyed in the frame its
// part left it, an object made and destroyed within one frame, a second camera put before the
// first, a unit turned into a panel (its parts then belong to the interface), a whole army
// hidden and shown. Only a record outrun (more changes in one frame than it keeps) builds afresh.
TEST(SceneBatcherTest, ShapeChangesAreFollowedAsAFreshBatcherSeesThem) {
    Engine engine;
    std::vector<GameObject*> units;
    GameObject* army = nullptr;
    GameObject* other = nullptr;
    GameObject* camera = nullptr;
    auto shared = std::make_shared<Material>("lit");
    auto unit = [&](Scene& s, Transform* parent, float x) -> GameObject& {
        GameObject& u = s.CreateObject("Unit", parent);
        u.transform().SetLocalPosition({x, 0.f, 0.f});
        u.AddComponent<MeshRenderer>(Block(), shared);
        GameObject& p = s.CreateObject("Part", &u.transform());
        p.transform().SetLocalPosition({0.f, 1.f, 0.f});
        p.AddComponent<MeshRenderer>(Tri(), std::make_shared<Material>("unlit"));
        return u;
    };
    engine.LoadSceneNow(SceneDef{"batcher", [&](Scene& s) {
                                     s.CreateObject("Ground").AddComponent<MeshRenderer>(
                                         Tri(), std::make_shared<Material>("ground"));
                                     army = &s.CreateObject("Army");
                                     for (int i = 0; i < 6; ++i)
                                         units.push_back(&unit(s, &army->transform(), static_cast<float>(i)));
                                     other = &s.CreateObject("Other");
                                     other->transform().SetPosition({0.f, 0.f, 10.f});
                                     camera = &s.CreateObject("Camera");
                                     camera->SetTag("MainCamera");
                                     camera->AddComponent<Camera>();
                                     camera->transform().SetPosition({0.f, 10.f, -10.f});
                                     s.CreateObject("Sun").AddComponent<DirectionalLight>();
                                 }});
    Scene& s = engine.scene();
    SceneBatcher kept;
    uint64_t rebuilds = 0;
    struct Change {
        const char* what;
        std::function<void()> make;
        bool outruns = false;
    };
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"a unit made", [&] { units.push_back(&unit(s, &army->transform(), 9.f)); }},
        {"a unit swallowed", [&] { units[0]->SetActive(false); }},
        {"one back, another swallowed",
         [&] {
             units[0]->SetActive(true);
             units[1]->SetActive(false);
         }},
        {"a unit moved to another parent",
         [&] { units[2]->transform().SetParent(&other->transform(), false); }},
        {"a parent and its child trade places",
         [&] {
             Transform& part = *units[3]->transform().GetChild(0);
             part.SetParent(nullptr);
             units[3]->transform().SetParent(&part);
         }},
        {"a unit destroyed as its part leaves it",
         [&] {
             units[4]->transform().GetChild(0)->SetParent(&army->transform());
             s.Destroy(*units[4]);
         }},
        {"made and destroyed in one frame", [&] { s.Destroy(unit(s, nullptr, 3.f)); }},
        {"a second camera made",
         [&] {
             GameObject& c = s.CreateObject("Camera2");
             c.SetTag("MainCamera");
             c.AddComponent<Camera>();
             c.transform().SetPosition({5.f, 5.f, 5.f});
         }},
        {"the first camera put after it", [&] { camera->transform().SetAsLastSibling(); }},
        {"a unit made a panel", [&] { units[5]->AddComponent<RectTransform>(); }},
        {"the army hidden", [&] { army->SetActive(false); }},
        {"the army shown", [&] { army->SetActive(true); }},
        {"more made than the record keeps",
         [&] {
             for (size_t i = 0; i < 2 * Scene::kShapeChangesKept; ++i)
                 s.CreateObject("Marker", &other->transform());
         },
         true},
        {"after it", [&] { units[0]->SetActive(false); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        engine.Frame(1.f / 60.f);
        RenderStats keptStats, freshStats;
        kept.Prepare(engine.ActiveScene(), 100, 100, keptStats);
        SceneBatcher fresh;
        fresh.Prepare(engine.ActiveScene(), 100, 100, freshStats);
        rebuilds += change.outruns || &change == &changes.front() ? 1 : 0;
        EXPECT_EQ(kept.Rebuilds(), rebuilds);
        EXPECT_EQ(kept.ObjectCount(), fresh.ObjectCount());
        EXPECT_EQ(keptStats.Instances, freshStats.Instances);
        EXPECT_TRUE(ShownInstances(kept) == ShownInstances(fresh));
        EXPECT_EQ(kept.Eye(), fresh.Eye());
        EXPECT_EQ(kept.WorldUi(), fresh.WorldUi());
    }
    EXPECT_EQ(kept.Eye(), Vec3(5.f, 5.f, 5.f)) << "the camera put first sets the view";
}
