#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"

using namespace sk;

namespace {

// A soldier-like controller: Idle (loop) <-> Run by Speed, any state -> Attack on a trigger,
// Attack back to Idle at its end, Win only reachable from Attack.
AnimatorControllerPtr SoldierController() {
    auto c = std::make_shared<AnimatorController>();
    c->AddFloat("Speed").AddBool("IsFalling").AddTrigger("Attack").AddTrigger("Win");
    c->AddState("Idle", 1.f, true).AddState("Run", 0.5f, true).AddState("Attack", 0.5f, false);
    c->AddState("Win", 1.f, false).AddState("Falling", 1.f, true);
    c->DefaultState = "Idle";
    c->AddTransition({"Idle", "Run", {{"Speed", ConditionMode::Greater, 0.1f}}});
    c->AddTransition({"Run", "Idle", {{"Speed", ConditionMode::Less, 0.1f}}});
    c->AddTransition({"", "Falling", {{"IsFalling", ConditionMode::If}}});
    c->AddTransition({"Falling", "Idle", {{"IsFalling", ConditionMode::IfNot}}});
    c->AddTriggerTransition("", "Attack", "Attack");
    c->AddExitTransition("Attack", "Idle");
    c->AddTriggerTransition("Attack", "Win", "Win");
    return c;
}

struct Scene1 {
    Engine engine;
    Animator* anim = nullptr;
    Scene1(AnimatorControllerPtr c = SoldierController()) {
        Log::SetEcho(false);
        Log::ClearLines();
        engine.SetBuildList(
            {{"A", [&](Scene& s) { anim = &s.CreateObject("unit").AddComponent<Animator>(c); }}});
        engine.LoadSceneNow(0);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.f / 60);
    }
};

}  // namespace

TEST(Animator, StartsInDefaultStateAndFollowsParameterTransitions) {
    Scene1 s;
    Animator& a = *s.anim;
    EXPECT_EQ(a.CurrentStateName(), "Idle");
    s.Frames(1);
    EXPECT_EQ(a.CurrentStateName(), "Idle");
    a.SetFloat("Speed", 1.f);
    s.Frames(1);
    EXPECT_EQ(a.CurrentStateName(), "Run");
    EXPECT_FLOAT_EQ(a.CurrentStateTime(), 0.f) << "a new state starts at its beginning";
    a.SetFloat("Speed", 0.f);
    s.Frames(1);
    EXPECT_EQ(a.CurrentStateName(), "Idle");
    a.SetBool("IsFalling", true);
    s.Frames(2);
    EXPECT_EQ(a.CurrentStateName(), "Falling") << "any-state transition does not re-enter itself";
    EXPECT_GT(a.CurrentStateTime(), 0.f);
    a.SetBool("IsFalling", false);
    s.Frames(1);
    EXPECT_EQ(a.CurrentStateName(), "Idle");
}

TEST(Animator, TriggersAreConsumedByTheTransitionThatUsesThemAndOthersWait) {
    Scene1 s;
    Animator& a = *s.anim;
    a.SetTrigger("Win");  // no transition from Idle uses it: it stays set
    a.SetTrigger("Attack");
    s.Frames(1);
    EXPECT_EQ(a.CurrentStateName(), "Attack");
    EXPECT_FALSE(a.IsTriggerSet("Attack")) << "consumed";
    s.Frames(1);
    EXPECT_EQ(a.CurrentStateName(), "Win") << "the waiting trigger fires once a state uses it";
    EXPECT_FALSE(a.IsTriggerSet("Win"));

    // A reset trigger does nothing; an exit-time transition leaves a finished clip.
    Scene1 t;
    t.anim->SetTrigger("Attack");
    t.Frames(1);
    t.anim->SetTrigger("Win");
    t.anim->ResetTrigger("Win");
    t.Frames(20);  // 1/3 s: still inside the 0.5 s clip
    EXPECT_EQ(t.anim->CurrentStateName(), "Attack");
    t.Frames(11);
    EXPECT_EQ(t.anim->CurrentStateName(), "Idle");
}

