/*
 * Plays each effect on a child object with its own source, which the scene destroys after the
 * clip's length unless it loops; flat and positional sounds share one path and differ only in
 * spatial blend. Music keeps a single source, made by the first PlayMusic and reused. The sound
 * switch is read only when an effect starts, so running effects play on, while the music switch
 * acts at once.
 */
#include "game/audio/AudioManager.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"

void AudioManager::OnCreate() {
    Instance = this;
    LoadState();
}

void AudioManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void AudioManager::LoadState() {
    // Nothing is read from storage. The music switch starts on, so the call from OnCreate stops
    // nothing unless it was turned off before.
    if (!m_MusicState && m_BGMusic) m_BGMusic->Stop();
}

sk::GameObject* AudioManager::Play2DSound(const sk::AudioClipPtr& Clip, float Pitch, float VolumeMultiplier,
                                          bool Looped) {
    return PlaySound(Clip, Pitch, VolumeMultiplier, Looped, 0.f);
}

sk::GameObject* AudioManager::Play3DSound(const sk::AudioClipPtr& Clip, float Pitch, float VolumeMultiplier,
                                          bool Looped) {
    return PlaySound(Clip, Pitch, VolumeMultiplier, Looped, 1.f);
}

sk::GameObject* AudioManager::PlaySound(const sk::AudioClipPtr& Clip, float Pitch, float VolumeMultiplier,
                                        bool Looped, float SpatialBlend) {
    if (!m_SoundState) return nullptr;
    // Without a clip there is nothing to hear and no length to destroy the object after.
    if (!Clip) {
        sk::Log::Warn("AudioManager: sound requested without a clip; nothing played");
        return nullptr;
    }
    sk::Scene& scene = gameObject().scene();
    sk::GameObject& sound = scene.CreateObject(std::string(kSoundPrefix) + Clip->Name());
    sound.transform().SetParent(&transform(), true);
    auto& source = sound.AddComponent<sk::AudioSource>();
    source.SetPlayOnAwake(false);
    source.SetClip(Clip);
    source.SetLoop(Looped);
    source.SetSpatialBlend(SpatialBlend);
    // Fixed when the sound starts: a later SetSoundVolume reaches only later sounds. A volume of
    // 0.5 with multiplier 0.8 gives 0.4.
    source.SetVolume(m_SoundVolume * VolumeMultiplier);
    source.SetPitch(Pitch);
    source.Play();
    // The clip's nominal length, whatever the pitch: a low pitch cuts the tail off.
    if (!Looped) scene.Destroy(sound, Clip->Length());
    // Unless the sound loops, the pointer must not be used past the clip's length; a looping one
    // is left for the caller to end.
    return &sound;
}

void AudioManager::PlayMusic(const sk::AudioClipPtr& Clip, float MusicVolume) {
    if (!m_BGMusic) {
        sk::GameObject& music = gameObject().scene().CreateObject(kMusicObjectName);
        m_BGMusic = &music.AddComponent<sk::AudioSource>();
    }
    m_BGMusic->SetLoop(true);
    m_BGMusic->SetSpatialBlend(0.f);
    m_BGMusic->SetPlayOnAwake(true);
    m_BGMusic->gameObject().transform().SetParent(&transform(), true);
    m_BGMusic->SetVolume(MusicVolume);
    m_BGMusic->SetClip(Clip);
    m_BGMusic->Play();
    // The clip stays set on the stopped source, so SetMusicState(true) can start it later.
    if (!m_MusicState) m_BGMusic->Stop();
}

void AudioManager::SetMusicState(bool Value) {
    m_MusicState = Value;
    if (!m_BGMusic) return;
    if (m_MusicState && !m_BGMusic->IsPlaying())
        m_BGMusic->Play();
    else if (!m_MusicState && m_BGMusic->IsPlaying())
        m_BGMusic->Stop();
}

void AudioManager::SetSoundState(bool Value) {
    m_SoundState = Value;
}

void AudioManager::SetSoundVolume(float Volume) {
    m_SoundVolume = Volume;
}
