// The scene calls each per-frame hook only on components that have it, and caches whether an
// object is active in the hierarchy: neither may change what runs, or in which order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

using namespace sk;

namespace {
std::vector<std::string> g_Calls;

// Steps in every moment.
struct Busy : Component {
    std::string tag;
    explicit Busy(std::string t) : tag(std::move(t)) {}
    void OnPhysicsStep() override { g_Calls.push_back(tag + ".physics"); }
    void OnFirstFrame() override { g_Calls.push_back(tag + ".first"); }
    void OnUpdate() override { g_Calls.push_back(tag + ".update"); }
    void OnLateUpdate() override { g_Calls.push_back(tag + ".late"); }
};

// Only a late step: its other moments must not be called, and it keeps its place.
struct LateOnly : Component {
    std::string tag;
    explicit LateOnly(std::string t) : tag(std::move(t)) {}
    void OnLateUpdate() override { g_Calls.push_back(tag + ".late"); }
};

// No step at all.
struct Quiet : Component {};

// Makes a Busy copy in its update of frame `at`, and destroys `victim` then.
struct Maker : Component {
    uint64_t at = 0;
    GameObject* victim = nullptr;
    void OnUpdate() override {
        if (gameObject().scene().engine().FrameCount() != at) return;
        g_Calls.push_back("maker.update");
        gameObject().scene().CreateObject("made").AddComponent<Busy>("made");
        if (victim) Destroy(*victim);
    }
};

class StepListTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Calls.clear();
        Log::SetEcho(false);
    }
    const float dt = 0.02f;  // one physics step a frame
};

}  // namespace

TEST_F(StepListTest, HooksRunInCreationOrderOnlyWhereOverridden) {
    Engine engine;
    GameObject* b = nullptr;
    engine.LoadSceneNow(SceneDef{"S", [&](Scene& s) {
                                     s.CreateObject("a").AddComponent<Busy>("a");
                                     s.CreateObject("q").AddComponent<Quiet>();
                                     b = &s.CreateObject("b");
                                     b->AddComponent<LateOnly>("b");
                                     s.CreateObject("c").AddComponent<Busy>("c");
                                 }});
    engine.Frame(dt);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a.first", "c.first", "a.update", "c.update", "a.late",
                                                 "b.late", "c.late"}));
    // A component that left a list after its empty hook ran keeps its place in the others,
    // through deactivation and back.
    g_Calls.clear();
    b->SetActive(false);
    engine.Frame(dt);
    b->SetActive(true);
    g_Calls.clear();
    engine.Frame(dt);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a.physics", "c.physics", "a.update", "c.update", "a.late",
                                                 "b.late", "c.late"}));
}

TEST_F(StepListTest, CopiesMadeAndObjectsDestroyedDuringAFrameKeepTheOrder) {
    Engine engine;
    engine.LoadSceneNow(SceneDef{"S", [&](Scene& s) {
                                     s.CreateObject("a").AddComponent<Busy>("a");
                                     GameObject& v = s.CreateObject("v");
                                     v.AddComponent<Busy>("v");
                                     auto& m = s.CreateObject("m").AddComponent<Maker>();
                                     m.at = 2;
                                     m.victim = &v;
                                     s.CreateObject("z").AddComponent<Busy>("z");
                                 }});
    engine.Frame(dt);
    g_Calls.clear();
    engine.Frame(dt);  // the copy is made and the victim destroyed at the end of this frame
    EXPECT_EQ(g_Calls,
              (std::vector<std::string>{"a.physics", "v.physics", "z.physics", "a.update", "v.update",
                                        "maker.update", "z.update", "a.late", "v.late", "z.late"}));
    g_Calls.clear();
    engine.Frame(dt);
    EXPECT_EQ(g_Calls,
              (std::vector<std::string>{"a.physics", "z.physics", "made.first", "a.update", "z.update",
                                        "made.update", "a.late", "z.late", "made.late"}));
}

TEST_F(StepListTest, ActiveInHierarchyFollowsEveryChangeAbove) {
    Engine engine;
    GameObject *root = nullptr, *mid = nullptr, *leaf = nullptr, *other = nullptr;
    engine.LoadSceneNow(SceneDef{"S", [&](Scene& s) {
                                     root = &s.CreateObject("root");
                                     mid = &s.CreateObject("mid", &root->transform());
                                     leaf = &s.CreateObject("leaf", &mid->transform());
                                     other = &s.CreateObject("other");
                                 }});
    struct Case {
        const char* what;
        std::function<void()> change;
        bool mid, leaf;
    };
    const std::vector<Case> cases = {
        {"root off", [&] { root->SetActive(false); }, false, false},
        {"leaf off under an inactive root", [&] { leaf->SetActive(false); }, false, false},
        {"root on: leaf stays off by its own flag", [&] { root->SetActive(true); }, true, false},
        {"leaf on", [&] { leaf->SetActive(true); }, true, true},
        {"other off, mid moved under it",
         [&] {
             other->SetActive(false);
             mid->transform().SetParent(&other->transform());
         },
         false, false},
        {"a child made under an inactive parent",
         [&] { leaf = &engine.scene().CreateObject("new", &mid->transform()); }, false, false},
        {"mid back to a root", [&] { mid->transform().SetParent(nullptr); }, true, true},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(mid->ActiveInHierarchy(), c.mid) << c.what;
        EXPECT_EQ(leaf->ActiveInHierarchy(), c.leaf) << c.what;
    }
}
