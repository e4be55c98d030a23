#pragma once
// The game's sound room (game/audio). Offers: the sound effects and music of the game, played
// through platform/audio, and the game's synthesised clips. Depends on: platform/core, audio.
// Limits: switches and volume live for a scene only; nothing is stored.

#include <memory>
#include <string>

#include "platform/core/Component.h"

namespace sk {
class AudioClip;
class AudioSource;
class GameObject;
using AudioClipPtr = std::shared_ptr<AudioClip>;
}  // namespace sk

// Plays the game's sound effects as short-lived objects with their own source, and can run one
// background music source. Switches and volume are not stored: every scene starts with both on.
class AudioManager : public sk::Component {
public:
    static inline AudioManager* Instance = nullptr;
    // Sound objects are named this prefix followed by the clip's name.
    static constexpr const char* kSoundPrefix = "SFX_";
    static constexpr const char* kMusicObjectName = "BGMusic";

    void OnCreate() override;
    void OnDestroy() override;

    // A flat sound; returns its object, or null when sound is off or there is no clip.
    sk::GameObject* Play2DSound(const sk::AudioClipPtr& Clip, float Pitch = 1.f, float VolumeMultiplier = 1.f,
                                bool Looped = false);
    // The same, fully positional.
    sk::GameObject* Play3DSound(const sk::AudioClipPtr& Clip, float Pitch = 1.f, float VolumeMultiplier = 1.f,
                                bool Looped = false);
    void PlayMusic(const sk::AudioClipPtr& Clip, float MusicVolume);
    void SetMusicState(bool Value);
    void SetSoundState(bool Value);
    void SetSoundVolume(float Volume);
    void LoadState();

    bool GetMusicState() const { return m_MusicState; }
    bool GetSoundState() const { return m_SoundState; }
    float GetSoundVolume() const { return m_SoundVolume; }
    sk::AudioSource* GetMusicSource() const { return m_BGMusic; }

private:
    sk::GameObject* PlaySound(const sk::AudioClipPtr& Clip, float Pitch, float VolumeMultiplier, bool Looped,
                              float SpatialBlend);

    bool m_MusicState = true;
    bool m_SoundState = true;
    float m_SoundVolume = 1.f;
    sk::AudioSource* m_BGMusic = nullptr;
};
