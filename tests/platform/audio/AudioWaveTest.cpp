// Listens to what OpenAL Soft really mixes: the test runs itself again in a child process with
// the wave-file backend, plays a tone there, and analyses the written file. The backend is read
// from the environment once per process, hence the child.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/Synth.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

using namespace sk;

namespace {

// Parent and child are the same binary, so the tone played and the tone looked for share these
// values.
constexpr float kToneHz = 440.f;
constexpr float kToneSeconds = 0.4f;

struct Wav {
    int rate = 0;
    std::vector<float> mono;
};

// Copying bytes avoids a misaligned read. The value is taken in the machine's byte order, which
// matches the file's on little-endian hosts. The caller must make sure that four bytes exist at
// the offset.
uint32_t U32(const std::string& d, size_t at) {
    uint32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}
uint16_t U16(const std::string& d, size_t at) {
    uint16_t v;
    std::memcpy(&v, d.data() + at, 2);
    return v;
}

// PCM 8/16-bit or 32-bit float, plain or extensible; channels averaged to mono.
bool ReadWav(const std::string& path, Wav& out, std::string& why) {
    std::ifstream f(path, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A file that could not be opened reads as empty and is turned away here too. The smallest
    // plain file has 44 header bytes: 12 for RIFF/WAVE, 24 for the format chunk and 8 for the data
    // chunk's header.
    if (d.size() < 44 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WAVE") != 0) {
        why = "not a RIFF/WAVE file (" + std::to_string(d.size()) + " bytes)";
        return false;
    }
    int format = 0, channels = 0, bits = 0;
    size_t at = 12;
    // Each chunk starts with a 4-byte name and a 4-byte size, so fewer than 8 bytes left means the
    // end.
    while (at + 8 <= d.size()) {
        const std::string id = d.substr(at, 4);
        uint32_t size = U32(d, at + 4);
        const size_t body = at + 8;
        if (id == "fmt ") {
            format = U16(d, body);
            channels = U16(d, body + 2);
            out.rate = static_cast<int>(U32(d, body + 4));
            bits = U16(d, body + 14);
            // In the extensible layout the real format code is the first two bytes of the
            // sub-format field, 24 bytes into the chunk.
            if (format == 0xFFFE && size >= 40) format = U16(d, body + 24);
        } else if (id == "data") {
            // A writer killed early leaves the size unset: take what is there.
            if (size == 0 || body + size > d.size()) size = static_cast<uint32_t>(d.size() - body);
            const int bytes = bits / 8;
            // Still zero if no format chunk came before the data; the samples cannot be read then,
            // and the function fails.
            if (channels < 1 || bytes < 1) break;
            // The division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a
            // frame, give 2 frames.
            const size_t frames = size / (static_cast<size_t>(bytes) * channels);
            out.mono.resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                float sum = 0.f;
                for (int c = 0; c < channels; ++c) {
                    // Channels are interleaved: in 16-bit stereo, frame 3 of channel 1 is at (3 *
                    // 2 + 1) * 2 = 14 bytes into the data.
                    const size_t p = body + (i * channels + c) * bytes;
                    float v = 0.f;
                    if (format == 3 && bits == 32) {
                        std::memcpy(&v, d.data() + p, 4);
                    } else if (format == 1 && bits == 16) {
                        v = static_cast<int16_t>(U16(d, p)) / 32768.f;
                    } else if (format == 1 && bits == 8) {
                        // 8-bit samples are unsigned around 128, so 0 becomes -1 and 128 becomes
                        // 0; 16-bit ones are signed already.
                        v = (static_cast<uint8_t>(d[p]) - 128) / 128.f;
                    } else {
                        why = "unsupported format " + std::to_string(format) + "/" + std::to_string(bits);
                        return false;
                    }
                    sum += v;
                }
                out.mono[i] = sum / channels;
            }
            return true;
        }
        // Chunks are padded to an even length, and the size leaves out the pad byte: a 5-byte
        // chunk takes up 6.
        at = body + size + (size & 1);
    }
    why = "no data chunk";
    return false;
}

// Power of one frequency over a window (Goertzel).
double Power(const std::vector<float>& s, size_t from, size_t n, int rate, double hz) {
    // The angle the wave turns through per sample; acos(-1) is pi.
    const double w = 2.0 * std::acos(-1.0) * hz / rate;
    const double k = 2.0 * std::cos(w);
    double a = 0.0, b = 0.0;
    for (size_t i = from; i < from + n && i < s.size(); ++i) {
        const double c = s[i] + k * a - b;
        b = a;
        a = c;
    }
    // Dividing by n squared makes windows of different lengths comparable: a steady sine of
    // amplitude A gives about A * A / 4. The window must not be empty.
    return (a * a + b * b - k * a * b) / static_cast<double>(n * n);
}

}  // namespace

