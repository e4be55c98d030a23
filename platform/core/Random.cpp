/*
 * Holds one global state of four words that Next advances and the public draws share. Seed and
 * SetState replace it, so the same state followed by the same calls gives the same values.
 * SplitMix touches only the state passed to it.
 */
#include "platform/core/Random.h"

#include <cstddef>

namespace sk {
namespace {
// xoshiro256** seeded through splitmix64: fast, and identical on every platform.
uint64_t g_State[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull,
                       0x2545F4914F6CDD1Dull};

// `k` must lie between 1 and 63, as a shift by 64 is undefined; the calls here use 7 and 45.
uint64_t Rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}
}  // namespace

uint64_t Random::SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void Random::Seed(uint64_t seed) {
    uint64_t x = seed;
    // `x` moves on with each call, so one seed fills the four words with different values.
    for (auto& s : g_State) s = SplitMix(x);
}

Random::State Random::GetState() {
    return {g_State[0], g_State[1], g_State[2], g_State[3]};
}

void Random::SetState(const State& state) {
    for (std::size_t i = 0; i < 4; ++i) g_State[i] = state[i];
}

uint64_t Random::Next() {
    uint64_t* s = g_State;
    uint64_t result = Rotl(s[1] * 5, 7) * 9;
    // Both the result and `t` need s[1] from before the mixing below, whose order also matters.
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
}

float Random::Value() {
    // 24 random bits over 2^24 - 1 so that both 0 and 1 can come out.
    uint32_t bits = static_cast<uint32_t>(Next() >> 40);
    // The largest draw, 16777215, is divided by itself and gives exactly 1.
    return static_cast<float>(bits) / static_cast<float>((1u << 24) - 1u);
}

float Random::Range(float min, float max) {
    return min + (max - min) * Value();
}

int Random::Range(int min, int max) {
    // An empty range takes no draw, so the generator's sequence does not move.
    if (max <= min) return min;
    // Widened first because max - min can overflow an int. For Range(-2, 3) the span is 5, the
    // remainder 0 to 4 and the result -2 to 2.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(min + static_cast<int64_t>(Next() % span));
}

}  // namespace sk