TEST(Animator, EventsFireOncePerCrossingAndEachLoop) {
    auto c = std::make_shared<AnimatorController>();
    c->AddState("Shoot", 1.f, true).AddState("Once", 1.f, false);
    c->AddEvent("Shoot", 0.f, "start").AddEvent("Shoot", 0.25f, "fire").AddEvent("Once", 0.5f, "hit");
    Scene1 s(c);
    Animator& a = *s.anim;
    std::vector<std::string> got;
    a.AddEventListener([&](const std::string& e) { got.push_back(e); });

    for (int i = 0; i < 25; ++i) a.Advance(0.1f);  // 2.5 s of a 1 s loop
    EXPECT_EQ(std::count(got.begin(), got.end(), "fire"), 3);
    EXPECT_EQ(std::count(got.begin(), got.end(), "start"), 3);
    got.clear();
    a.Advance(3.f);  // one long step crosses three loops
    EXPECT_EQ(std::count(got.begin(), got.end(), "fire"), 3);

    got.clear();
    a.Play("Once");
    a.Advance(0.5f);
    EXPECT_TRUE(got.empty()) << "[from, to): the event at 0.5 is reached, not crossed";
    a.Advance(0.01f);
    a.Advance(5.f);  // past the end of a clip that does not loop
    EXPECT_EQ(got, std::vector<std::string>{"hit"});
    a.Play("Once");  // replaying fires it again
    a.Advance(1.f);
    EXPECT_EQ(got.size(), 2u);
}

TEST(Animator, DirectPlayUnknownNamesAndPose) {
    auto c = SoldierController();
    std::vector<std::pair<std::string, float>> poses;
    c->Pose = [&](GameObject& root, const std::string& state, float time) {
        EXPECT_EQ(root.Name(), "unit");
        poses.emplace_back(state, time);
    };
    Scene1 s(c);
    Animator& a = *s.anim;
    s.Frames(1);
    EXPECT_TRUE(poses.empty()) << "nothing draws the scene: no poses";
    Screen::DrawnScope drawn;
    s.Frames(1);
    ASSERT_FALSE(poses.empty());
    EXPECT_EQ(poses.back().first, "Idle");

    a.Play("Falling");
    EXPECT_EQ(a.CurrentStateName(), "Falling");
    EXPECT_EQ(poses.back(), (std::pair<std::string, float>{"Falling", 0.f})) << "posed at once";
    a.Play("NoSuchState");
    EXPECT_EQ(a.CurrentStateName(), "Falling");

    // Unknown or mistyped parameters do nothing and are logged once each.
    EXPECT_FALSE(a.HasParameter("Jump"));
    EXPECT_TRUE(a.HasParameter("Speed"));
    a.SetTrigger("Jump");
    a.SetTrigger("Jump");
    a.SetFloat("IsFalling", 2.f);
    a.SetFloat("IsFalling", 2.f);
    EXPECT_FALSE(a.GetBool("IsFalling"));
    EXPECT_EQ(a.GetFloat("Jump"), 0.f);
    const auto& lines = Log::Lines();
    const auto count = [&](const char* what) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    EXPECT_EQ(count("trigger parameter \"Jump\""), 1);
    EXPECT_EQ(count("float parameter \"IsFalling\""), 1);
    EXPECT_EQ(count("float parameter \"Jump\""), 1);
    EXPECT_EQ(count("NoSuchState"), 1);

    // Looping clip time wraps for the pose while the state time keeps counting.
    a.Play("Idle");
    a.Advance(2.5f);
    EXPECT_NEAR(a.CurrentStateTime(), 2.5f, 1e-5f);
    EXPECT_NEAR(a.CurrentStateNormalizedTime(), 2.5f, 1e-5f);
    EXPECT_NEAR(a.CurrentClipTime(), 0.5f, 1e-5f);
    EXPECT_NEAR(poses.back().second, 0.5f, 1e-5f);
}

TEST(Animator, NoControllerIsHarmless) {
    Engine engine;
    Log::SetEcho(false);
    Animator* a = nullptr;
    engine.SetBuildList({{"A", [&](Scene& s) { a = &s.CreateObject("o").AddComponent<Animator>(); }}});
    engine.LoadSceneNow(0);
    engine.Frame(1.f / 60);
    a->SetTrigger("x");
    a->Play("y");
    EXPECT_EQ(a->CurrentStateName(), "");
    EXPECT_FALSE(a->HasParameter("x"));
}

TEST(Animator, ReactivatedObjectStartsOverUnlessKeepingState) {
    for (bool keep : {false, true}) {
        Scene1 s;
        Animator& a = *s.anim;
        a.KeepStateOnDisable = keep;
        a.SetFloat("Speed", 3.f);
        a.SetBool("IsFalling", true);
        a.Play("Falling");
        s.Frames(1);
        a.gameObject().SetActive(false);
        s.Frames(5);
        EXPECT_EQ(a.CurrentStateName(), "Falling") << "inactive: frozen";
        a.gameObject().SetActive(true);
        EXPECT_EQ(a.CurrentStateName(), keep ? "Falling" : "Idle");
        EXPECT_EQ(a.GetFloat("Speed"), keep ? 3.f : 0.f);
    }
}

