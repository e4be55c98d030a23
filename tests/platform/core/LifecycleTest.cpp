/*
 * Drives real Engine objects through scene loads and hand-stepped frames, and checks what
 * components and scene lookups see. A test gives the engine a build list, loads entry 0 and then
 * calls Frame with a chosen delta, so time passes only as the test says. Recorder components
 * append their callbacks to the shared g_Calls, whose order is what the lifecycle tests compare.
 * Other tests look at object references, transforms, lookups by type, physics steps and stored
 * frame deltas.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"

using namespace sk;

namespace {
// Shared by the recorders of a test. SetUp empties it, which also drops anything logged while the
// previous test's engine was being torn down. Tests clear it between steps so that a comparison
// covers one step.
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

// Makes its copy from inside an update, in the second frame only, so the first frame can show that
// nothing has been recorded yet.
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
    // Two objects are needed here: with one, running create and enable object by object would look
    // the same as running them phase by phase.
    engine.SetBuildList({{"A", [](Scene& s) {
                              s.CreateObject("a").AddComponent<Recorder>("a");
                              s.CreateObject("b").AddComponent<Recorder>("b");
                          }}});
    engine.LoadSceneNow(0);
    // Creation and enabling belong to the load itself. The first-frame call waits for Frame, where
    // it comes ahead of the updates.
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
                              // The prefab holds a function that builds the object and returns it.
                              // Nothing is built until Instantiate is called, so loading the scene
                              // records no call for "c".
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
    // The late updates of frame 2 come after the spawn, yet "c.late" must be absent: a copy joins
    // the per-frame calls as a whole from the next frame.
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
                              // Switched off while the scene is still being built, before the load
                              // reaches its creation phase, so neither create nor enable may run
                              // for it.
                              child->SetActive(false);
                          }}});
    engine.LoadSceneNow(0);
    EXPECT_TRUE(g_Calls.empty()) << "an inactive object is created when first activated";
    child->SetActive(true);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"k.create", "k.enable"}));
    g_Calls.clear();
    // Switching off the parent leaves the child's own flag set but makes it inactive in the
    // hierarchy, and its components get the disable call just as if it had been switched off
    // itself.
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
    // The Ref can be tested after the object is gone, when the raw pointer obj must no longer be
    // used.
    Ref<GameObject> ref(obj);
    Destroy(*obj, 0.1f);
    // Five frames of 1/60 s come to about 0.083 s, short of the delay. The sixth reaches 0.1 s.
    for (int i = 0; i < 5; ++i) engine.Frame(1.f / 60);
    EXPECT_TRUE(ref);
    engine.Frame(1.f / 60);  // 0.1 s reached
    EXPECT_FALSE(ref);
    EXPECT_EQ(g_Calls.back(), "d.destroy");
}

TEST_F(LifecycleTest, SetParentKeepsWorldPose) {
    Engine engine;
    engine.SetBuildList({{"A", [](Scene&) {}}});
    // The scene is loaded empty and filled by hand afterwards, so the test can keep direct
    // references to what it creates.
    engine.LoadSceneNow(0);
    Scene& s = engine.scene();
    auto& parent = s.CreateObject("p");
    // A parent that is moved, scaled and turned makes each part of the conversion count: copying
    // the child's world values into its local ones would put it somewhere else.
    parent.transform().SetPosition({10, 0, 0});
    parent.transform().SetLocalScale({2, 2, 2});
    parent.transform().SetRotation(EulerDegrees(0, 90, 0));
    auto& child = s.CreateObject("c");
    child.transform().SetPosition({1, 2, 3});
    // The second argument asks for the world pose to be kept. Under a parent scaled by 2 the
    // child's local scale has to become 0.5 for its world scale to stay 1.
    child.transform().SetParent(&parent.transform(), true);
    Vec3 p = child.transform().Position();
    EXPECT_NEAR(p.x, 1, 1e-4);
    EXPECT_NEAR(p.y, 2, 1e-4);
    EXPECT_NEAR(p.z, 3, 1e-4);
    EXPECT_NEAR(child.transform().LossyScale().x, 1, 1e-5);
    // The direction is given and read back in world space, although the parent is turned by 90
    // degrees.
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
    // Components are added in the order b, a1, root, the reverse of the expected result, so an
    // answer in order of creation would fail.
    auto& rb = b.AddComponent<Recorder>("b");
    auto& ra1 = a1.AddComponent<Recorder>("a1");
    auto& rroot = root.AddComponent<Recorder>("root");
    auto all = root.GetComponentsInChildren<Recorder>();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], &rroot);
    EXPECT_EQ(all[1], &ra1);
    EXPECT_EQ(all[2], &rb);
    // The recorder sits on a1, below a, so this also checks that an inactive ancestor hides it.
    // Passing true brings it back into the result.
    a.SetActive(false);
    EXPECT_EQ(root.GetComponentsInChildren<Recorder>().size(), 2u);
    EXPECT_EQ(root.GetComponentsInChildren<Recorder>(true).size(), 3u);
    // The search upwards begins with the object itself, so a1's own recorder is nearer than the
    // one on root.
    EXPECT_EQ(a1.GetComponentInParent<Recorder>(), &ra1);
    EXPECT_EQ(s.FindObjectOfType<Recorder>(), &rroot);
    EXPECT_EQ(s.Find("a1"), nullptr) << "inactive objects are not found";
}

// The lookup by type keeps its answer while objects only go (it is asked every frame while
// units are swallowed by the dozen), and gives the full walk's answer after every change.
TEST_F(LifecycleTest, FindObjectOfTypeFollowsEveryChangeOfTheScene) {
    Engine engine;
    engine.SetBuildList({{"A", [](Scene&) {}}});
    engine.LoadSceneNow(0);
    Scene& s = engine.scene();
    // Created before holder, so the crowd's children come first in the walk and a recorder added
    // to one of them later must replace holder's as the answer.
    auto& crowd = s.CreateObject("crowd");
    std::vector<GameObject*> others;
    for (int i = 0; i < 5; ++i) others.push_back(&s.CreateObject("other", &crowd.transform()));
    auto& holder = s.CreateObject("holder");
    auto& second = s.CreateObject("second");
    Recorder* first = &holder.AddComponent<Recorder>("first");
    Recorder& later = second.AddComponent<Recorder>("second");
    // The full walk's answer: the first match among active objects, depth first.
    auto walk = [&]() -> Recorder* {
        // Asks the roots afresh on each call and keeps nothing between calls, which makes it a
        // fair yardstick for a lookup that remembers its answer.
        Recorder* found = nullptr;
        for (Transform* root : s.Roots())
            if (!found && root->gameObject().ActiveInHierarchy())
                found = root->gameObject().GetComponentInChildren<Recorder>();
        return found;
    };
    // The steps build on one another and must stay in this order. The answer begins as "first",
    // survives the loss of unrelated objects, moves to "second" while holder is off, returns,
    // becomes "early", goes back to "first" when the crowd is switched off, and moves on once
    // holder is destroyed.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"others destroyed", [&] { s.Destroy(*others[1]), s.Destroy(*others[3]); }},
        {"the found one deactivated", [&] { holder.SetActive(false); }},
        {"activated again", [&] { holder.SetActive(true); }},
        {"an earlier one added", [&] { others[0]->AddComponent<Recorder>("early"); }},
        {"its parent deactivated", [&] { crowd.SetActive(false); }},
        {"the found one destroyed", [&] { s.Destroy(holder), first = nullptr; }},
        {"a new root with one", [&] { s.CreateObject("new").AddComponent<Recorder>("new"); }},
        {"every one gone",
         [&] {
             // Loops over a copy of the roots, so a change to the scene's own list during the
             // destruction cannot upset the iteration.
             for (Transform* r : std::vector<Transform*>(s.Roots())) s.Destroy(r->gameObject());
         }},
        {"one made under a parent",
         [&] {
             auto& p = s.CreateObject("parent");
             s.CreateObject("child", &p.transform()).AddComponent<Recorder>("child");
         }},
    };
    // Asking once before any change gives the lookup an answer to remember, which the steps then
    // have to invalidate or keep correctly.
    EXPECT_EQ(s.FindObjectOfType<Recorder>(), first);
    for (const auto& [what, change] : steps) {
        change();
        engine.Frame(1.f / 60);  // destructions are done at the frame's end
        EXPECT_EQ(s.FindObjectOfType<Recorder>(), walk()) << what;
        // The first call after a change may have to search again. The second checks the answer
        // kept from it.
        EXPECT_EQ(s.FindObjectOfType<Recorder>(), walk()) << what << ", asked again";
    }
    // The last step must leave something to find, otherwise its comparisons would be satisfied by
    // two null pointers.
    EXPECT_NE(walk(), nullptr);
    (void)later;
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
    // The count covers both frames, the normal one and the stalled one. The time beyond the
    // maximum delta is dropped and not made up in later steps.
    EXPECT_LE(st->steps, 6);
    EXPECT_FLOAT_EQ(engine.DeltaTime(), engine.config().maximumDeltaTime);
}

TEST_F(LifecycleTest, EnginesMayEndInAnyOrder) {
    auto first = std::make_unique<Engine>();
    auto second = std::make_unique<Engine>();
    // The engine made last is the current one.
    EXPECT_EQ(&Engine::Current(), second.get());
    first.reset();  // the older one goes first: the newer stays current
    ASSERT_TRUE(Engine::HasCurrent());
    EXPECT_EQ(&Engine::Current(), second.get());
    // Loading a scene and running a frame shows that the newer engine still works after the older
    // one has ended, not merely that the pointer is unchanged.
    second->SetBuildList({{"A", [](Scene& s) { s.CreateObject("a").AddComponent<Recorder>("a"); }}});
    second->LoadSceneNow(0);
    second->Frame(1.f / 60);
    second.reset();
    // Once the current engine ends there is none, and the one that ended earlier must not come
    // back as current.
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
        // The part is destroyed through its parent alone, so its reference shows whether children
        // go along with their unit.
        parts.emplace_back(scene.CreateObject("part", &u.transform()));
    }
    ASSERT_EQ(scene.ObjectCount(), 120u);
    std::vector<bool> gone(60, false);
    size_t left = 60;
    for (int round = 0; round < 4; ++round) {
        // From the back in even rounds, from the front in odd ones: a fifth of them each time.
        for (int k = 0; k < 60; ++k) {
            const int i = round % 2 ? k : 59 - k;
            // Round 0 takes the indices divisible by 5, round 1 those with remainder 4, then 3,
            // then 2. That is twelve units a round without overlap, leaving the twelve with
            // remainder 1.
            if (gone[i] || (i + round) % 5) continue;
            Destroy(*units[i].Get());
            gone[i] = true;
            --left;
        }
        engine.Frame(1.f / 60);
        // Each unit left still has its part, so the counts after the rounds are 96, 72, 48 and 24.
        // The count drops only after Frame has carried out the destructions.
        ASSERT_EQ(scene.ObjectCount(), 2 * left) << "round " << round;
        for (int i = 0; i < 60; ++i) {
            EXPECT_EQ(units[i].Get() == nullptr, gone[i]) << "unit " << i;
            EXPECT_EQ(parts[i].Get() == nullptr, gone[i]) << "part " << i;
            if (!gone[i]) {
                // A reference that merely is not null could point to a neighbour after the gaps
                // close. The name proves it is still the same unit.
                EXPECT_EQ(units[i].Get()->Name(), "unit" + std::to_string(i));
            }
        }
    }
    EXPECT_EQ(left, 12u);
}

// Frame deltas are kept for components that pause: all of them while nothing is drawn; a drawn
// run keeps the latest kDrawnFramesKept at least and never more than twice that, however long it
// lasts.
TEST_F(LifecycleTest, FrameDeltasAreKeptBoundedWhileDrawn) {
    Engine engine;
    engine.SetBuildList({{"A", [](Scene&) {}}});
    engine.LoadSceneNow(0);
    engine.Frame(0.01f);
    EXPECT_FLOAT_EQ(engine.FrameDelta(engine.FrameCount()), 0.01f);
    // A delta of 0 stands for a frame that has no stored value, whether it has not run yet or has
    // been dropped.
    EXPECT_EQ(engine.FrameDelta(engine.FrameCount() + 1), 0.f) << "no frame yet";
    const uint64_t first = engine.FrameCount();
    {
        // The drawn run lasts as long as this object, so the closing brace ends it and the frames
        // after that count as not drawn.
        Screen::DrawnScope drawn;
        const uint64_t kept = Engine::kDrawnFramesKept;
        for (uint64_t i = 0; i < 5 * kept; ++i) {
            // The deltas go from 1 ms to 50 ms and start again, so neighbouring frames differ and
            // a lookup that is off by one would be noticed. They must stay below the engine's
            // maximum delta, or clamping would change them.
            engine.Frame(0.001f * static_cast<float>(i % 50 + 1));
            const uint64_t now = engine.FrameCount();
            ASSERT_EQ(engine.FrameDelta(now), 0.001f * static_cast<float>(i % 50 + 1));
            if (i >= kept) {
                // The frame now - kept + 1 is the oldest of the latest kept frames. It ran kept -
                // 1 passes ago, which is why its delta is computed from i - kept + 1.
                ASSERT_EQ(engine.FrameDelta(now - kept + 1),
                          0.001f * static_cast<float>((i - kept + 1) % 50 + 1))
                    << "the latest are kept, frame " << now;
                // While now is still smaller than 2 * kept, the unsigned subtraction wraps to a
                // huge number. No such frame has run, so 0 is the right answer there too.
                ASSERT_EQ(engine.FrameDelta(now - 2 * kept), 0.f) << "older ones go, frame " << now;
            }
        }
        EXPECT_EQ(engine.FrameDelta(first), 0.f) << "nor is the first frame's kept for ever";
    }
    // Two more frames after the drawn run check that frame numbers still lead to the right deltas
    // once older ones have been dropped.
    engine.Frame(0.03f);
    engine.Frame(0.04f);
    EXPECT_FLOAT_EQ(engine.FrameDelta(engine.FrameCount() - 1), 0.03f);
    EXPECT_FLOAT_EQ(engine.FrameDelta(engine.FrameCount()), 0.04f);
}
