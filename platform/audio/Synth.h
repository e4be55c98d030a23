#pragma once
// Clips built in code: the game's sound effects are synthesised, not loaded from files.
// Everything here is deterministic; noise takes its own seed and never touches sk::Random.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace sk::Synth {

inline constexpr int kDefaultRate = 44100;

enum class Wave { Sine, Square, Triangle, Saw };
enum class Sweep { Linear, Exponential };

// A tone whose frequency goes from `startHz` to `endHz` over `seconds`.
AudioClipPtr ToneSweep(std::string name, Wave wave, float startHz, float endHz, float seconds,
                       float amplitude = 1.f, Sweep sweep = Sweep::Linear, int sampleRate = kDefaultRate);
// A steady tone.
inline AudioClipPtr Tone(std::string name, Wave wave, float hz, float seconds, float amplitude = 1.f,
                         int sampleRate = kDefaultRate) {
    return ToneSweep(std::move(name), wave, hz, hz, seconds, amplitude, Sweep::Linear, sampleRate);
}
// White noise; `lowPassHz` > 0 smooths it with a one-pole low-pass (rumbles, thuds).
AudioClipPtr Noise(std::string name, float seconds, float amplitude, uint64_t seed, float lowPassHz = 0.f,
                   int sampleRate = kDefaultRate);
AudioClipPtr Silence(std::string name, float seconds, int sampleRate = kDefaultRate);

// Attack, decay and release in seconds; sustain is a level 0..1 held between decay and release.
// The release ends at the clip's end.
struct Envelope {
    float Attack = 0.005f;
    float Decay = 0.05f;
    float Sustain = 0.7f;
    float Release = 0.1f;
};
// The envelope's gain at time t of a sound lasting `length` seconds.
float EnvelopeGain(const Envelope& env, float t, float length);
AudioClipPtr ApplyEnvelope(const AudioClipPtr& clip, const Envelope& env);

// Sum of the clips, each starting at its offset and scaled by its gain; as long as the longest.
struct MixPart {
    AudioClipPtr Clip;
    float Gain = 1.f;
    float Offset = 0.f;  // seconds
};
AudioClipPtr Mix(std::string name, const std::vector<MixPart>& parts);
// The clips one after another.
AudioClipPtr Concat(std::string name, const std::vector<AudioClipPtr>& clips);
AudioClipPtr Gain(const AudioClipPtr& clip, float gain);
// Scaled so that the loudest sample reaches `peak`; a silent clip stays silent.
AudioClipPtr Normalize(const AudioClipPtr& clip, float peak = 0.9f);
// A copy with a new name.
AudioClipPtr Renamed(const AudioClipPtr& clip, std::string name);

// Measurements, for tests and tools.
float Peak(const AudioClip& clip);
float Rms(const AudioClip& clip);

}  // namespace sk::Synth
