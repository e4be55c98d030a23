#pragma once
// A sound held in memory: mono float samples in -1..1 at a sample rate. A clip may be made with
// its samples deferred: its length is known at once, its samples are computed on first use, so
// a run that never sounds it (headless, audio off) never pays for them.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sk {

class AudioClip;
using AudioClipPtr = std::shared_ptr<AudioClip>;

class AudioClip {
public:
    // A sample rate below 1 is an error: it is logged and 44100 is used instead.
    AudioClip(std::string name, std::vector<float> samples, int sampleRate = 44100);
    // `render` gives the samples when they are first asked for; it is called once at most, on
    // the thread that asks. What it returns is cut or padded with silence to `sampleCount` (and
    // the difference logged as an error), so the length told before is the length heard.
    AudioClip(std::string name, std::size_t sampleCount, int sampleRate,
              std::function<std::vector<float>()> render);
    static AudioClipPtr Create(std::string name, std::vector<float> samples, int sampleRate = 44100);
    static AudioClipPtr Deferred(std::string name, std::size_t sampleCount, int sampleRate,
                                 std::function<std::vector<float>()> render);

    const std::string& Name() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }
    const std::vector<float>& Samples() const;
    int SampleRate() const { return m_SampleRate; }
    int SampleCount() const { return static_cast<int>(m_Count); }
    // Seconds at pitch 1.
    float Length() const { return static_cast<float>(m_Count) / static_cast<float>(m_SampleRate); }

private:
    void CheckRate(int sampleRate);

    std::string m_Name;
    std::size_t m_Count;
    int m_SampleRate;
    // Set once the samples are there (at once for a clip made with them); the mutex lets only
    // one caller run the maker.
    mutable std::atomic<bool> m_Ready{true};
    mutable std::mutex m_Making;
    mutable std::function<std::vector<float>()> m_Render;
    mutable std::vector<float> m_Samples;
};

}  // namespace sk
