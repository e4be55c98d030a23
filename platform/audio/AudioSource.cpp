/*
 * Works out playback as arithmetic on game time: the clip position saved at the last rebase plus
 * the time since, scaled by pitch. Nothing advances per frame; IsPlaying and Time compute the
 * position when asked. Changes to pitch or looping first fold the elapsed part into the saved
 * position, while Play and Stop reset it and tell the device.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioDevice.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

namespace sk {

namespace {
// Floating game time adds up 1/60 steps; a clip whose end falls within this of "now" is over.
constexpr double kEndEpsilon = 1e-5;
}  // namespace

double AudioSource::Now() const {
    return gameObject().scene().engine().TimeSinceLevelLoad();
}

AudioDevice* AudioSource::Device() const {
    return &gameObject().scene().engine().Module<AudioDevice>();
}

double AudioSource::PlayedSeconds() const {
    if (!m_Playing) return 0.0;
    return m_PlayedAtStart + (Now() - m_StartTime) * static_cast<double>(m_Pitch);
}

// Moves the origin to now without moving the position. The position is saved first because
// PlayedSeconds still needs the old m_StartTime.
void AudioSource::Rebase() {
    if (!m_Playing) return;
    m_PlayedAtStart = PlayedSeconds();
    m_StartTime = Now();
}

void AudioSource::SetClip(AudioClipPtr clip) {
    if (clip == m_Clip) return;
    Stop();
    m_Clip = std::move(clip);
}

void AudioSource::SetLoop(bool loop) {
    if (loop == m_Loop) return;
    if (m_Playing && m_Clip && m_Clip->Length() > 0.f) {
        // Turning looping off mid-loop finishes the loop under way rather than ending at once.
        Rebase();
        // With 3.25 s played of a 1 s clip this keeps 0.25, leaving 0.75 to play; 3.25 would
        // already count as past the end.
        if (!loop) m_PlayedAtStart = std::fmod(m_PlayedAtStart, static_cast<double>(m_Clip->Length()));
    }
    m_Loop = loop;
}

void AudioSource::SetVolume(float volume) {
    m_Volume = std::isfinite(volume) ? std::clamp(volume, 0.f, 1.f) : 0.f;
}

void AudioSource::SetPitch(float pitch) {
    // OpenAL needs a positive pitch, and game time must move the clip forward.
    const float p = std::isfinite(pitch) ? std::clamp(pitch, kMinPitch, kMaxPitch) : 1.f;
    // Must run while m_Pitch is still the old value, or the new pitch would also rescale the time
    // already played.
    Rebase();
    m_Pitch = p;
}

void AudioSource::SetSpatialBlend(float blend) {
    m_SpatialBlend = std::isfinite(blend) ? std::clamp(blend, 0.f, 1.f) : 0.f;
}

void AudioSource::Play() {
    if (!m_Clip) return;
    m_Playing = true;
    m_PlayedAtStart = 0.0;
    m_StartTime = Now();
    ++m_PlayId;
    Device()->Touch(*this);
}

void AudioSource::Stop() {
    if (!m_Playing) return;
    m_Playing = false;
    m_PlayedAtStart = 0.0;
    if (auto* d = gameObject().scene().engine().FindModule<AudioDevice>()) d->Touch(*this);
}

// m_Playing stays true after a one-shot runs out, so the end is found by this comparison, not by
// the flag.
bool AudioSource::IsPlaying() const {
    if (!m_Playing || !m_Clip) return false;
    if (m_Loop) return true;
    return PlayedSeconds() < static_cast<double>(m_Clip->Length()) - kEndEpsilon;
}

float AudioSource::Time() const {
    if (!IsPlaying()) return 0.f;
    const double played = PlayedSeconds();
    const double len = m_Clip->Length();
    // A looping clip of zero length still counts as playing, and fmod by 0 would give NaN.
    if (len <= 0.0) return 0.f;
    return static_cast<float>(m_Loop ? std::fmod(played, len) : std::min(played, len));
}

void AudioSource::OnEnable() {
    if (m_PlayOnAwake && m_Clip) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    m_Playing = false;
    if (auto* d = gameObject().scene().engine().FindModule<AudioDevice>()) d->Forget(*this);
}

}  // namespace sk
