#pragma once
// Plays one clip, flat (spatial blend 0) or positioned at its object (1). Playback is tracked
// in game time, so IsPlaying behaves the same with or without a sound device.
#include <cstdint>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"

namespace sk {

class AudioDevice;

class AudioSource : public Component {
public:
    AudioSource() = default;

    const AudioClipPtr& Clip() const { return m_Clip; }
    // Changing the clip stops the source.
    void SetClip(AudioClipPtr clip);
    bool Loop() const { return m_Loop; }
    void SetLoop(bool loop);
    float Volume() const { return m_Volume; }
    void SetVolume(float volume);  // clamped to 0..1
    float Pitch() const { return m_Pitch; }
    void SetPitch(float pitch);  // clamped to kMinPitch..kMaxPitch
    float SpatialBlend() const { return m_SpatialBlend; }
    void SetSpatialBlend(float blend);  // clamped to 0..1
    bool PlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    // Distance attenuation of positional sound: full volume within MinDistance.
    float MinDistance = 1.f;
    float MaxDistance = 500.f;

    // Plays the clip from its start (restarts if already playing). No clip: nothing.
    void Play();
    void Stop();
    // True from Play until the clip's length / pitch has passed in game time (always for a
    // looping clip), or until Stop.
    bool IsPlaying() const;
    // Seconds into the clip (wrapped for a looping clip); 0 when stopped.
    float Time() const;

    static constexpr float kMinPitch = 0.01f;
    static constexpr float kMaxPitch = 8.f;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class AudioDevice;
    double Now() const;
    // Clip seconds played so far, unwrapped.
    double PlayedSeconds() const;
    void Rebase();
    AudioDevice* Device() const;

    AudioClipPtr m_Clip;
    bool m_Loop = false;
    float m_Volume = 1.f;
    float m_Pitch = 1.f;
    float m_SpatialBlend = 0.f;
    bool m_PlayOnAwake = true;

    bool m_Playing = false;
    double m_StartTime = 0.0;      // game time of the last rebase
    double m_PlayedAtStart = 0.0;  // clip seconds played before the last rebase
    uint64_t m_PlayId = 0;         // bumped by every Play, so the device restarts its voice
};

}  // namespace sk
