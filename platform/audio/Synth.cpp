/*
 * Builds clips by computing their samples, and derives new clips from existing ones. Each builder
 * settles the rate and sample count at once, then hands AudioClip::Deferred a lambda that makes
 * the samples later. The announced count and the lambda's result have to agree, so both sides go
 * through the same rounding helpers. Mix and Concat convert their inputs to the rate of the first
 * clip that is not null, and skip null ones. The single-clip effects keep their input's rate and
 * return null for a null input.
 */
#include "platform/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/Random.h"

namespace sk::Synth {

namespace {

size_t SampleCount(float seconds, int rate) {
    if (!std::isfinite(seconds) || seconds <= 0.f || rate < 1) return 0;
    return static_cast<size_t>(std::lround(static_cast<double>(seconds) * rate));
}

int Rate(int rate) {
    return rate < 1 ? kDefaultRate : rate;
}

// Phase is counted in cycles, not radians, and only its fraction matters, so 2.25 reads the same
// as 0.25. Triangle and saw start a cycle at -1, the square at 1 and the sine at 0.
float WaveAt(Wave wave, double phase) {
    const double p = phase - std::floor(phase);  // 0..1
    switch (wave) {
        case Wave::Sine:
            return static_cast<float>(std::sin(2.0 * std::numbers::pi * p));
        case Wave::Square:
            return p < 0.5 ? 1.f : -1.f;
        case Wave::Triangle:
            return static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
        case Wave::Saw:
            return static_cast<float>(2.0 * p - 1.0);
    }
    return 0.f;
}

// How many samples At gives, known without the samples.
size_t SamplesAt(const AudioClip& clip, int rate) {
    // Mirrors the same shortcut in At, which returns the samples untouched. Going through seconds
    // here could round to a different count.
    if (clip.SampleRate() == rate) return static_cast<size_t>(clip.SampleCount());
    return SampleCount(clip.Length(), rate);
}

// Samples of `clip` at `rate`, linearly resampled when the rates differ.
std::vector<float> At(const AudioClip& clip, int rate) {
    if (clip.SampleRate() == rate) return clip.Samples();
    const auto& in = clip.Samples();
    const size_t n = SampleCount(clip.Length(), rate);
    std::vector<float> out(n);
    // Input samples per output sample. From 22050 to 44100 the step is 0.5, so output 3 reads
    // position 1.5, halfway between inputs 1 and 2.
    const double step = static_cast<double>(clip.SampleRate()) / rate;
    for (size_t i = 0; i < n; ++i) {
        const double x = i * step;
        const size_t a = static_cast<size_t>(x);
        const double f = x - a;
        const float va = a < in.size() ? in[a] : 0.f;
        // The last input sample has no right neighbour, so its value is held rather than read past
        // the end.
        const float vb = a + 1 < in.size() ? in[a + 1] : va;
        out[i] = static_cast<float>(va + (vb - va) * f);
    }
    return out;
}

}  // namespace

AudioClipPtr ToneSweep(std::string name, Wave wave, float startHz, float endHz, float seconds,
                       float amplitude, Sweep sweep, int sampleRate) {
    const int rate = Rate(sampleRate);
    const size_t n = SampleCount(seconds, rate);
    if (!std::isfinite(startHz)) startHz = 0.f;
    // Falls back to startHz, which must therefore have been made finite by the line before.
    if (!std::isfinite(endHz)) endHz = startHz;
    return AudioClip::Deferred(std::move(name), n, rate, [=] {
        std::vector<float> out(n);
        // The exponential form divides by startHz and needs a positive ratio, so a sweep touching
        // 0 or below becomes linear.
        const bool expo = sweep == Sweep::Exponential && startHz > 0.f && endHz > 0.f;
        double phase = 0.0;
        for (size_t i = 0; i < n; ++i) {
            // Runs from 0 to exactly 1 at the last sample; a single sample would otherwise divide
            // by zero.
            const double u = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
            // Halfway from 100 to 400 Hz the exponential sweep is at 200, equal steps in pitch,
            // while the linear one is at 250.
            const double hz = expo ? startHz * std::pow(static_cast<double>(endHz) / startHz, u)
                                   : startHz + (endHz - startHz) * u;
            out[i] = amplitude * WaveAt(wave, phase);
            // Integrating the frequency keeps the sweep free of phase jumps.
            phase += hz / rate;
        }
        return out;
    });
}

AudioClipPtr Noise(std::string name, float seconds, float amplitude, uint64_t seed, float lowPassHz,
                   int sampleRate) {
    const int rate = Rate(sampleRate);
    const size_t n = SampleCount(seconds, rate);
    return AudioClip::Deferred(std::move(name), n, rate, [=] {
        std::vector<float> out(n);
        // A local copy, so running the lambda again starts from the same seed and gives the same
        // noise.
        uint64_t state = seed;
        // One-pole low-pass: y += a (x - y), a from the cut-off frequency.
        const float a = lowPassHz > 0.f
                            ? static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * lowPassHz / rate))
                            : 1.f;
        float y = 0.f;
        for (size_t i = 0; i < n; ++i) {
            // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^24 gives 0 up
            // to just under 1, then scaling gives -1 up to just under 1.
            const float x =
                static_cast<float>(Random::SplitMix(state) >> 40) / static_cast<float>(1ull << 24) * 2.f -
                1.f;
            y += a * (x - y);
            out[i] = amplitude * y;
        }
        return out;
    });
}