// Names are looked up once per controller and a settled animator skips its transitions until
// something changes: a transition added later, and a parameter set after many quiet frames, are
// still taken.
TEST(Animator, SettledAnimatorStillSeesNewTransitionsAndParameters) {
    auto c = SoldierController();
    Scene1 s(c);
    Animator& a = *s.anim;
    s.Frames(30);
    c->AddTransition({"Idle", "Win", {{"Speed", ConditionMode::Less, 0.5f}}});
    s.Frames(1);
    EXPECT_EQ(a.CurrentStateName(), "Win");
    s.Frames(30);
    a.SetTrigger("Attack");
    s.Frames(1);
    EXPECT_EQ(a.CurrentStateName(), "Attack");
    s.Frames(40);  // the clip ends: the exit-time transition back to Idle, with no parameter set
    EXPECT_EQ(a.CurrentStateName(), "Win") << "Idle goes on to Win at once (Speed < 0.5)";
}

namespace {
// Runs a queued action in its update: a change to an animator from before or after its place.
struct Poke : Component {
    std::function<void()> fn;
    void OnUpdate() override {
        if (auto f = std::exchange(fn, nullptr)) f();
    }
};
}  // namespace

// An idle animator pauses its update step; whatever wakes or reads it must see the state time
// and events of one advanced every frame. Here `ref` (disabled, advanced by hand with the same
// deltas) is the one that never pauses, and `a` is changed from components before and after its
// place in the step, as the game's components do.
TEST(Animator, PausedAnimatorMatchesOneAdvancedEveryFrame) {
    auto c = std::make_shared<AnimatorController>();
    c->AddFloat("Speed");
    c->AddState("Idle", 0.37f, true, 1.3f).AddState("Run", 0.5f, true);
    c->AddEvent("Idle", 0.05f, "tick").AddEvent("Run", 0.2f, "step");
    c->AddTransition({"Idle", "Run", {{"Speed", ConditionMode::Greater, 0.1f}}});
    c->AddTransition({"Run", "Idle", {{"Speed", ConditionMode::Less, 0.1f}}});
    Engine engine;
    Log::SetEcho(false);
    Poke *before = nullptr, *after = nullptr;
    Animator *a = nullptr, *ref = nullptr;
    engine.LoadSceneNow(SceneDef{"S", [&](Scene& s) {
                                     before = &s.CreateObject("before").AddComponent<Poke>();
                                     a = &s.CreateObject("a").AddComponent<Animator>(c);
                                     ref = &s.CreateObject("ref").AddComponent<Animator>(c);
                                     after = &s.CreateObject("after").AddComponent<Poke>();
                                 }});
    ref->SetEnabled(false);
    std::vector<std::pair<uint64_t, std::string>> heardA, heardRef;
    int tokenA = 0, tokenRef = 0;
    auto listen = [&](Animator& x, auto& heard) {
        return x.AddEventListener([&](const std::string& e) { heard.emplace_back(engine.FrameCount(), e); });
    };
    // Changes by frame, made to `a` by the component before or after it and to `ref` before
    // or after its own advance.
    using Change = std::function<void(Animator&, bool isRef)>;
    auto hear = [&](Animator& x, bool r) { (r ? tokenRef : tokenA) = listen(x, r ? heardRef : heardA); };
    auto deaf = [&](Animator& x, bool r) { x.RemoveEventListener(r ? tokenRef : tokenA); };
    const std::map<int, Change> early = {
        {60, hear},
        {190, deaf},
        {230, [&](Animator& x, bool) { x.SetSpeed(0.7f); }},
        {330, [&](Animator& x, bool) { x.SetFloat("Speed", 0.f); }},
    };
    const std::map<int, Change> late = {
        {100, deaf},
        {150, hear},
        {260, [&](Animator& x, bool) { x.SetFloat("Speed", 1.f); }},
    };
    const float deltas[] = {1.f / 60, 1.f / 30, 0.0123f, 0.25f /* a stall, cut to 0.1 */, 0.004f, 1.f / 144};
    int pausedFrames = 0;
    for (int f = 1; f <= 400; ++f) {
        if (early.count(f)) before->fn = [&, f] { early.at(f)(*a, false); };
        if (late.count(f)) after->fn = [&, f] { late.at(f)(*a, false); };
        engine.Frame(deltas[f % 6] * (1.f + 0.01f * static_cast<float>(f % 7)));
        if (early.count(f)) early.at(f)(*ref, true);
        ref->Advance(engine.DeltaTime());
        if (late.count(f)) late.at(f)(*ref, true);
        pausedFrames += a->IsStepPaused(Component::kUpdateStep) ? 1 : 0;
        ASSERT_EQ(a->CurrentStateName(), ref->CurrentStateName()) << "frame " << f;
        // Read now and then only, so that catching up spans many frames.
        if (f % 45 == 0 || early.count(f) || late.count(f)) {
            ASSERT_EQ(a->CurrentStateTime(), ref->CurrentStateTime()) << "frame " << f;
        }
    }
    EXPECT_GT(pausedFrames, 250) << "idle whenever no listener hears its state's events";
    EXPECT_FALSE(heardRef.empty());
    EXPECT_EQ(heardA, heardRef);
    EXPECT_EQ(a->CurrentClipTime(), ref->CurrentClipTime());
    EXPECT_EQ(a->CurrentStateNormalizedTime(), ref->CurrentStateNormalizedTime());
}

