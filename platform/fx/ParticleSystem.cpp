/*
 * Ages, moves and emits particles on the CPU, one Simulate call per time step. Play and Emit bring
 * the component back into the update step; OnUpdate then runs Simulate, which handles the live
 * particles first, emits new ones second and checks for the end last. Rate and bursts both go
 * through Emit to EmitOne, which draws from the system's own generator, so a seed repeats an
 * effect only while the number and order of draws stay the same. Once nothing is emitting or
 * alive, CheckStopped runs the stop action and OnUpdate pauses the step.
 */
#include "platform/fx/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"

namespace sk {

namespace {

constexpr float kGravity = 9.81f;

uint64_t Mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Two unit vectors perpendicular to `axis` and to each other.
void Basis(Vec3 axis, Vec3& u, Vec3& v) {
    // A helper nearly parallel to the axis would give a cross product near zero, so an axis close
    // to y uses x instead.
    const Vec3 helper = std::abs(axis.y) < 0.99f ? Vec3(0.f, 1.f, 0.f) : Vec3(1.f, 0.f, 0.f);
    u = glm::normalize(glm::cross(helper, axis));
    v = glm::cross(axis, u);
}

}  // namespace

ParticleSystem::ParticleSystem() = default;

void ParticleSystem::SetSeed(uint64_t seed) {
    m_Rng = Mix64(seed + 0x9E3779B97F4A7C15ull);
    // A xorshift state of zero stays zero and would make every draw 0.
    if (m_Rng == 0) m_Rng = 1;
    m_Seeded = true;
}

void ParticleSystem::EnsureSeeded() {
    if (m_Seeded) return;
    const Vec3 p = transform().Position();
    uint64_t h = std::hash<std::string>{}(gameObject().Name());
    for (float c : {p.x, p.y, p.z}) {
        uint32_t bits = 0;
        std::memcpy(&bits, &c, sizeof bits);
        h = Mix64(h ^ bits);
    }
    SetSeed(h);
}

float ParticleSystem::Rand01() {
    // xorshift64*
    m_Rng ^= m_Rng >> 12;
    m_Rng ^= m_Rng << 25;
    m_Rng ^= m_Rng >> 27;
    const uint64_t r = m_Rng * 0x2545F4914F6CDD1Dull;
    // The top 24 bits fit a float exactly, so the result can be 0 but stays below 1.
    return static_cast<float>(r >> 40) / static_cast<float>(1ull << 24);
}

void ParticleSystem::Play() {
    m_Particles.clear();
    m_Time = 0.f;
    m_EmitAccumulator = 0.f;
    m_NextBurst = 0;
    // Simulate walks the bursts with one forward index, so they must be in ascending time.
    std::stable_sort(Bursts.begin(), Bursts.end(),
                     [](const ParticleBurst& a, const ParticleBurst& b) { return a.Time < b.Time; });
    m_Emitting = true;
    m_WasPlaying = true;
    ResumeStep(kUpdateStep);
}

void ParticleSystem::Stop() {
    // m_WasPlaying stays set, so the stop action still runs once the last particle is gone.
    m_Emitting = false;
}

void ParticleSystem::StopAndClear() {
    m_Emitting = false;
    m_Particles.clear();
}

void ParticleSystem::Clear() {
    m_Particles.clear();
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) EmitOne();
    if (count > 0) {
        m_WasPlaying = true;
        ResumeStep(kUpdateStep);
    }
}

void ParticleSystem::OnEnable() {
    if (PlayOnAwake) Play();
}

void ParticleSystem::OnUpdate() {
    Simulate(sk::Time::DeltaTime());
    // Stopped, empty and its stop action done: frames change nothing until Play or Emit.
    if (!m_Emitting && m_Particles.empty() && !m_WasPlaying) PauseStep(kUpdateStep);
}

