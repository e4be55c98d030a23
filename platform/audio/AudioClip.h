#pragma once
// A sound held in memory: mono float samples in -1..1 at a sample rate.
#include <memory>
#include <string>
#include <vector>

namespace sk {

class AudioClip;
using AudioClipPtr = std::shared_ptr<AudioClip>;

class AudioClip {
public:
    // A sample rate below 1 is an error: it is logged and 44100 is used instead.
    AudioClip(std::string name, std::vector<float> samples, int sampleRate = 44100);
    static AudioClipPtr Create(std::string name, std::vector<float> samples, int sampleRate = 44100);

    const std::string& Name() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }
    const std::vector<float>& Samples() const { return m_Samples; }
    int SampleRate() const { return m_SampleRate; }
    int SampleCount() const { return static_cast<int>(m_Samples.size()); }
    // Seconds at pitch 1.
    float Length() const { return static_cast<float>(m_Samples.size()) / static_cast<float>(m_SampleRate); }

private:
    std::string m_Name;
    std::vector<float> m_Samples;
    int m_SampleRate;
};

}  // namespace sk
