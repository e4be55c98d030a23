/*
 * Exercises sound playback through a small engine: building clips, the playing state that runs on
 * game time, and the device's uploads, voices and pooled sources. AudioScene loads a scene with
 * one listener, NewSource adds sources that start at once, and Frames moves time on in fixed
 * steps, so ends of clips can be checked as exact frame counts. The timing tests run both with and
 * without sound output. Device tests that count uploads or voices skip when no device opens,
 * except the forced-silence one, which expects zeros.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/Synth.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

using namespace sk;

namespace {

// The expected frame counts rest on this step: a 1 s clip lasts 60 frames, a 0.25 s loop 15.
constexpr float kFrame = 1.f / 60;

struct AudioScene {
    Engine engine;
    explicit AudioScene(bool soundOutput = true) : engine(EngineConfig{.soundOutput = soundOutput}) {
        Log::SetEcho(false);
        // Scene 0 holds only the listener, so loading it again later leaves no sources from a
        // test.
        engine.SetBuildList(
            {{"A", [](Scene& s) { s.CreateObject("Listener").AddComponent<AudioListener>(); }}});
        engine.LoadSceneNow(0);
    }
    // Play comes last because setting a clip stops playback. Each call makes its own object, so
    // sources from several calls sound together.
    AudioSource& NewSource(const AudioClipPtr& clip, float pitch = 1.f, bool loop = false) {
        auto& src = engine.scene().CreateObject("Sound").AddComponent<AudioSource>();
        src.SetClip(clip);
        src.SetLoop(loop);
        src.SetPitch(pitch);
        src.Play();
        return src;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kFrame);
    }
    // Module creates the device if the engine has none yet, so this call can itself open it;
    // FindModule only looks.
    AudioDevice& Device() { return engine.Module<AudioDevice>(); }
};

// Frames after Play until IsPlaying turns false (or `limit`).
int FramesUntilSilent(AudioScene& s, AudioSource& src, int limit = 1000) {
    // The frame runs before the check, so a result of 1 means the sound ended within the first
    // frame. Reaching the limit gives -1, which fails the comparison instead of looping forever.
    for (int i = 1; i <= limit; ++i) {
        s.Frames(1);
        if (!src.IsPlaying()) return i;
    }
    return -1;
}

}  // namespace

TEST(AudioClip, LengthAndBadInput) {
    Log::SetEcho(false);
    auto clip = AudioClip::Create("half", std::vector<float>(22050, 0.1f), 44100);
    EXPECT_EQ(clip->Name(), "half");
    EXPECT_FLOAT_EQ(clip->Length(), 0.5f);
    EXPECT_EQ(clip->SampleCount(), 22050);

    Log::ClearLines();
    // The valid 0.5 between two non-finite samples shows that only the bad ones are replaced. A
    // rate of 0 falls back to 44100, and all of it is reported in a single log line.
    auto bad = AudioClip::Create("bad", {std::nanf(""), 0.5f, INFINITY}, 0);
    EXPECT_EQ(bad->SampleRate(), 44100);
    ASSERT_EQ(Log::Lines().size(), 1u);
    EXPECT_NE(Log::Lines()[0].find("\"bad\""), std::string::npos) << Log::Lines()[0];
    EXPECT_EQ(bad->Samples(), (std::vector<float>{0.f, 0.5f, 0.f})) << "non-finite samples are silenced";
}

// IsPlaying follows game time: length / pitch, with or without a sound card.
class AudioTiming : public ::testing::TestWithParam<bool> {};

TEST_P(AudioTiming, NonLoopedEndsAfterLengthOverPitch) {
    // The parameter is true for the silent run, hence the negation.
    AudioScene s(!GetParam());
    if (GetParam()) {
        EXPECT_FALSE(s.Device().IsOpen());
    }
    auto clip = Synth::Tone("beep", Synth::Wave::Sine, 440.f, 1.f);
    struct Case {
        float pitch;
        int frames;  // 60 frames per second of clip at pitch 1
    };
    for (const Case c : {Case{1.f, 60}, Case{0.5f, 120}, Case{2.f, 30}}) {
        AudioSource& src = s.NewSource(clip, c.pitch);
        EXPECT_TRUE(src.IsPlaying());
        EXPECT_EQ(FramesUntilSilent(s, src), c.frames) << "pitch " << c.pitch;
        // Time goes back to 0 when a clip ends by itself; it does not stay at the clip's length.
        EXPECT_EQ(src.Time(), 0.f);
    }
    // Pitch changed halfway: the first half took 30 frames at 1, the rest takes 60 at 0.5.
    AudioSource& src = s.NewSource(clip);
    s.Frames(30);
    // Time is the position in the clip, so changing pitch must leave it at 0.5 s and affect only
    // how fast the rest passes.
    src.SetPitch(0.5f);
    EXPECT_NEAR(src.Time(), 0.5f, 1e-4f);
    EXPECT_EQ(FramesUntilSilent(s, src), 60);
}

TEST_P(AudioTiming, LoopStopRestartAndDeactivation) {
    AudioScene s(!GetParam());
    auto clip = Synth::Tone("loop", Synth::Wave::Square, 220.f, 0.25f);
    AudioSource& looped = s.NewSource(clip, 1.f, true);
    s.Frames(120);
    EXPECT_TRUE(looped.IsPlaying()) << "a looped clip plays on";
    EXPECT_NEAR(looped.Time(), 0.f, 0.02f) << "2 s is 8 loops of 0.25 s";
    looped.Stop();
    EXPECT_FALSE(looped.IsPlaying());
    looped.Stop();  // twice is harmless

    // Play restarts from the beginning; turning looping off finishes the loop under way.
    looped.Play();
    s.Frames(20);  // 1/3 s: 1/12 s into the second loop
    // 20 frames less one 15-frame loop is 5 frames into the second, leaving the 10 expected below.
    looped.SetLoop(false);
    EXPECT_TRUE(looped.IsPlaying());
    EXPECT_EQ(FramesUntilSilent(s, looped), 10);

    AudioSource& other = s.NewSource(clip, 1.f, true);
    other.gameObject().SetActive(false);
    EXPECT_FALSE(other.IsPlaying()) << "a deactivated source stops";
    // Set while the object is inactive, so the sound can only come from the reactivation on the
    // next line.
    other.SetPlayOnAwake(true);
    other.gameObject().SetActive(true);
    EXPECT_TRUE(other.IsPlaying()) << "play on awake, when enabled again with a clip";

    AudioSource& noClip = s.NewSource(nullptr);
    EXPECT_FALSE(noClip.IsPlaying());
    // The source is still playing from its reactivation, so this tests a real stop and not an idle
    // source.
    other.SetClip(Synth::Tone("x", Synth::Wave::Sine, 300.f, 1.f));
    EXPECT_FALSE(other.IsPlaying()) << "a new clip stops the old one";

    // Out-of-range settings are held to what the device accepts.
    other.SetVolume(3.f);
    other.SetPitch(-1.f);
    // NaN fails every ordered comparison, so a plain clamp could let it through; it must read back
    // as 0.
    other.SetSpatialBlend(std::nanf(""));
    EXPECT_EQ(other.Volume(), 1.f);
    EXPECT_EQ(other.Pitch(), AudioSource::kMinPitch);
    EXPECT_EQ(other.SpatialBlend(), 0.f);
}

// Runs each timing test twice; false gets the suffix Default and true gets Silent.
INSTANTIATE_TEST_SUITE_P(Device, AudioTiming, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Silent" : "Default"; });

TEST(AudioDevice, UploadsEachClipOncePoolsSourcesAndFreesThem) {
    AudioScene s;
    if (!s.Device().IsOpen()) GTEST_SKIP() << "no OpenAL device here (" << s.Device().DeviceName() << ")";
    auto clip = Synth::Tone("pop", Synth::Wave::Sine, 600.f, 0.1f);
    AudioSource& a = s.NewSource(clip);
    AudioSource& b = s.NewSource(clip);
    // One flat and one positioned source play the same clip, and still share a single uploaded
    // buffer.
    b.SetSpatialBlend(1.f);
    b.transform().SetPosition({5.f, 0.f, 0.f});
    s.Frames(1);
    EXPECT_EQ(s.Device().UploadedBuffers(), 1);
    EXPECT_EQ(s.Device().ActiveVoices(), 2);
    EXPECT_EQ(s.Device().PooledSources(), 2);
    s.Frames(7);  // 0.133 s: both clips are over
    EXPECT_FALSE(a.IsPlaying());
    EXPECT_EQ(s.Device().ActiveVoices(), 0);

    // New sounds reuse the pooled sources; destroying a playing one frees its source.
    AudioSource& c = s.NewSource(clip, 1.f, true);
    s.NewSource(clip, 1.f, true);
    s.Frames(1);
    EXPECT_EQ(s.Device().ActiveVoices(), 2);
    EXPECT_EQ(s.Device().PooledSources(), 2);
    // The other looped source keeps playing, so the voice count must fall to 1 and not to 0.
    Destroy(c.gameObject());
    s.Frames(2);
    EXPECT_EQ(s.Device().ActiveVoices(), 1);

    // More sounds than voices: the extra ones play silently but keep their state.
    Log::ClearLines();
    std::vector<AudioSource*> many;
    // One looped source is still playing from before, so five more sounds than voices compete
    // here.
    for (int i = 0; i < AudioDevice::kMaxVoices + 4; ++i) many.push_back(&s.NewSource(clip, 1.f, true));
    s.Frames(1);
    EXPECT_EQ(s.Device().PooledSources(), AudioDevice::kMaxVoices);
    EXPECT_EQ(s.Device().ActiveVoices(), AudioDevice::kMaxVoices);
    EXPECT_TRUE(many.back()->IsPlaying());
    EXPECT_EQ(Log::Lines().size(), 1u) << "the full pool is reported once";

    // A scene load takes every voice with it.
    s.engine.LoadScene(0);
    // LoadScene, unlike LoadSceneNow in the constructor, is given a frame to take effect before
    // the check.
    s.Frames(1);
    EXPECT_EQ(s.Device().ActiveVoices(), 0);
}

// Clips asked to be prepared are made a frame at a time without opening a device, then uploaded
// once one is open, with a few spare sources; their first play costs no more work. An engine
// without sound output makes nothing.
TEST(AudioDevice, PreparesClipsAheadAStepAFrame) {
    int made = 0;
    auto clip = [&made](const char* name) {
        // Length and rate are given up front (4410 / 44100 = 0.1 s) while the samples come from
        // the callback, so counting its calls shows when the work happens. The counter is captured
        // by reference and must outlive the clips.
        return AudioClip::Deferred(name, 4410, 44100, [&made] {
            ++made;
            return std::vector<float>(4410, 0.25f);
        });
    };
    {
        AudioScene quiet(false);
        auto unheard = clip("unheard");
        AudioDevice::Prepare(quiet.engine, unheard);
        quiet.Frames(3);
        EXPECT_EQ(made, 0) << "nothing made for an engine that plays nothing";
    }
    AudioScene s;
    auto a = clip("a"), b = clip("b");
    for (int i = 0; i < 3; ++i) AudioDevice::Prepare(s.engine, a);  // asked by many holders
    AudioDevice::Prepare(s.engine, b);
    AudioDevice::Prepare(s.engine, nullptr);
    s.Frames(1);
    EXPECT_EQ(made, 1) << "a clip a frame";
    // More frames than clips left to make, so a repeated request for the first clip would show as
    // a higher count.
    s.Frames(3);
    EXPECT_EQ(made, 2) << "each once";
    // Must come before the first Device() call, which would create the module and defeat the
    // check.
    EXPECT_EQ(s.engine.FindModule<AudioDevice>(), nullptr) << "preparing opens no device";
    if (!s.Device().IsOpen()) GTEST_SKIP() << "no OpenAL device here (" << s.Device().DeviceName() << ")";
    EXPECT_EQ(s.Device().UploadedBuffers(), 2) << "what was prepared is uploaded as the device opens";
    EXPECT_EQ(s.Device().PooledSources(), AudioDevice::kSpareSources);
    auto c = clip("c");
    AudioDevice::Prepare(s.engine, c);
    // The late clip takes two frames: its samples are made in this one and uploaded in the next.
    s.Frames(1);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(s.Device().UploadedBuffers(), 2) << "asked later: a step a frame";
    s.Frames(1);
    EXPECT_EQ(s.Device().UploadedBuffers(), 3);
    s.Frames(3);
    EXPECT_EQ(s.Device().PooledSources(), AudioDevice::kSpareSources) << "and no more than the spares";
    s.NewSource(a);
    s.NewSource(c);
    s.Frames(1);
    EXPECT_EQ(s.Device().ActiveVoices(), 2);
    EXPECT_EQ(s.Device().UploadedBuffers(), 3);
    // Both sounds are served from the spares, so the pool does not grow when they start.
    EXPECT_EQ(s.Device().PooledSources(), AudioDevice::kSpareSources) << "the first sounds take spares";
    EXPECT_EQ(made, 3);
}

TEST(AudioDevice, ForcedSilenceKeepsSourcesWorking) {
    // This switch is static and outlives any engine. It is set before the scene's device exists
    // and put back after the inner scope has destroyed it, so later tests get sound again.
    AudioDevice::SetForceSilent(true);
    {
        AudioScene s;
        EXPECT_FALSE(s.Device().IsOpen());
        AudioSource& src = s.NewSource(Synth::Tone("t", Synth::Wave::Sine, 500.f, 0.5f));
        s.Frames(10);
        EXPECT_TRUE(src.IsPlaying());
        // The source counts as playing, yet it holds no voice and its clip is never uploaded.
        EXPECT_EQ(s.Device().ActiveVoices(), 0);
        EXPECT_EQ(s.Device().UploadedBuffers(), 0);
    }
    AudioDevice::SetForceSilent(false);
}