void ParticleSystem::EmitOne() {
    // A full system returns before any draw, so refused particles leave the random sequence
    // untouched.
    if (static_cast<int>(m_Particles.size()) >= std::max(MaxParticles, 0)) return;
    EnsureSeeded();
    Vec3 axis = SafeNormalize(ShapeAxis);
    if (axis == Vec3(0.f)) axis = kUp;
    Vec3 u, v;
    Basis(axis, u, v);
    const float radius = std::max(ShapeRadius, 0.f);
    const float azimuth = Rand01() * 2.f * std::numbers::pi_v<float>;
    const Vec3 around = std::cos(azimuth) * u + std::sin(azimuth) * v;

    Vec3 pos{0.f};
    Vec3 dir = axis;
    auto randomUnit = [&] {
        // Uniform on the sphere: height uniform in -1..1, azimuth uniform.
        const float z = Rand01() * 2.f - 1.f;
        const float a = Rand01() * 2.f * std::numbers::pi_v<float>;
        const float r = std::sqrt(std::max(0.f, 1.f - z * z));
        return Vec3(r * std::cos(a), z, r * std::sin(a));
    };
    switch (Shape) {
        case EmissionShape::Point:
            dir = randomUnit();
            break;
        case EmissionShape::Sphere:
        case EmissionShape::Hemisphere: {
            dir = randomUnit();
            // Mirrors a direction that points below the base plane: with axis +y, (0.6, -0.8, 0)
            // becomes (0.6, 0.8, 0).
            if (Shape == EmissionShape::Hemisphere && glm::dot(dir, axis) < 0.f)
                dir -= 2.f * glm::dot(dir, axis) * axis;
            // Volume grows with the cube of the radius, so the cube root spreads particles evenly:
            // a draw of 0.125 lands at half the radius.
            const float r = EmitFromShell ? radius : radius * std::cbrt(Rand01());
            pos = dir * r;
            break;
        }
        case EmissionShape::Cone: {
            // Particles further out on the base lean further out, up to the cone's angle.
            const float f = EmitFromShell ? 1.f : std::sqrt(Rand01());
            pos = around * (radius * f);
            const float tilt = glm::radians(std::clamp(ShapeAngle, 0.f, 90.f)) * f;
            dir = std::cos(tilt) * axis + std::sin(tilt) * around;
            break;
        }
        case EmissionShape::Circle: {
            // The square root does the same for area: a draw of 0.25 lands at half the radius.
            const float f = EmitFromShell ? 1.f : std::sqrt(Rand01());
            pos = around * (radius * f);
            dir = around;
            break;
        }
    }

    Particle p;
    p.Lifetime = std::max(RandRange(StartLifetime), 0.f);
    p.StartSize = RandRange(StartSize);
    // Set here because Simulate emits after its aging pass, which first reaches this particle a
    // step later.
    p.Size = p.StartSize * SizeOverLifetimeStart;
    p.StartColor = RandomColor ? glm::mix(StartColor, StartColor2, Rand01()) : StartColor;
    p.Color = p.StartColor;
    p.Color.a *= AlphaOverLifetimeStart;
    const float speed = RandRange(StartSpeed);
    const Transform& t = transform();
    // In world space the object's pose counts only at birth; in local space Simulate reapplies it
    // each step, so particles follow the object.
    if (Space == SimulationSpace::World) {
        const Quat rot = t.Rotation();
        p.Position = t.Position() + rot * pos;
        p.Velocity = rot * dir * speed;
    } else {
        p.LocalPosition = pos;
        p.Velocity = dir * speed;
        p.Position = t.Position() + t.Rotation() * pos;
    }
    m_Particles.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
    // Written this way round, the test also turns away a NaN dt.
    if (!(dt > 0.f)) return;
    // Most systems wait for their next Play (a muzzle flash per unit): nothing to age or emit.
    if (m_Particles.empty() && !m_Emitting) {
        CheckStopped();
        return;
    }

    // Age and move the live particles.
    const Transform& t = transform();
    Vec3 gravity = Vec3(0.f, -kGravity * GravityModifier, 0.f);
    // Local velocities are turned by the object's rotation later, so gravity is turned back first
    // to end up pointing down in the world.
    if (Space == SimulationSpace::Local) gravity = glm::inverse(t.Rotation()) * gravity;
    // Clamped so that strong drag or a long step stops a particle instead of reversing it; Drag 2
    // with dt 0.1 keeps 0.8.
    const float keep = std::max(0.f, 1.f - Drag * dt);
    for (Particle& p : m_Particles) p.Age += dt;
    std::erase_if(m_Particles, [](const Particle& p) { return p.Age >= p.Lifetime; });
    for (Particle& p : m_Particles) {
        p.Velocity = (p.Velocity + gravity * dt) * keep;
        if (Space == SimulationSpace::World) {
            p.Position += p.Velocity * dt;
        } else {
            p.LocalPosition += p.Velocity * dt;
            p.Position = t.Position() + t.Rotation() * p.LocalPosition;
        }
        const float a = p.NormalizedAge();
        p.Size = p.StartSize * (SizeOverLifetimeStart + (SizeOverLifetimeEnd - SizeOverLifetimeStart) * a);
        p.Color = p.StartColor;
        p.Color.a *= AlphaOverLifetimeStart + (AlphaOverLifetimeEnd - AlphaOverLifetimeStart) * a;
    }

    // Emission over [m_Time, m_Time + dt), cycle by cycle.
    float remaining = dt;
    const float duration = std::max(Duration, 0.001f);
    // Each pass covers the step up to the cycle's end at most. With Duration 1, m_Time 0.9 and dt
    // 0.3, the first pass spans 0.1; a looping system then restarts at 0 and spans the other 0.2,
    // while a non-looping one stops emitting.
    while (m_Emitting) {
        if (m_Time >= duration) {  // end of a cycle (or Duration shortened while playing)
            if (!Looping) {
                m_Emitting = false;
                break;
            }
            m_Time = 0.f;
            m_NextBurst = 0;
        }
        const float end = std::min(m_Time + remaining, duration);
        const float span = end - m_Time;
        while (m_NextBurst < Bursts.size() && Bursts[m_NextBurst].Time <= end) {
            // Bursts with a negative time are passed over without emitting.
            if (Bursts[m_NextBurst].Time >= 0.f) Emit(Bursts[m_NextBurst].Count);
            ++m_NextBurst;
        }
        m_EmitAccumulator += std::max(RateOverTime, 0.f) * span;
        // The nudge keeps 30/s x 1 s at 30 despite float sums of frame steps.
        const int n = static_cast<int>(m_EmitAccumulator + 1e-4f);
        // The fraction carries over, also into the next cycle: 30/s at steps of 1/60 s emits on
        // every second step.
        m_EmitAccumulator -= static_cast<float>(n);
        Emit(n);
        m_Time = end;
        remaining -= span;
        // Done with this step, also when the rest is too small to move the clock at all.
        if (m_Time < duration && (remaining <= 0.f || span <= 0.f)) break;
    }
    CheckStopped();
}

void ParticleSystem::CheckStopped() {
    if (!m_WasPlaying || IsPlaying()) return;
    // Cleared before the action, so it runs once until Play or Emit sets it again.
    m_WasPlaying = false;
    switch (StopAction) {
        case ParticleStopAction::None:
            break;
        case ParticleStopAction::Disable:
            gameObject().SetActive(false);
            break;
        case ParticleStopAction::Destroy:
            gameObject().scene().Destroy(gameObject());
            break;
    }
}

}  // namespace sk
