#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"

using namespace sk;

namespace {
std::vector<std::string> g_Calls;

struct Recorder : Component {
    std::string tag;
    explicit Recorder(std::string t) : tag(std::move(t)) {}
    void OnCreate() override { g_Calls.push_back(tag + ".create"); }
    void OnEnable() override { g_Calls.push_back(tag + ".enable"); }
    void OnDisable() override { g_Calls.push_back(tag + ".disable"); }
    void OnFirstFrame() override { g_Calls.push_back(tag + ".first"); }
    void OnUpdate() override { g_Calls.push_back(tag + ".update"); }
    void OnLateUpdate() override { g_Calls.push_back(tag + ".late"); }
    void OnDestroy() override { g_Calls.push_back(tag + ".destroy"); }
};

struct Spawner : Component {
    Prefab prefab;
    void OnUpdate() override {
        if (Time::FrameCount() == 2) Instantiate(prefab);
    }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Calls.clear();
        Log::SetEcho(false);
    }
};
}  // namespace

#include "platform/core/Time.h"

TEST_F(LifecycleTest, SceneLoadRunsEveryCreationBeforeAnyEnableAndFirstFrame) {
    Engine engine;
    engine.SetBuildList({{"A", [](Scene& s) {
                              s.CreateObject("a").AddComponent<Recorder>("a");
                              s.CreateObject("b").AddComponent<Recorder>("b");
                          }}});
    engine.LoadSceneNow(0);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a.create", "b.create", "a.enable", "b.enable"}));
    g_Calls.clear();
    engine.Frame(1.f / 60);
    EXPECT_EQ(g_Calls,
              (std::vector<std::string>{"a.first", "b.first", "a.update", "b.update", "a.late", "b.late"}));
}

TEST_F(LifecycleTest, CopyMadeDuringPlayIsCreatedAtOnceAndStartsNextFrame) {
    Engine engine;
    engine.SetBuildList({{"A", [](Scene& s) {
                              auto& sp = s.CreateObject("spawner").AddComponent<Spawner>();
                              sp.prefab = Prefab("copy", [](Scene& sc, Transform* parent) -> GameObject& {
                                  auto& o = sc.CreateObject("copy", parent);
                                  o.AddComponent<Recorder>("c");
                                  return o;
                              });
                          }}});
    engine.LoadSceneNow(0);
    engine.Frame(1.f / 60);
    EXPECT_TRUE(g_Calls.empty());
    engine.Frame(1.f / 60);  // frame 2 spawns during the per-frame steps
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"c.create", "c.enable"}));
    g_Calls.clear();
    engine.Frame(1.f / 60);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"c.first", "c.update", "c.late"}));
}

TEST_F(LifecycleTest, ActivationDrivesEnableAndDisableAndDefersCreation) {
    Engine engine;
    GameObject* child = nullptr;
    engine.SetBuildList({{"A", [&](Scene& s) {
                              auto& root = s.CreateObject("root");
                              child = &s.CreateObject("child", &root.transform());
                              child->AddComponent<Recorder>("k");
                              child->SetActive(false);
                          }}});
    engine.LoadSceneNow(0);
    EXPECT_TRUE(g_Calls.empty()) << "an inactive object is created when first activated";
    child->SetActive(true);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"k.create", "k.enable"}));
    g_Calls.clear();
    child->transform().Parent()->gameObject().SetActive(false);
    EXPECT_FALSE(child->ActiveInHierarchy());
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"k.disable"}));
}

TEST_F(LifecycleTest, DestroyAfterDelayHappensAtEndOfDueFrameAndExpiresRefs) {
    Engine engine;
    GameObject* obj = nullptr;
    engine.SetBuildList({{"A", [&](Scene& s) {
                              obj = &s.CreateObject("doomed");
                              obj->AddComponent<Recorder>("d");
                          }}});
    engine.LoadSceneNow(0);
    Ref<GameObject> ref(obj);
    Destroy(*obj, 0.1f);
    for (int i = 0; i < 5; ++i) engine.Frame(1.f / 60);
    EXPECT_TRUE(ref);
    engine.Frame(1.f / 60);  // 0.1 s reached
    EXPECT_FALSE(ref);
    EXPECT_EQ(g_Calls.back(), "d.destroy");
}

TEST_F(LifecycleTest, SetParentKeepsWorldPose) {
    Engine engine;
    engine.SetBuildList({{"A", [](Scene&) {}}});
    engine.LoadSceneNow(0);
    Scene& s = engine.scene();
    auto& parent = s.CreateObject("p");
    parent.transform().SetPosition({10, 0, 0});
    parent.transform().SetLocalScale({2, 2, 2});
    parent.transform().SetRotation(EulerDegrees(0, 90, 0));
    auto& child = s.CreateObject("c");
    child.transform().SetPosition({1, 2, 3});
    child.transform().SetParent(&parent.transform(), true);
    Vec3 p = child.transform().Position();
    EXPECT_NEAR(p.x, 1, 1e-4);
    EXPECT_NEAR(p.y, 2, 1e-4);
    EXPECT_NEAR(p.z, 3, 1e-4);
    EXPECT_NEAR(child.transform().LossyScale().x, 1, 1e-5);
    child.transform().SetForward({1, 0, 0});
    EXPECT_NEAR(child.transform().Forward().x, 1, 1e-5);
    EXPECT_EQ(parent.transform().Find("c"), &child.transform());
}