// On screen, resting animators (still poses) pause however long the run: their times stay
// those of one advanced every frame, though the engine keeps only the latest frames' deltas.
TEST(Animator, PausedOnScreenMatchesOneAdvancedEveryFrame) {
    auto c = SoldierController();
    c->Pose = [](GameObject&, const std::string&, float) {};
    c->PoseIsStill = [](const GameObject&, const std::string& state) { return state == "Idle"; };
    Engine engine;
    Log::SetEcho(false);
    std::vector<Animator*> resting;
    Animator *ref = nullptr, *slowRef = nullptr;
    engine.LoadSceneNow(SceneDef{"S", [&](Scene& s) {
                                     for (int i = 0; i < 300; ++i)
                                         resting.push_back(&s.CreateObject("a").AddComponent<Animator>(c));
                                     ref = &s.CreateObject("ref").AddComponent<Animator>(c);
                                     slowRef = &s.CreateObject("slowRef").AddComponent<Animator>(c);
                                 }});
    ref->SetEnabled(false);
    slowRef->SetEnabled(false);
    Animator& slow = *resting[7];
    Screen::DrawnScope drawn;
    const uint64_t frames = 3 * Engine::kDrawnFramesKept;
    for (uint64_t f = 1; f <= frames; ++f) {
        engine.Frame(0.004f + 0.0013f * static_cast<float>(f % 11));
        ref->Advance(engine.DeltaTime());
        slowRef->Advance(engine.DeltaTime());
        if (f == frames / 2) {
            slow.SetSpeed(0.5f);  // woken, and paused again on its next frame
            slowRef->SetSpeed(0.5f);
        }
    }
    size_t paused = 0, same = 0;
    for (Animator* a : resting) {
        paused += a->IsStepPaused(Component::kUpdateStep) ? 1 : 0;
        same += a != &slow && a->CurrentStateTime() == ref->CurrentStateTime() ? 1 : 0;
    }
    EXPECT_EQ(paused, resting.size()) << "every resting animator is paused";
    EXPECT_GT(ref->CurrentStateTime(), 10.f);
    EXPECT_EQ(same, resting.size() - 1) << "their times exactly as frame by frame";
    EXPECT_EQ(slow.CurrentStateTime(), slowRef->CurrentStateTime());
}

// On screen, an animator whose state holds a still pose sets it once while its time runs on; one
// that moves is posed every frame.
TEST(Animator, StillPoseIsSetOnceAStateWhileDrawn) {
    auto c = SoldierController();
    std::vector<std::pair<std::string, float>> poses;
    c->Pose = [&](GameObject&, const std::string& state, float time) { poses.emplace_back(state, time); };
    c->PoseIsStill = [](const GameObject& root, const std::string& state) {
        EXPECT_EQ(root.Name(), "unit");
        return state == "Idle";
    };
    Scene1 s(c);
    Animator& a = *s.anim;
    Screen::DrawnScope drawn;
    s.Frames(33);
    ASSERT_EQ(poses.size(), 1u) << "a still pose is not asked for again";
    EXPECT_TRUE(a.IsStepPaused(Component::kUpdateStep)) << "nor its frames visited";
    EXPECT_NEAR(a.CurrentStateTime(), 33.f / 60, 1e-4f) << "its time still runs";

    a.SetBool("IsFalling", true);
    s.Frames(10);
    EXPECT_EQ(a.CurrentStateName(), "Falling");
    ASSERT_EQ(poses.size(), 11u) << "a moving pose is set every frame";
    EXPECT_EQ(poses.back().first, "Falling");
    EXPECT_FALSE(a.IsStepPaused(Component::kUpdateStep));

    a.SetBool("IsFalling", false);
    s.Frames(5);
    EXPECT_EQ(poses.back().first, "Idle");
    EXPECT_EQ(poses.size(), 12u) << "back on the still pose: set once";
    EXPECT_TRUE(a.IsStepPaused(Component::kUpdateStep));
    EXPECT_NEAR(a.CurrentStateTime(), 4.f / 60, 1e-4f) << "paused, its time runs on as frame by frame";

    c->PoseIsStill = nullptr;  // without the predicate every drawn frame poses
    a.Play("Idle");
    s.Frames(5);
    EXPECT_EQ(poses.size(), 18u);
    EXPECT_FALSE(a.IsStepPaused(Component::kUpdateStep));
}
