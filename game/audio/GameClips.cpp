/*
 * Builds the game's sounds in code: each effect shapes tone sweeps or noise with an envelope,
 * layers them with a gain and a start time, and normalizes the mix, while the music loops chain
 * shaped notes end to end. The public functions keep their clip in a function-local static, so the
 * first call does the synthesis and later calls share the result. C++ runs such an initializer
 * once even when threads race for it.
 */
#include "game/audio/GameClips.h"

#include <vector>

#include "platform/audio/Synth.h"

namespace GameClips {
namespace {
using namespace sk::Synth;
using sk::AudioClipPtr;

AudioClipPtr Shaped(const AudioClipPtr& clip, float attack, float decay, float sustain, float release) {
    return ApplyEnvelope(clip, Envelope{attack, decay, sustain, release});
}

AudioClipPtr BuildSwallow() {
    // A quick downward blip with a soft thud under it: something dropping into the ground.
    auto blip = Shaped(ToneSweep("blip", Wave::Sine, 880.f, 220.f, 0.16f, 1.f, Sweep::Exponential), 0.003f,
                       0.04f, 0.6f, 0.1f);
    // Starting at 0.04 s and lasting 0.12 s, the thud ends together with the 0.16 s blip.
    auto thud = Shaped(Noise("thud", 0.12f, 1.f, 7, 400.f), 0.002f, 0.03f, 0.4f, 0.08f);
    return Normalize(Mix("Swallow", {{blip, 1.f, 0.f}, {thud, 0.5f, 0.04f}}), 0.8f);
}

AudioClipPtr BuildHoleResize() {
    // A rising sweep with a bright sparkle at its top: the hole has grown.
    auto rise = Shaped(ToneSweep("rise", Wave::Square, 180.f, 720.f, 0.4f, 0.35f, Sweep::Exponential), 0.01f,
                       0.1f, 0.8f, 0.12f);
    auto sparkle =
        Shaped(ToneSweep("sparkle", Wave::Triangle, 1480.f, 2960.f, 0.25f, 0.6f), 0.005f, 0.05f, 0.5f, 0.15f);
    // The sparkle enters at 0.3 s, before the 0.4 s rise has ended, and carries the clip on to
    // 0.55 s.
    return Normalize(Mix("HoleResize", {{rise, 1.f, 0.f}, {sparkle, 0.7f, 0.3f}}), 0.8f);
}

AudioClipPtr BuildThrow() {
    // A whoosh: filtered noise swelling and fading, with a faint rising tone.
    auto air = Shaped(Noise("air", 0.3f, 1.f, 11, 1800.f), 0.08f, 0.1f, 0.6f, 0.15f);
    auto lift = Shaped(ToneSweep("lift", Wave::Sine, 260.f, 520.f, 0.3f, 0.4f), 0.05f, 0.1f, 0.5f, 0.15f);
    return Normalize(Mix("Throw", {{air, 1.f, 0.f}, {lift, 0.5f, 0.f}}), 0.75f);
}

AudioClipPtr BuildIncome() {
    // A two-note coin chime, the second note a fourth higher.
    auto first = Shaped(ToneSweep("n1", Wave::Square, 988.f, 988.f, 0.09f, 0.4f), 0.002f, 0.03f, 0.7f, 0.03f);
    auto second =
        Shaped(ToneSweep("n2", Wave::Square, 1319.f, 1319.f, 0.28f, 0.4f), 0.002f, 0.05f, 0.6f, 0.2f);
    // The second note enters at 0.08 s, 0.01 s before the first ends, so no gap opens; the chime
    // lasts 0.36 s.
    return Normalize(Mix("Income", {{first, 1.f, 0.f}, {second, 1.f, 0.08f}}), 0.7f);
}

AudioClipPtr BuildEat() {
    // A short soft pop.
    auto pop = Shaped(ToneSweep("pop", Wave::Sine, 520.f, 260.f, 0.09f, 1.f, Sweep::Exponential), 0.002f,
                      0.03f, 0.5f, 0.05f);
    auto click = Shaped(Noise("click", 0.02f, 1.f, 5, 3000.f), 0.001f, 0.01f, 0.3f, 0.01f);
    return Normalize(Mix("Eat", {{pop, 1.f, 0.f}, {click, 0.3f, 0.f}}), 0.7f);
}

// The release scales with the note: 0.1 s for 0.25 s notes, 0.05 s for 0.125 s ones. A fixed 0.1 s
// would not fit the short notes, as attack and decay already take 0.06 s.
AudioClipPtr Arpeggio(const char* name, const std::vector<float>& notes, float noteSeconds, Wave wave) {
    std::vector<AudioClipPtr> parts;
    for (float hz : notes)
        parts.push_back(Shaped(ToneSweep("note", wave, hz, hz, noteSeconds, 0.5f), 0.01f, 0.05f, 0.6f,
                               noteSeconds * 0.4f));
    return Normalize(Concat(name, parts), 0.5f);
}
}  // namespace

sk::AudioClipPtr Swallow() {
    static const sk::AudioClipPtr clip = BuildSwallow();
    return clip;
}
sk::AudioClipPtr HoleResize() {
    static const sk::AudioClipPtr clip = BuildHoleResize();
    return clip;
}
sk::AudioClipPtr Throw() {
    static const sk::AudioClipPtr clip = BuildThrow();
    return clip;
}
sk::AudioClipPtr Income() {
    static const sk::AudioClipPtr clip = BuildIncome();
    return clip;
}
sk::AudioClipPtr Eat() {
    static const sk::AudioClipPtr clip = BuildEat();
    return clip;
}
sk::AudioClipPtr DefaultMusic() {
    // C major arpeggio, two bars: calm menu loop.
    static const sk::AudioClipPtr clip = Arpeggio(
        "DefaultBGM", {262.f, 330.f, 392.f, 523.f, 392.f, 330.f, 294.f, 392.f}, 0.25f, Wave::Triangle);
    return clip;
}
// The same figure as DefaultMusic, an octave higher and twice as fast: eight notes of 0.125 s make
// 1 s, against 2 s there.
sk::AudioClipPtr CoinMusic() {
    static const sk::AudioClipPtr clip =
        Arpeggio("CoinBGM", {523.f, 659.f, 784.f, 1047.f, 784.f, 659.f, 587.f, 784.f}, 0.125f, Wave::Square);
    return clip;
}

}  // namespace GameClips