TEST_F(LifecycleTest, FindsComponentsInChildrenInHierarchyOrderAndParentsNearestFirst) {
    Engine engine;
    engine.SetBuildList({{"A", [](Scene&) {}}});
    engine.LoadSceneNow(0);
    Scene& s = engine.scene();
    auto& root = s.CreateObject("root");
    auto& a = s.CreateObject("a", &root.transform());
    auto& a1 = s.CreateObject("a1", &a.transform());
    auto& b = s.CreateObject("b", &root.transform());
    auto& rb = b.AddComponent<Recorder>("b");
    auto& ra1 = a1.AddComponent<Recorder>("a1");
    auto& rroot = root.AddComponent<Recorder>("root");
    auto all = root.GetComponentsInChildren<Recorder>();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], &rroot);
    EXPECT_EQ(all[1], &ra1);
    EXPECT_EQ(all[2], &rb);
    a.SetActive(false);
    EXPECT_EQ(root.GetComponentsInChildren<Recorder>().size(), 2u);
    EXPECT_EQ(root.GetComponentsInChildren<Recorder>(true).size(), 3u);
    EXPECT_EQ(a1.GetComponentInParent<Recorder>(), &ra1);
    EXPECT_EQ(s.FindObjectOfType<Recorder>(), &rroot);
    EXPECT_EQ(s.Find("a1"), nullptr) << "inactive objects are not found";
}

TEST_F(LifecycleTest, StallIsClampedSoPhysicsDoesNotBurst) {
    struct Stepper : Component {
        int steps = 0;
        void OnPhysicsStep() override { ++steps; }
    };
    Engine engine;
    Stepper* st = nullptr;
    engine.SetBuildList({{"A", [&](Scene& s) { st = &s.CreateObject("s").AddComponent<Stepper>(); }}});
    engine.LoadSceneNow(0);
    engine.Frame(1.f / 60);
    engine.Frame(5.0f);  // a five-second stall
    EXPECT_LE(st->steps, 6);
    EXPECT_FLOAT_EQ(engine.DeltaTime(), engine.config().maximumDeltaTime);
}

TEST_F(LifecycleTest, EnginesMayEndInAnyOrder) {
    auto first = std::make_unique<Engine>();
    auto second = std::make_unique<Engine>();
    EXPECT_EQ(&Engine::Current(), second.get());
    first.reset();  // the older one goes first: the newer stays current
    ASSERT_TRUE(Engine::HasCurrent());
    EXPECT_EQ(&Engine::Current(), second.get());
    second->SetBuildList({{"A", [](Scene& s) { s.CreateObject("a").AddComponent<Recorder>("a"); }}});
    second->LoadSceneNow(0);
    second->Frame(1.f / 60);
    second.reset();
    EXPECT_FALSE(Engine::HasCurrent());
}

// A crowd destroyed a few at a time, in and out of creation order, with children: every destroyed
// object and its children are gone (their references expire) while every other object stays, as
// the scene closes up the gaps they leave.
TEST_F(LifecycleTest, DestroyingACrowdPieceByPieceKeepsEveryOtherObject) {
    Engine engine;
    engine.SetBuildList({{"A", [](Scene&) {}}});
    engine.LoadSceneNow(0);
    Scene& scene = engine.scene();
    std::vector<Ref<GameObject>> units, parts;
    for (int i = 0; i < 60; ++i) {
        GameObject& u = scene.CreateObject("unit" + std::to_string(i));
        units.emplace_back(u);
        parts.emplace_back(scene.CreateObject("part", &u.transform()));
    }
    ASSERT_EQ(scene.ObjectCount(), 120u);
    std::vector<bool> gone(60, false);
    size_t left = 60;
    for (int round = 0; round < 4; ++round) {
        // From the back in even rounds, from the front in odd ones: a fifth of them each time.
        for (int k = 0; k < 60; ++k) {
            const int i = round % 2 ? k : 59 - k;
            if (gone[i] || (i + round) % 5) continue;
            Destroy(*units[i].Get());
            gone[i] = true;
            --left;
        }
        engine.Frame(1.f / 60);
        ASSERT_EQ(scene.ObjectCount(), 2 * left) << "round " << round;
        for (int i = 0; i < 60; ++i) {
            EXPECT_EQ(units[i].Get() == nullptr, gone[i]) << "unit " << i;
            EXPECT_EQ(parts[i].Get() == nullptr, gone[i]) << "part " << i;
            if (!gone[i]) {
                EXPECT_EQ(units[i].Get()->Name(), "unit" + std::to_string(i));
            }
        }
    }
    EXPECT_EQ(left, 12u);
}

// Frame deltas are kept for components that pause while nothing is drawn; a drawn run keeps none,
// however long it lasts, and keeps them again once drawing stops.
TEST_F(LifecycleTest, FrameDeltasAreKeptOnlyWhileNothingIsDrawn) {
    Engine engine;
    engine.SetBuildList({{"A", [](Scene&) {}}});
    engine.LoadSceneNow(0);
    engine.Frame(0.01f);
    EXPECT_FLOAT_EQ(engine.FrameDelta(engine.FrameCount()), 0.01f);
    {
        Screen::DrawnScope drawn;
        for (int i = 0; i < 3; ++i) engine.Frame(0.02f);
        EXPECT_EQ(engine.FrameDelta(engine.FrameCount()), 0.f);
        EXPECT_EQ(engine.FrameDelta(engine.FrameCount() - 3), 0.f) << "nothing from before drawing either";
    }
    engine.Frame(0.03f);
    engine.Frame(0.04f);
    EXPECT_FLOAT_EQ(engine.FrameDelta(engine.FrameCount() - 1), 0.03f);
    EXPECT_FLOAT_EQ(engine.FrameDelta(engine.FrameCount()), 0.04f);
}