// The child: only runs when the parent below asked for it.
TEST(AudioWaveChild, PlaysAToneIntoTheWaveWriter) {
    // The variable both marks the process as the child and names the file through which it reports
    // back.
    const char* marker = std::getenv("SK_WAVE_CHILD_MARKER");
    if (!marker) GTEST_SKIP() << "runs as the child of AudioWave.ToneIsReallyInTheOutput";
    Log::SetEcho(false);
    {
        Engine engine;
        engine.SetBuildList({{"A", [](Scene& s) { s.CreateObject("Ears").AddComponent<AudioListener>(); }}});
        engine.LoadSceneNow(0);
        AudioDevice& device = engine.Module<AudioDevice>();
        if (!device.IsOpen()) {
            // Having no device is not a failure: the child ends normally and the parent turns this
            // text into a skip.
            std::ofstream(marker) << "unavailable: " << device.DeviceName();
            return;
        }
        auto& src = engine.scene().CreateObject("Tone").AddComponent<AudioSource>();
        src.SetClip(Synth::Tone("a440", Synth::Wave::Sine, kToneHz, kToneSeconds, 0.8f));
        // Silence first, so the file shows where the tone starts.
        for (int i = 0; i < 12; ++i) {
            engine.Frame(1.f / 60);
            // The engine's clock is stepped by hand while the device mixes in real time. Without
            // the sleep these 0.2 s of silence would pass almost at once and be missing from the
            // file.
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        src.Play();
        // One second of frames outlasts the 0.4 s tone, so the source ends by itself before the
        // device closes.
        for (int i = 0; i < 60; ++i) {
            engine.Frame(1.f / 60);
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        EXPECT_FALSE(src.IsPlaying());
    }  // closing the device finishes the file
    // Written after the engine is gone, so the parent sees this word only when the device has been
    // closed.
    std::ofstream(marker) << "done";
}

TEST(AudioWave, ToneIsReallyInTheOutput) {
    // Keeps a child from starting children of its own, should its filter ever let this test
    // through.
    if (std::getenv("SK_WAVE_CHILD_MARKER")) GTEST_SKIP() << "child run";
    // The process id keeps test runs going on at the same time out of each other's files.
    const std::string dir = ::testing::TempDir() + "sk_wave_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    const std::string wav = dir + "/out.wav", conf = dir + "/alsoft.conf", marker = dir + "/marker";
    std::ofstream(conf) << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                           "[wave]\nfile = "
                        << wav << "\n";
    char exe[4096] = {};
    // readlink adds no terminator; leaving the last byte of the zeroed buffer unused keeps the
    // path a valid string.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string cmd = "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf + "' SK_WAVE_CHILD_MARKER='" + marker +
                            "' '" + exe + "' --gtest_filter=AudioWaveChild.* > '" + dir + "/child.log' 2>&1";
    // Waits for the child to exit, so the marker and the wave file are complete when read.
    const int rc = std::system(cmd.c_str());
    std::ifstream m(marker);
    std::string state((std::istreambuf_iterator<char>(m)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rc, 0) << "child failed; see " << dir << "/child.log";
    if (state.rfind("unavailable", 0) == 0) GTEST_SKIP() << "wave backend " << state;
    ASSERT_EQ(state, "done");
    if (!std::ifstream(wav)) GTEST_SKIP() << "the wave backend wrote no file";

    Wav w;
    std::string why;
    ASSERT_TRUE(ReadWav(wav, w, why)) << why;
    ASSERT_GT(w.rate, 0);
    // Loudness in 10 ms blocks: find where the tone is.
    const size_t block = static_cast<size_t>(w.rate / 100);
    size_t first = 0, last = 0, loud = 0;
    for (size_t b = 0; b + block <= w.mono.size(); b += block) {
        double e = 0.0;
        for (size_t i = b; i < b + block; ++i) e += w.mono[i] * w.mono[i];
        if (std::sqrt(e / block) > 0.05) {
            // Only the first loud block sets the start, while each loud block moves the end, so a
            // quiet gap inside the tone still counts towards its length.
            if (!loud) first = b;
            last = b + block;
            ++loud;
        }
    }
    ASSERT_GT(loud, 0u) << "the output is silent (" << w.mono.size() << " frames)";
    EXPECT_GT(first, 0u) << "the file starts with silence before Play";
    const double seconds = static_cast<double>(last - first) / w.rate;
    EXPECT_NEAR(seconds, kToneSeconds, 0.12) << "tone length in the output";
    // Its pitch: the energy sits at 440 Hz, not at neighbours.
    const size_t n = std::min<size_t>(last - first, static_cast<size_t>(w.rate / 5));
    // The window is at most a fifth of a second: at 44100 Hz that is 8820 samples, or 88 cycles of
    // the tone.
    const double at = Power(w.mono, first, n, w.rate, kToneHz);
    for (double other : {220.0, 330.0, 660.0, 880.0})
        EXPECT_GT(at, 50.0 * Power(w.mono, first, n, w.rate, other)) << other << " Hz";
    // Reached only when no assertion or skip has returned earlier; in those cases the folder
    // stays, with the child's log in it.
    std::system(("rm -rf '" + dir + "'").c_str());
}
