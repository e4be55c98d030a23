/*
 * Checks synthesised clips by measuring their samples instead of comparing stored audio. Clips
 * come from makers such as Tone and Noise, pass through steps such as ApplyEnvelope, Mix and
 * Normalize, and are then judged by length, peak, RMS or the zero-crossing count in Frequency. The
 * last test reads its verdict from the shared log, so it clears the log first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/Synth.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"

using namespace sk;

namespace {
// Rising zero crossings per second over [from, to) seconds: the frequency of a clean tone.
float Frequency(const AudioClip& c, float from, float to) {
    const auto& s = c.Samples();
    const size_t a = static_cast<size_t>(from * c.SampleRate());
    // Stops at the clip's end, but the count is still divided by the window asked for, so a window
    // running past the end would give too low a figure.
    const size_t b = std::min(s.size(), static_cast<size_t>(to * c.SampleRate()));
    int rising = 0;
    for (size_t i = a + 1; i < b; ++i)
        if (s[i - 1] < 0.f && s[i] >= 0.f) ++rising;
    // The count is whole, so the answer moves in steps of 1 / (to - from): 2 Hz over 0.5 s but 20
    // Hz over 0.05 s. The tolerances in the tests have to be wider than that step.
    return rising / (to - from);
}
}  // namespace

TEST(Synth, TonesHaveTheirLengthLevelAndFrequency) {
    for (Synth::Wave w : {Synth::Wave::Sine, Synth::Wave::Square, Synth::Wave::Triangle, Synth::Wave::Saw}) {
        auto c = Synth::Tone("t", w, 440.f, 0.5f, 0.8f);
        EXPECT_EQ(c->SampleCount(), 22050);
        EXPECT_NEAR(c->Length(), 0.5f, 1e-6f);
        EXPECT_NEAR(Synth::Peak(*c), 0.8f, 0.01f) << int(w);
        // At a peak of 0.8 a sine has an RMS of about 0.57, a square 0.8, and a triangle or saw
        // about 0.46, so 0.3 is a floor that suits the four shapes.
        EXPECT_GT(Synth::Rms(*c), 0.3f) << int(w);
        EXPECT_NEAR(Frequency(*c, 0.f, 0.5f), 440.f, 4.f) << int(w);
    }
    // Sweeps reach their end frequency, linear or exponential.
    for (Synth::Sweep sw : {Synth::Sweep::Linear, Synth::Sweep::Exponential}) {
        auto up = Synth::ToneSweep("up", Synth::Wave::Sine, 200.f, 800.f, 1.f, 1.f, sw);
        EXPECT_NEAR(Frequency(*up, 0.f, 0.05f), 200.f, 40.f);
        EXPECT_NEAR(Frequency(*up, 0.95f, 1.f), 800.f, 60.f);
    }
    // An exponential sweep is halfway at sqrt(200 * 800) = 400 Hz, where a linear one would be at
    // 500 Hz, well outside the tolerance.
    auto mid = Synth::ToneSweep("mid", Synth::Wave::Sine, 200.f, 800.f, 1.f, 1.f, Synth::Sweep::Exponential);
    EXPECT_NEAR(Frequency(*mid, 0.45f, 0.55f), 400.f, 30.f) << "geometric middle";
    EXPECT_EQ(Synth::Tone("neg", Synth::Wave::Sine, 440.f, -1.f)->SampleCount(), 0);
}

TEST(Synth, NoiseIsSeededAndLeavesGameRandomAlone) {
    Random::Seed(7);
    const float expected = Random::Value();
    // Seeding again replays the same sequence, so the later draw equals expected only if the Noise
    // calls in between took nothing from Random.
    Random::Seed(7);
    auto a = Synth::Noise("n", 0.2f, 0.5f, 42);
    auto b = Synth::Noise("n", 0.2f, 0.5f, 42);
    auto c = Synth::Noise("n", 0.2f, 0.5f, 43);
    EXPECT_EQ(Random::Value(), expected);
    EXPECT_EQ(a->Samples(), b->Samples());
    EXPECT_NE(a->Samples(), c->Samples());
    EXPECT_LE(Synth::Peak(*a), 0.5f);
    // Values spread evenly over [-0.5, 0.5] have an RMS of 0.5 / sqrt(3), about 0.289.
    EXPECT_NEAR(Synth::Rms(*a), 0.5f / std::sqrt(3.f), 0.02f) << "uniform noise";
    auto rumble = Synth::Noise("r", 0.2f, 0.5f, 42, 200.f);
    EXPECT_LT(Synth::Rms(*rumble), Synth::Rms(*a) * 0.5f) << "low-passed noise loses its highs";
    EXPECT_GT(Synth::Rms(*rumble), 0.f);
}

TEST(Synth, EnvelopeMixConcatNormalize) {
    // Over a length of 1 s the gain climbs to 1 at 0.1 s, falls to 0.5 at 0.2 s, holds until 0.8 s
    // and reaches 0 at 1 s. At 0.9 s it is halfway down from 0.5, hence 0.25.
    const Synth::Envelope env{0.1f, 0.1f, 0.5f, 0.2f};
    struct Case {
        float t, gain;
    };
    for (const Case c : {Case{0.f, 0.f},
                         {0.05f, 0.5f},
                         {0.1f, 1.f},
                         {0.15f, 0.75f},
                         {0.5f, 0.5f},
                         {0.9f, 0.25f},
                         {1.f, 0.f},
                         {1.5f, 0.f}})
        EXPECT_NEAR(Synth::EnvelopeGain(env, c.t, 1.f), c.gain, 1e-5f) << c.t;

    auto tone = Synth::Tone("a", Synth::Wave::Square, 100.f, 1.f);
    auto shaped = Synth::ApplyEnvelope(tone, env);
    EXPECT_EQ(shaped->SampleCount(), tone->SampleCount());
    // A square wave sits at full level, so the size of a sample is the envelope's gain. Sample
    // 22050 is at 0.5 s, inside the held part.
    EXPECT_NEAR(std::abs(shaped->Samples()[22050]), 0.5f, 1e-4f);
    EXPECT_EQ(shaped->Samples().back(), 0.f);

    auto half = Synth::Tone("b", Synth::Wave::Sine, 300.f, 0.5f);
    auto other = Synth::Tone("c", Synth::Wave::Sine, 300.f, 0.5f, 1.f, 22050);
    // The parts do not overlap (0 to 0.5 s and 0.75 to 1.25 s), so the peak stays at 0.5. The null
    // part must be skipped and its 9 s offset must not lengthen the mix.
    auto mix = Synth::Mix("mix", {{half, 0.5f, 0.f}, {other, 0.5f, 0.75f}, {AudioClipPtr(), 1.f, 9.f}});
    EXPECT_EQ(mix->Name(), "mix");
    EXPECT_NEAR(mix->Length(), 1.25f, 1e-4f) << "the last part starts at 0.75 s; rates are matched";
    EXPECT_EQ(mix->SampleRate(), 44100);
    EXPECT_NEAR(Synth::Peak(*mix), 0.5f, 0.01f);

    auto seq = Synth::Concat("seq", std::vector<AudioClipPtr>{half, Synth::Silence("gap", 0.25f), other});
    EXPECT_NEAR(seq->Length(), 1.25f, 1e-4f);
    EXPECT_EQ(seq->Samples()[static_cast<size_t>(0.6f * 44100)], 0.f);

    auto loud = Synth::Normalize(Synth::Gain(half, 0.1f), 0.9f);
    EXPECT_NEAR(Synth::Peak(*loud), 0.9f, 1e-5f);
    // Silence has a peak of 0, so there is no factor that could raise it, and it must come back as
    // silence.
    EXPECT_EQ(Synth::Peak(*Synth::Normalize(Synth::Silence("s", 0.1f))), 0.f);
    EXPECT_EQ(Synth::Renamed(half, "r")->Name(), "r");
    EXPECT_EQ(Synth::Mix("empty", {})->SampleCount(), 0);
}

// Clips are made when first heard, so their length is worked out before their samples: it must be
// the length the samples then have, across resampling, offsets, empty and missing parts.
TEST(Synth, TheLengthToldBeforeTheSamplesIsTheirLength) {
    Log::ClearLines();
    auto tone = Synth::Tone("t", Synth::Wave::Sine, 300.f, 0.3f);
    // 0.37 s at 22050 Hz is 8158.5 samples, so the length told and the samples made must round
    // alike.
    auto slow = Synth::Tone("s", Synth::Wave::Square, 200.f, 0.37f, 1.f, 22050);
    auto odd = Synth::Noise("n", 0.123f, 1.f, 5, 300.f, 11025);
    auto none = Synth::Tone("none", Synth::Wave::Sine, 300.f, 0.f);
    const std::vector<AudioClipPtr> clips = {
        tone,
        Synth::ApplyEnvelope(slow, {}),
        Synth::Mix("m", {{tone, 1.f, 0.2f}, {slow, 1.f, 0.05f}, {odd, 0.5f, 0.61f}, {none, 1.f, 1.3f}}),
        Synth::Mix("m2", {{odd, 1.f, 0.f}, {tone, 1.f, 0.f}}),
        Synth::Concat("c", {slow, AudioClipPtr(), odd, none, tone}),
        Synth::Normalize(Synth::Concat("c2", {odd, slow})),
        Synth::Renamed(Synth::Gain(odd, 2.f), "r"),
        Synth::Silence("q", 0.01f),
    };
    for (const AudioClipPtr& c : clips) {
        // A maker that disagrees with the length is logged (and the samples fitted to it).
        c->Samples();
    }
    // The message is evaluated only when the check fails, and then there is a line for front() to
    // return.
    EXPECT_TRUE(Log::Lines().empty()) << Log::Lines().front();
}
