#include <gtest/gtest.h>

#include <cmath>

#include "platform/anim/AnimationCurve.h"

using namespace sk;

TEST(AnimationCurve, EvaluatesKeysSegmentsAndClampsOutside) {
    // 0 -> 2 over one second with slopes matching a straight line, then flat to 3 s.
    const AnimationCurve c({{0.f, 0.f, 2.f, 2.f}, {1.f, 2.f, 2.f, 0.f}, {3.f, 2.f, 0.f, 0.f}});
    struct Case {
        float t, expected;
    };
    const Case cases[] = {
        {-5.f, 0.f}, {0.f, 0.f}, {0.25f, 0.5f}, {0.5f, 1.f}, {1.f, 2.f}, {2.f, 2.f}, {3.f, 2.f}, {10.f, 2.f},
    };
    for (const Case& k : cases) EXPECT_NEAR(c.Evaluate(k.t), k.expected, 1e-5f) << "t=" << k.t;
}

TEST(AnimationCurve, HermiteUsesTangentsBetweenKeys) {
    // Flat tangents give the smoothstep shape: 3s^2 - 2s^3.
    const AnimationCurve flat({{0.f, 0.f, 0.f, 0.f}, {2.f, 1.f, 0.f, 0.f}});
    for (float s : {0.1f, 0.25f, 0.5f, 0.8f})
        EXPECT_NEAR(flat.Evaluate(2.f * s), 3 * s * s - 2 * s * s * s, 1e-5f);
    // The arc helper follows the parabola 4t(1-t) it is meant to approximate.
    const AnimationCurve arc = AnimationCurve::Arc();
    for (float t = 0.f; t <= 1.f; t += 0.05f) EXPECT_NEAR(arc.Evaluate(t), 4 * t * (1 - t), 1e-4f) << t;
}

TEST(AnimationCurve, BuildersAndEdgeCases) {
    EXPECT_EQ(AnimationCurve().Evaluate(0.3f), 0.f);
    EXPECT_EQ(AnimationCurve::Constant(4.f).Evaluate(-1.f), 4.f);
    EXPECT_EQ(AnimationCurve::Constant(4.f).Evaluate(9.f), 4.f);

    // Points given out of order are sorted; the smooth curve passes through every point.
    const AnimationCurve smooth = AnimationCurve::Smooth({{1.f, 3.f}, {0.f, 0.f}, {2.f, 1.f}});
    ASSERT_EQ(smooth.Length(), 3);
    EXPECT_FLOAT_EQ(smooth[0].Time, 0.f);
    for (auto [t, v] : {std::pair{0.f, 0.f}, {1.f, 3.f}, {2.f, 1.f}})
        EXPECT_NEAR(smooth.Evaluate(t), v, 1e-6f);
    EXPECT_FLOAT_EQ(smooth[1].OutTangent, 0.5f) << "slope between the neighbours";

    const AnimationCurve lin = AnimationCurve::Linear({{0.f, 0.f}, {1.f, 10.f}, {2.f, 0.f}});
    EXPECT_NEAR(lin.Evaluate(0.3f), 3.f, 1e-5f);
    EXPECT_NEAR(lin.Evaluate(1.5f), 5.f, 1e-5f);

    // A key at an existing time replaces it instead of making a zero-length segment.
    AnimationCurve c = AnimationCurve::Linear({{0.f, 0.f}, {1.f, 1.f}});
    c.AddKey(1.f, 5.f);
    EXPECT_EQ(c.Length(), 2);
    EXPECT_FLOAT_EQ(c.Evaluate(1.f), 5.f);
    EXPECT_FLOAT_EQ(c.Evaluate(std::nanf("")), 0.f) << "NaN time reads the first value";
}
