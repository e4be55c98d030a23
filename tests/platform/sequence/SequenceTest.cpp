/*
 * Runs coroutine sequences on a component frame by frame and checks the frame in which each wait
 * ends. Waiter notes the frame count at its steps, and the tests advance the clock only through
 * engine.Frame. They also cover the ways a sequence ends early: its object is deactivated, its
 * handle is stopped, or its scene is loaded again.
 */
#include <gtest/gtest.h>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/sequence/SequenceRunner.h"

using namespace sk;

namespace {
struct Waiter : Component {
    std::vector<std::pair<std::string, uint64_t>> marks;
    Sequence Run(float seconds) {
        marks.push_back({"start", Time::FrameCount()});
        co_await WaitForSeconds(seconds);
        marks.push_back({"waited", Time::FrameCount()});
        co_await NextFrame();
        marks.push_back({"next", Time::FrameCount()});
    }
};

// Loading the scene runs the build function, which sets `w`. That function holds `this`, so a
// Fixture must stay where it was built.
struct Fixture {
    Engine engine;
    Waiter* w = nullptr;
    Fixture() {
        Log::SetEcho(false);
        engine.SetBuildList({{"A", [this](Scene& s) { w = &s.CreateObject("w").AddComponent<Waiter>(); }}});
        engine.LoadSceneNow(0);
        engine.Frame(1.f / 60);  // frame 1
    }
};
}  // namespace

TEST(Sequence, RunsAtOnceToFirstWaitThenResumesAtFirstFrameWithEnoughTime) {
    Fixture f;
    f.w->StartSequence(f.w->Run(0.1f));
    ASSERT_EQ(f.w->marks.size(), 1u);
    EXPECT_EQ(f.w->marks[0].second, 1u);
    for (int i = 0; i < 5; ++i) f.engine.Frame(1.f / 60);
    EXPECT_EQ(f.w->marks.size(), 1u) << "0.0833 s is not yet 0.1 s";
    f.engine.Frame(1.f / 60);  // frame 7: 6 frames = 0.1 s after the start
    ASSERT_EQ(f.w->marks.size(), 2u);
    EXPECT_EQ(f.w->marks[1].second, 7u);
    f.engine.Frame(1.f / 60);
    ASSERT_EQ(f.w->marks.size(), 3u);
    EXPECT_EQ(f.w->marks[2].second, 8u);
}

// Even a zero wait gives up control, so "waited" comes one frame after "start".
TEST(Sequence, ZeroWaitStillWaitsForTheNextFrame) {
    Fixture f;
    f.w->StartSequence(f.w->Run(0.f));
    EXPECT_EQ(f.w->marks.size(), 1u);
    f.engine.Frame(1.f / 60);
    EXPECT_EQ(f.w->marks.size(), 2u);
}

TEST(Sequence, EndsWhenItsObjectIsDeactivatedAndCanBeStoppedByHandle) {
    Fixture f;
    auto h = f.w->StartSequence(f.w->Run(0.05f));
    EXPECT_TRUE(h.IsRunning());
    f.w->gameObject().SetActive(false);
    EXPECT_FALSE(h.IsRunning());
    // Switching the object on again does not revive the ended sequence: "start" stays its only
    // mark.
    f.w->gameObject().SetActive(true);
    for (int i = 0; i < 10; ++i) f.engine.Frame(1.f / 60);
    EXPECT_EQ(f.w->marks.size(), 1u);

    auto h2 = f.w->StartSequence(f.w->Run(0.05f));
    f.w->StopSequence(h2);
    for (int i = 0; i < 10; ++i) f.engine.Frame(1.f / 60);
    // One "start" from each sequence; neither got past its wait.
    EXPECT_EQ(f.w->marks.size(), 2u);
    EXPECT_EQ(f.engine.Sequences().RunningCount(), 0u);
}

TEST(Sequence, SceneReloadEndsOldSequences) {
    Fixture f;
    f.w->StartSequence(f.w->Run(1.f));
    EXPECT_EQ(f.engine.Sequences().RunningCount(), 1u);
    f.engine.LoadScene(0);
    // The load happens at the end of this frame, long before the one-second wait is over.
    f.engine.Frame(1.f / 60);
    EXPECT_EQ(f.engine.Sequences().RunningCount(), 0u);
}