AudioClipPtr Silence(std::string name, float seconds, int sampleRate) {
    const int rate = Rate(sampleRate);
    const size_t n = SampleCount(seconds, rate);
    return AudioClip::Deferred(std::move(name), n, rate, [n] { return std::vector<float>(n, 0.f); });
}

// With the default envelope and a 1 s sound, t = 0.03 is halfway through the decay and gives 0.85;
// t = 0.95 is halfway through the release and gives 0.7 * 0.5 = 0.35. An attack or decay of 0 is
// never divided by, since its branch cannot be taken.
float EnvelopeGain(const Envelope& env, float t, float length) {
    const float attack = std::max(env.Attack, 0.f);
    const float decay = std::max(env.Decay, 0.f);
    const float release = std::max(env.Release, 0.f);
    const float sustain = std::clamp(env.Sustain, 0.f, 1.f);
    if (t < 0.f || t > length) return 0.f;
    float g;
    if (t < attack)
        g = t / attack;
    else if (t < attack + decay)
        g = 1.f + (sustain - 1.f) * (t - attack) / decay;
    else
        g = sustain;
    // The release ends with the sound; on a short sound it starts wherever the curve is.
    const float releaseStart = length - release;
    // Multiplies the curve instead of replacing it. When the release outlasts the sound, the
    // factor already starts below 1: a 0.05 s sound with a 0.1 s release begins at 0.5.
    if (release > 0.f && t > releaseStart) g *= std::max(0.f, (length - t) / release);
    return g;
}

AudioClipPtr ApplyEnvelope(const AudioClipPtr& clip, const Envelope& env) {
    if (!clip) return nullptr;
    return AudioClip::Deferred(
        clip->Name(), SamplesAt(*clip, clip->SampleRate()), clip->SampleRate(), [clip, env] {
            std::vector<float> out = clip->Samples();
            const float rate = static_cast<float>(clip->SampleRate());
            // Measured to the last sample, so a release ends on exactly 0 (no click).
            const float length = out.empty() ? 0.f : static_cast<float>(out.size() - 1) / rate;
            for (size_t i = 0; i < out.size(); ++i)
                out[i] *= EnvelopeGain(env, static_cast<float>(i) / rate, length);
            return out;
        });
}

