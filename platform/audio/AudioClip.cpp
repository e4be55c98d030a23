#include "platform/audio/AudioClip.h"

#include <cmath>

#include "platform/core/Log.h"

namespace sk {

namespace {
// A NaN or infinite sample would poison every mix it enters.
void Sanitize(std::vector<float>& samples) {
    for (float& s : samples)
        if (!std::isfinite(s)) s = 0.f;
}
}  // namespace

void AudioClip::CheckRate(int sampleRate) {
    if (m_SampleRate < 1) {
        Log::Error("AudioClip \"" + m_Name + "\": sample rate " + std::to_string(sampleRate) +
                   " is not positive; using 44100");
        m_SampleRate = 44100;
    }
}

AudioClip::AudioClip(std::string name, std::vector<float> samples, int sampleRate)
    : m_Name(std::move(name)),
      m_Count(samples.size()),
      m_SampleRate(sampleRate),
      m_Samples(std::move(samples)) {
    CheckRate(sampleRate);
    Sanitize(m_Samples);
}

AudioClip::AudioClip(std::string name, std::size_t sampleCount, int sampleRate,
                     std::function<std::vector<float>()> render)
    : m_Name(std::move(name)), m_Count(sampleCount), m_SampleRate(sampleRate), m_Render(std::move(render)) {
    CheckRate(sampleRate);
    m_Ready = !m_Render;
}

const std::vector<float>& AudioClip::Samples() const {
    if (m_Ready.load(std::memory_order_acquire)) return m_Samples;
    std::lock_guard<std::mutex> lock(m_Making);
    if (!m_Ready.load(std::memory_order_relaxed)) {
        m_Samples = m_Render();
        // The length was told before the samples existed (a sound already timed by it): keep
        // it, and say that the maker disagreed.
        if (m_Samples.size() != m_Count)
            Log::Error("AudioClip \"" + m_Name + "\": made " + std::to_string(m_Samples.size()) +
                       " samples, its length says " + std::to_string(m_Count));
        m_Samples.resize(m_Count, 0.f);
        Sanitize(m_Samples);
        // What it was made from can go now.
        m_Render = nullptr;
        m_Ready.store(true, std::memory_order_release);
    }
    return m_Samples;
}

AudioClipPtr AudioClip::Create(std::string name, std::vector<float> samples, int sampleRate) {
    return std::make_shared<AudioClip>(std::move(name), std::move(samples), sampleRate);
}

AudioClipPtr AudioClip::Deferred(std::string name, std::size_t sampleCount, int sampleRate,
                                 std::function<std::vector<float>()> render) {
    return std::make_shared<AudioClip>(std::move(name), sampleCount, sampleRate, std::move(render));
}

}  // namespace sk
