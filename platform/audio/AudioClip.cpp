#include "platform/audio/AudioClip.h"

#include <cmath>

#include "platform/core/Log.h"

namespace sk {

AudioClip::AudioClip(std::string name, std::vector<float> samples, int sampleRate)
    : m_Name(std::move(name)), m_Samples(std::move(samples)), m_SampleRate(sampleRate) {
    if (m_SampleRate < 1) {
        Log::Error("AudioClip \"" + m_Name + "\": sample rate " + std::to_string(sampleRate) +
                   " is not positive; using 44100");
        m_SampleRate = 44100;
    }
    // A NaN or infinite sample would poison every mix it enters.
    for (float& s : m_Samples)
        if (!std::isfinite(s)) s = 0.f;
}

AudioClipPtr AudioClip::Create(std::string name, std::vector<float> samples, int sampleRate) {
    return std::make_shared<AudioClip>(std::move(name), std::move(samples), sampleRate);
}

}  // namespace sk
