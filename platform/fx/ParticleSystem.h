#pragma once
// The effects room (platform/fx). Offers: particle systems simulated on the CPU, each with its
// own seeded generator. Depends on: platform/core. Limits: draws nothing itself (the renderer
// reads Particles()); particles have no physics and touch nothing.

// A particle effect simulated on the CPU (headless like the rest of the scene); the renderer
// draws Particles() as camera-facing quads. Randomness comes from the system's own seeded
// generator so effects never disturb the game's random sequence. A system that is stopped and
// empty leaves the frame's update step until Play or Emit.
#include <cstdint>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

struct Particle {
    Vec3 Position{0.f};       // world space, whatever the simulation space
    Vec3 LocalPosition{0.f};  // relative to the system's object (local simulation only)
    Vec3 Velocity{0.f};       // in the simulation space
    float Size = 1.f;         // current size, after size over lifetime
    float StartSize = 1.f;
    Vec4 Color{1.f};  // current colour, alpha after fade
    Vec4 StartColor{1.f};
    float Age = 0.f;
    float Lifetime = 1.f;
    float NormalizedAge() const { return Lifetime > 0.f ? Age / Lifetime : 1.f; }
};

// A value picked uniformly between Min and Max for each new particle.
struct FloatRange {
    float Min = 1.f;
    float Max = 1.f;
    FloatRange() = default;
    FloatRange(float v) : Min(v), Max(v) {}
    FloatRange(float lo, float hi) : Min(lo), Max(hi) {}
};

struct ParticleBurst {
    float Time = 0.f;  // seconds into each cycle
    int Count = 10;
};

enum class EmissionShape { Point, Sphere, Hemisphere, Cone, Circle };
enum class SimulationSpace { World, Local };
// What happens once the system has stopped and its last particle died.
enum class ParticleStopAction { None, Disable, Destroy };

class ParticleSystem : public Component {
public:
    ParticleSystem();

    // Main settings.
    float Duration = 1.f;  // seconds of one emission cycle
    bool Looping = false;
    bool PlayOnAwake = true;
    int MaxParticles = 1000;
    FloatRange StartLifetime{1.f};
    FloatRange StartSpeed{5.f};
    FloatRange StartSize{1.f};
    Vec4 StartColor{1.f};
    // With RandomColor, each particle gets a colour between StartColor and StartColor2.
    bool RandomColor = false;
    Vec4 StartColor2{1.f};
    float GravityModifier = 0.f;  // times 9.81 down
    float Drag = 0.f;             // velocity lost per second, as a fraction
    SimulationSpace Space = SimulationSpace::World;
    ParticleStopAction StopAction = ParticleStopAction::None;
    // Emission.
    float RateOverTime = 10.f;  // particles per second
    std::vector<ParticleBurst> Bursts;
    // Shape: a cone or hemisphere opens along ShapeAxis (object space, +y by default); a circle lies
    // across it and emits outward; a sphere emits outward in all directions.
    EmissionShape Shape = EmissionShape::Cone;
    Vec3 ShapeAxis{0.f, 1.f, 0.f};
    float ShapeRadius = 1.f;
    float ShapeAngle = 25.f;  // cone half angle, degrees
    bool EmitFromShell = false;
    // Over lifetime: size and alpha scale linearly from Start to End as a particle ages.
    float SizeOverLifetimeStart = 1.f;
    float SizeOverLifetimeEnd = 1.f;
    float AlphaOverLifetimeStart = 1.f;
    float AlphaOverLifetimeEnd = 1.f;

    // Restarts from the beginning: clears particles, cycle time 0, bursts due again.
    void Play();
    // Stops emitting; live particles finish their lives.
    void Stop();
    void StopAndClear();
    void Clear();
    // Emits `count` particles now, whatever the state.
    void Emit(int count);
    // True while emitting or while particles are alive.
    bool IsPlaying() const { return m_Emitting || !m_Particles.empty(); }
    bool IsEmitting() const { return m_Emitting; }
    // Seconds into the current cycle.
    float Time() const { return m_Time; }
    int ParticleCount() const { return static_cast<int>(m_Particles.size()); }
    const std::vector<Particle>& Particles() const { return m_Particles; }
    // Fixes the random sequence; without it the seed comes from the object's name and position
    // at the first emission, so identical copies at different places still differ.
    void SetSeed(uint64_t seed);
    // Advances by `dt` seconds; OnUpdate calls it with the frame delta.
    void Simulate(float dt);

protected:
    void OnEnable() override;
    void OnUpdate() override;

private:
    void EmitOne();
    void EnsureSeeded();
    void CheckStopped();
    float Rand01();
    float RandRange(const FloatRange& r) { return r.Min + (r.Max - r.Min) * Rand01(); }

    std::vector<Particle> m_Particles;
    bool m_Emitting = false;
    bool m_WasPlaying = false;
    float m_Time = 0.f;
    float m_EmitAccumulator = 0.f;
    size_t m_NextBurst = 0;
    uint64_t m_Rng = 0;
    bool m_Seeded = false;
};

}  // namespace sk
