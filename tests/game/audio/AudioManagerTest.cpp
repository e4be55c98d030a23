/*
 * Checks how sound requests become scene objects with an audio source, how long those objects
 * live, and how the music source obeys its switch. The manager tests each load the audio prefab
 * into a fresh engine and step it at 60 frames per second, so lifetimes are measured in game time.
 * The clip tests run without an engine and look at the built-in clips themselves: their names,
 * lengths, loudness and sharing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "content/prefabs/AudioPrefab.h"
#include "game/audio/AudioManager.h"
#include "game/audio/GameClips.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/Synth.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"

namespace {

class AudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sk::Log::SetEcho(false);
        engine = std::make_unique<sk::Engine>();
        engine->LoadSceneNow(sk::SceneDef{"AudioTest", [](sk::Scene& s) { prefabs::BuildAudio(s); }});
        // A frame runs before Instance is read, so whatever the manager sets up on its first frame
        // is in place.
        Step(1);
        am = AudioManager::Instance;
        ASSERT_NE(am, nullptr);
        // The tone is 1 s long; the waiting times in the tests below are chosen around that.
        clip = sk::Synth::Tone("Beep", sk::Synth::Wave::Sine, 440.f, 1.f);
    }
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) engine->Frame(1.f / 60.f);
    }
    // Adding 0.5 rounds to the nearest frame, so 0.95 s becomes 57 frames even if the product
    // comes out slightly below 57.
    void Seconds(float s) { Step(static_cast<int>(s * 60.f + 0.5f)); }
    size_t Objects() const { return engine->scene().ObjectCount(); }

    std::unique_ptr<sk::Engine> engine;
    // Points into the loaded scene, so it must not be used once the engine or that scene is gone.
    AudioManager* am = nullptr;
    sk::AudioClipPtr clip;
};

TEST_F(AudioManagerTest, SoundOffOrNoClipCreatesNothing) {
    const size_t before = Objects();
    // Tried before sound is switched off, so the missing clip alone is what stops it.
    EXPECT_EQ(am->Play2DSound(nullptr, 1.f, 1.f, false), nullptr);
    am->SetSoundState(false);
    EXPECT_EQ(am->Play2DSound(clip, 1.f, 1.f, false), nullptr);
    EXPECT_EQ(am->Play3DSound(clip, 1.f, 1.f, false), nullptr);
    // A null result would not reveal an object left behind, so the scene's object count is
    // compared as well.
    EXPECT_EQ(Objects(), before);
}

TEST_F(AudioManagerTest, SoundObjectPlaysFlatAndGoesAfterTheClipsNominalLength) {
    am->SetSoundVolume(0.8f);
    sk::Ref<sk::GameObject> sound(am->Play2DSound(clip, 0.85f, 0.5f, false));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->Name(), std::string(AudioManager::kSoundPrefix) + "Beep");
    EXPECT_EQ(sound->transform().Parent(), &am->transform());
    auto* source = sound->GetComponent<sk::AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->IsPlaying());
    // The manager's volume times the request's: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(source->Volume(), 0.4f);
    EXPECT_FLOAT_EQ(source->Pitch(), 0.85f);
    EXPECT_FLOAT_EQ(source->SpatialBlend(), 0.f);
    EXPECT_FALSE(source->Loop());
    // At pitch 0.85 the 1 s tone would need about 1.18 s to finish, but the object lives for the
    // unscaled length: present at 0.95 s, gone by 1.05 s.
    Seconds(0.95f);
    EXPECT_TRUE(sound);
    Seconds(0.1f);
    EXPECT_FALSE(sound);  // the tail at pitch 0.85 is cut off
}

TEST_F(AudioManagerTest, TwoRequestsInOneFrameAreTwoObjectsAndLoopsStay) {
    sk::GameObject* a = am->Play2DSound(clip, 1.f, 1.f, false);
    sk::GameObject* b = am->Play2DSound(clip, 1.f, 1.f, false);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->Name(), b->Name());
    sk::Ref<sk::GameObject> looped(am->Play3DSound(clip, 1.f, 1.f, true));
    EXPECT_FLOAT_EQ(looped->GetComponent<sk::AudioSource>()->SpatialBlend(), 1.f);
    // Twice the clip's length, so a sound that did not loop would be gone by now.
    Seconds(2.f);
    EXPECT_TRUE(looped);
    EXPECT_TRUE(looped->GetComponent<sk::AudioSource>()->IsPlaying());
}

TEST_F(AudioManagerTest, MusicFollowsItsSwitch) {
    am->SetMusicState(false);
    // With music off the source is still created with its loop and volume set; it only stays
    // silent until the switch goes on.
    am->PlayMusic(clip, 0.6f);
    sk::AudioSource* music = am->GetMusicSource();
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->gameObject().Name(), "BGMusic");
    EXPECT_TRUE(music->Loop());
    EXPECT_FLOAT_EQ(music->Volume(), 0.6f);
    EXPECT_FALSE(music->IsPlaying());
    am->SetMusicState(true);
    EXPECT_TRUE(music->IsPlaying());
    am->SetMusicState(false);
    EXPECT_FALSE(music->IsPlaying());
    am->PlayMusic(clip, 0.3f);  // the same source again
    EXPECT_EQ(am->GetMusicSource(), music);
}

TEST(GameClipsTest, ShortDistinctAndAudible) {
    std::set<std::string> names;
    for (const sk::AudioClipPtr& c : {GameClips::Swallow(), GameClips::HoleResize(), GameClips::Throw(),
                                      GameClips::Income(), GameClips::Eat()}) {
        ASSERT_NE(c, nullptr);
        names.insert(c->Name());
        EXPECT_GT(c->Length(), 0.02f) << c->Name();
        EXPECT_LT(c->Length(), 0.8f) << c->Name();
        // The peak must lie above 0.3, so the clip can be heard, and not above 1, which is full
        // scale for float samples.
        EXPECT_GT(sk::Synth::Peak(*c), 0.3f) << c->Name();
        EXPECT_LE(sk::Synth::Peak(*c), 1.f) << c->Name();
    }
    // Equal names would merge in the set and leave fewer than five entries.
    EXPECT_EQ(names, (std::set<std::string>{"Swallow", "HoleResize", "Throw", "Income", "Eat"}));
    EXPECT_EQ(GameClips::Swallow(), GameClips::Swallow());  // built once
}

// The music loops are timed by their length before anything synthesises them.
TEST(GameClipsTest, EveryClipIsAsLongAsItSaysBeforeItIsMade) {
    // Lines logged earlier would otherwise count against the clips made below.
    sk::Log::ClearLines();
    for (const sk::AudioClipPtr& c :
         {GameClips::Swallow(), GameClips::HoleResize(), GameClips::Throw(), GameClips::Income(),
          GameClips::Eat(), GameClips::DefaultMusic(), GameClips::CoinMusic()}) {
        // A maker that disagrees with the length is logged (and the samples fitted to it).
        c->Samples();
    }
    // The streamed message is evaluated only when the check fails, and then there is at least one
    // line, so front() is never called on an empty list.
    EXPECT_TRUE(sk::Log::Lines().empty()) << sk::Log::Lines().front();
}

}  // namespace
