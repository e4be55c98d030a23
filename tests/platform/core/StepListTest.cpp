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

namespace {
// Logs its update and late steps; pauses and resumes its update step on request, and in its own
// update may pause itself or resume another one.
struct Pausing : Component {
    std::string tag;
    bool pauseSelf = false;
    Pausing* resume = nullptr;
    bool* reachedOut = nullptr;  // whether `resume`'s place was reached when it was resumed
    explicit Pausing(std::string t) : tag(std::move(t)) {}
    void Pause() { PauseStep(kUpdateStep); }
    void Resume() { ResumeStep(kUpdateStep); }
    void OnUpdate() override {
        g_Calls.push_back(tag + ".update");
        if (pauseSelf) Pause();
        if (resume) {
            if (reachedOut) *reachedOut = gameObject().scene().StepReached(*resume, kUpdateStep);
            resume->Resume();
            resume = nullptr;
        }
    }
    void OnLateUpdate() override { g_Calls.push_back(tag + ".late"); }
};

std::vector<std::string> Updates() {
    std::vector<std::string> out;
    for (const std::string& c : g_Calls)
        if (c.ends_with(".update")) out.push_back(c);
    return out;
}
}  // namespace

// A paused step keeps its place: through other components' destruction (which closes the
// gaps in the lists), its own disabling and enabling, and its destruction while paused.
TEST_F(StepListTest, PausedStepsKeepTheirPlaceThroughCompactionDisableAndDestroy) {
    Engine engine;
    std::vector<Pausing*> p;
    std::vector<GameObject*> doomed;
    engine.LoadSceneNow(SceneDef{"S", [&](Scene& s) {
                                     for (const char* t : {"a", "b", "c", "d"}) {
                                         p.push_back(&s.CreateObject(t).AddComponent<Pausing>(t));
                                         // Room for gaps: enough to close them at the frame's end.
                                         for (int k = 0; k < 3; ++k) {
                                             doomed.push_back(&s.CreateObject("x"));
                                             doomed.back()->AddComponent<Busy>("x");
                                         }
                                     }
                                 }});
    engine.Frame(dt);
    Pausing &a = *p[0], &b = *p[1], &d = *p[3];
    b.Pause();
    d.Pause();
    for (GameObject* o : doomed) Destroy(*o);
    g_Calls.clear();
    engine.Frame(dt);
    std::vector<std::string> want = {"a.update"};
    want.insert(want.end(), 6, "x.update");  // a's and b's copies
    want.push_back("c.update");
    want.insert(want.end(), 6, "x.update");
    EXPECT_EQ(Updates(), want);
    g_Calls.clear();
    engine.Frame(dt);  // the copies are gone and the lists closed up
    EXPECT_EQ(g_Calls,
              (std::vector<std::string>{"a.update", "c.update", "a.late", "b.late", "c.late", "d.late"}))
        << "only the update step is paused";

    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> updates;
    };
    const std::vector<Case> cases = {
        {"resumed after compaction: back in its place",
         [&] { b.Resume(); },
         {"a.update", "b.update", "c.update"}},
        {"paused, then disabled", [&] { b.Pause(), b.SetEnabled(false); }, {"a.update", "c.update"}},
        {"enabled again: still paused", [&] { b.SetEnabled(true); }, {"a.update", "c.update"}},
        {"object off and on: still paused",
         [&] { b.gameObject().SetActive(false), b.gameObject().SetActive(true); },
         {"a.update", "c.update"}},
        {"resumed while disabled: not called",
         [&] { b.SetEnabled(false), b.Resume(); },
         {"a.update", "c.update"}},
        {"enabled", [&] { b.SetEnabled(true); }, {"a.update", "b.update", "c.update"}},
        {"a destroyed while paused", [&] { a.Pause(), Destroy(a.gameObject()); }, {"b.update", "c.update"}},
        {"d resumed after all that", [&] { d.Resume(); }, {"b.update", "c.update", "d.update"}},
    };
    for (const Case& k : cases) {
        k.change();
        engine.Frame(dt);  // a destruction takes effect at the end of this one
        g_Calls.clear();
        engine.Frame(dt);
        EXPECT_EQ(Updates(), k.updates) << k.what;
    }
}

// Pausing and resuming from inside the update step: a component that pauses itself has had
// this frame's call; one resumed by a component before its place runs in this frame, by one
// after it in the next. StepReached tells the two apart.
TEST_F(StepListTest, PauseAndResumeDuringTheStepTakeEffectAtOnce) {
    Engine engine;
    Pausing *first = nullptr, *target = nullptr, *last = nullptr;
    engine.LoadSceneNow(SceneDef{"S", [&](Scene& s) {
                                     first = &s.CreateObject("first").AddComponent<Pausing>("first");
                                     target = &s.CreateObject("target").AddComponent<Pausing>("target");
                                     last = &s.CreateObject("last").AddComponent<Pausing>("last");
                                 }});
    engine.Frame(dt);
    target->pauseSelf = true;
    g_Calls.clear();
    engine.Frame(dt);
    EXPECT_EQ(Updates(), (std::vector<std::string>{"first.update", "target.update", "last.update"}));
    EXPECT_TRUE(target->IsStepPaused(Component::kUpdateStep));
    EXPECT_TRUE(engine.scene().StepReached(*target, Component::kUpdateStep)) << "after the step";
    target->pauseSelf = false;
    g_Calls.clear();
    engine.Frame(dt);
    EXPECT_EQ(Updates(), (std::vector<std::string>{"first.update", "last.update"}));

    bool reached = true;
    first->resume = target;
    first->reachedOut = &reached;
    g_Calls.clear();
    engine.Frame(dt);
    EXPECT_EQ(Updates(), (std::vector<std::string>{"first.update", "target.update", "last.update"}));
    EXPECT_FALSE(reached) << "resumed before its place";

    target->Pause();
    last->resume = target;
    last->reachedOut = &reached;
    g_Calls.clear();
    engine.Frame(dt);
    EXPECT_EQ(Updates(), (std::vector<std::string>{"first.update", "last.update"}));
    EXPECT_TRUE(reached) << "resumed after its place";
    g_Calls.clear();
    engine.Frame(dt);
    EXPECT_EQ(Updates(), (std::vector<std::string>{"first.update", "target.update", "last.update"}));
}