AudioClipPtr Mix(std::string name, const std::vector<MixPart>& parts) {
    int rate = 0;
    for (const MixPart& p : parts)
        if (p.Clip) {
            rate = p.Clip->SampleRate();
            break;
        }
    if (rate == 0) return AudioClip::Create(std::move(name), {}, kDefaultRate);
    size_t n = 0;
    // Offset and clip are rounded separately, as in the lambda; rounding their sum in seconds
    // could be one sample off. A 1 s clip offset by 0.5 s ends at 22050 + 44100 = 66150 samples at
    // 44100.
    for (const MixPart& p : parts)
        if (p.Clip) n = std::max(n, SampleCount(std::max(p.Offset, 0.f), rate) + SamplesAt(*p.Clip, rate));
    return AudioClip::Deferred(std::move(name), n, rate, [parts, rate, n] {
        // Grown part by part, not cut to the length worked out above: the clip checks the two agree.
        std::vector<float> out;
        out.reserve(n);
        for (const MixPart& p : parts) {
            if (!p.Clip) continue;
            const std::vector<float> in = At(*p.Clip, rate);
            const size_t offset = SampleCount(std::max(p.Offset, 0.f), rate);
            // Grows only when this part ends later than all before it, and any gap before its
            // offset is filled with silence.
            if (out.size() < offset + in.size()) out.resize(offset + in.size(), 0.f);
            // Overlapping parts add up without limiting, so two peaks of 0.8 can reach 1.6;
            // Normalize can bring the result back down.
            for (size_t i = 0; i < in.size(); ++i) out[offset + i] += p.Gain * in[i];
        }
        return out;
    });
}

AudioClipPtr Concat(std::string name, const std::vector<AudioClipPtr>& clips) {
    int rate = 0;
    for (const AudioClipPtr& c : clips)
        if (c) {
            rate = c->SampleRate();
            break;
        }
    if (rate == 0) return AudioClip::Create(std::move(name), {}, kDefaultRate);
    size_t n = 0;
    // Summed clip by clip because each is rounded by itself when resampled.
    for (const AudioClipPtr& c : clips)
        if (c) n += SamplesAt(*c, rate);
    return AudioClip::Deferred(std::move(name), n, rate, [clips, rate, n] {
        std::vector<float> out;
        out.reserve(n);
        for (const AudioClipPtr& c : clips) {
            if (!c) continue;
            const std::vector<float> in = At(*c, rate);
            out.insert(out.end(), in.begin(), in.end());
        }
        return out;
    });
}

// The result is not clamped, so a large gain can push samples beyond 1, and a negative one flips
// their sign.
AudioClipPtr Gain(const AudioClipPtr& clip, float gain) {
    if (!clip) return nullptr;
    return AudioClip::Deferred(clip->Name(), SamplesAt(*clip, clip->SampleRate()), clip->SampleRate(),
                               [clip, gain] {
                                   std::vector<float> out = clip->Samples();
                                   for (float& s : out) s *= gain;
                                   return out;
                               });
}

AudioClipPtr Normalize(const AudioClipPtr& clip, float peak) {
    if (!clip) return nullptr;
    // The loudest sample is known only once the samples are: the scaling waits for them too.
    return AudioClip::Deferred(clip->Name(), SamplesAt(*clip, clip->SampleRate()), clip->SampleRate(),
                               [clip, peak] {
                                   std::vector<float> out = clip->Samples();
                                   const float p = Peak(*clip);
                                   if (p <= 0.f) return out;
                                   // A loudest sample of 0.45 with a target of 0.9 gives a gain of
                                   // 2; quiet clips are raised as well as loud ones lowered.
                                   const float gain = peak / p;
                                   for (float& s : out) s *= gain;
                                   return out;
                               });
}

AudioClipPtr Renamed(const AudioClipPtr& clip, std::string name) {
    if (!clip) return nullptr;
    return AudioClip::Deferred(std::move(name), SamplesAt(*clip, clip->SampleRate()), clip->SampleRate(),
                               [clip] { return clip->Samples(); });
}

// Uses absolute values, so a negative swing counts as much as a positive one; an empty clip gives
// 0.
float Peak(const AudioClip& clip) {
    float p = 0.f;
    for (float s : clip.Samples()) p = std::max(p, std::abs(s));
    return p;
}

float Rms(const AudioClip& clip) {
    if (clip.Samples().empty()) return 0.f;
    // Summed in double so that small squares are not lost against a large running total on long
    // clips. A full-scale sine over whole cycles comes to about 0.707.
    double sum = 0.0;
    for (float s : clip.Samples()) sum += static_cast<double>(s) * s;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(clip.Samples().size())));
}

}  // namespace sk::Synth
