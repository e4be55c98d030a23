#pragma once
#include <array>
#include <cstdint>

namespace sk {

// The one random generator of the engine. Game code draws from it only, so a seed fixes a run.
class Random {
public:
    static void Seed(uint64_t seed);
    // Uniform float in [min, max], both ends included.
    static float Range(float min, float max);
    // Uniform int in [min, max), upper end excluded; returns min when max <= min.
    static int Range(int min, int max);
    // Uniform float in [0, 1].
    static float Value();

    // The generator's whole state, so that a replay can start a level where the recorded run
    // started it.
    using State = std::array<uint64_t, 4>;
    static State GetState();
    static void SetState(const State& state);

    // One step of splitmix64 on a state of the caller's own: draws that must leave the engine's
    // generator as it is (a sound's noise, a bot's steering) and still be the same everywhere.
    static uint64_t SplitMix(uint64_t& state);

private:
    static uint64_t Next();
};

}  // namespace sk
