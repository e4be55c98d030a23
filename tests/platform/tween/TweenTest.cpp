/*
 * Checks easing curves at known points, then runs tweens on a real engine stepped by hand in
 * frames of 1/60 s. Each tween test builds its own fixture, whose one float the tweens read and
 * write through callbacks, so a test advances some frames and then looks at that float, at
 * completion callbacks or at the count of live tweens.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/tween/Tween.h"

using namespace sk;

TEST(Ease, KnownPoints) {
    struct Case {
        Ease ease;
        float t, expected;
    };
    // InOutCubic is tested on both halves: 4 * 0.25^3 = 0.0625, and its mirror 1 - 0.0625 =
    // 0.9375.
    const Case cases[] = {
        {Ease::OutQuad, 0.5f, 0.75f},  {Ease::InQuad, 0.5f, 0.25f},        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f}, {Ease::InOutCubic, 0.25f, 0.0625f}, {Ease::InOutCubic, 0.75f, 0.9375f},
        {Ease::OutBack, 0.f, 0.f},     {Ease::OutBack, 1.f, 1.f},          {Ease::OutQuad, 1.f, 1.f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5) << int(c.ease) << " " << c.t;
    float peak = 0;
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, Evaluate(Ease::OutBack, i / 100.f));
    EXPECT_NEAR(peak, 1.1f, 0.005f) << "the standard overshoot is about 10%";
}

namespace {
// The callbacks capture this, so a fixture must stay where it was built: no copying or moving.
struct Fixture {
    Engine engine;
    GameObject* obj = nullptr;
    float value = 0.f;
    Fixture() {
        Log::SetEcho(false);
        engine.SetBuildList({{"A", [this](Scene& s) { obj = &s.CreateObject("o"); }}});
        engine.LoadSceneNow(0);
        // This frame counts too: a test's own frames come after it, so nine more make ten.
        engine.Frame(1.f / 60);
    }
    Tween& To(float end, float duration) {
        return Tweens::To<float>(
            *obj, [this] { return value; }, [this](float v) { value = v; }, end, duration);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.f / 60);
    }
};
}  // namespace

TEST(Tween, CompletesInTheFrameItEndsAndReadsStartAfterDelay) {
    Fixture f;
    int completedAt = -1;
    f.To(1.f, 0.1f).SetDelay(0.05f).SetEase(Ease::Linear).OnComplete([&] {
        completedAt = static_cast<int>(f.engine.FrameCount());
    });
    f.Frames(2);
    f.value = 0.5f;  // changed during the delay: the tween starts from here
    f.Frames(2);     // 0.0667 s: started, 1/6 of the way
    EXPECT_NEAR(f.value, 0.5f + 0.5f * (0.0667f - 0.05f) / 0.1f, 0.01f);
    f.Frames(5);  // 0.15 s after creation at frame 10
    EXPECT_FLOAT_EQ(f.value, 1.f);
    EXPECT_EQ(completedAt, 10);
}

TEST(Tween, YoyoLoopsGoBackAndForthAndInfiniteNeverCompletes) {
    Fixture f;
    bool done = false;
    // Each direction is one loop: six frames up to 1, six back to 0, then complete.
    f.To(1.f, 0.1f).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo).OnComplete([&] { done = true; });
    f.Frames(6);
    EXPECT_NEAR(f.value, 1.f, 1e-4);
    f.Frames(3);
    EXPECT_NEAR(f.value, 0.5f, 1e-4);
    f.Frames(3);
    EXPECT_TRUE(done);
    EXPECT_NEAR(f.value, 0.f, 1e-4);

    f.To(1.f, 0.1f).SetLoops(-1, LoopType::Yoyo);
    f.Frames(600);
    EXPECT_EQ(f.engine.Tweens().AliveCount(), 1u);
}

TEST(Tween, TweensOnTheSameValueRunSideBySideAndDieWithTheirTarget) {
    Fixture f;
    int completions = 0;
    f.To(1.f, 0.1f).OnComplete([&] { ++completions; });
    f.To(2.f, 0.2f).OnComplete([&] { ++completions; });
    // The longer tween needs 12 frames; the 13th leaves room for rounding.
    f.Frames(13);
    EXPECT_EQ(completions, 2);
    EXPECT_FLOAT_EQ(f.value, 2.f);

    f.To(5.f, 1.f).OnComplete([&] { ++completions; });
    Destroy(*f.obj);
    // Longer than the tween's 60 frames, so a survivor would have completed and been counted.
    f.Frames(100);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(f.engine.Tweens().AliveCount(), 0u);
}

TEST(Tween, SceneReloadKillsTweens) {
    Fixture f;
    f.To(1.f, 1.f);
    f.engine.LoadScene(0);
    // One frame is far short of the tween's 1 s, so only the reload can have ended it.
    f.Frames(1);
    EXPECT_EQ(f.engine.Tweens().AliveCount(), 0u);
}
