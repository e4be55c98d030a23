/*
 * Runs particle effects in a real engine, one sixtieth of a second per frame, and checks how many
 * particles live, how they move and fade, and when the system stops, pauses or ends its object. A
 * small scene helper builds a burst effect; the tests change its public settings, restart it with
 * Play and step frames before they look. Play clears the old particles and brings new ones only
 * with the next frame, while Emit adds its own at once.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/fx/ParticleSystem.h"

using namespace sk;

namespace {

constexpr float kFrame = 1.f / 60;

struct FxScene {
    Engine engine;
    FxScene() {
        Log::SetEcho(false);
        engine.SetBuildList({{"A", [](Scene&) {}}});
        engine.LoadSceneNow(0);
    }
    // A burst effect like a ground smack: 12 particles at once, no steady emission.
    ParticleSystem& Burst(int count = 12, float lifetime = 0.5f, bool playOnAwake = true) {
        // Built in a batch, like a prefab: settings are in place before the enable step.
        engine.scene().BeginBatch();
        auto& o = engine.scene().CreateObject("fx");
        auto& ps = o.AddComponent<ParticleSystem>();
        ps.RateOverTime = 0.f;
        ps.Bursts = {{0.f, count}};
        ps.StartLifetime = lifetime;
        // With the default lifetime of 0.5 s, emission ends at 0.2 s while the particles live on,
        // which lets a test tell IsEmitting from IsPlaying.
        ps.Duration = 0.2f;
        ps.PlayOnAwake = playOnAwake;
        engine.scene().EndBatch();
        return ps;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kFrame);
    }
    // Rounded, not cut: a quotient a hair below a whole number would otherwise lose a frame. 0.3 s
    // gives 18 frames.
    void Seconds(float s) { Frames(static_cast<int>(std::lround(s / kFrame))); }
};

}  // namespace

TEST(ParticleSystem, BurstLivesItsLifetimeThenTheSystemIsDone) {
    FxScene s;
    ParticleSystem& ps = s.Burst(12, 0.5f);
    EXPECT_TRUE(ps.IsPlaying());
    s.Frames(1);
    EXPECT_EQ(ps.ParticleCount(), 12);
    // 1 + 18 frames is about 0.32 s: past the duration, before the lifetime. The 15 frames further
    // down bring it to about 0.57 s, when all 12 have died.
    s.Seconds(0.3f);
    EXPECT_EQ(ps.ParticleCount(), 12) << "the burst comes once per cycle";
    EXPECT_FALSE(ps.IsEmitting()) << "0.2 s duration is over";
    EXPECT_TRUE(ps.IsPlaying()) << "particles still alive";
    s.Seconds(0.25f);
    EXPECT_EQ(ps.ParticleCount(), 0);
    EXPECT_FALSE(ps.IsPlaying());

    // Play restarts from the start: the burst comes again.
    ps.Play();
    EXPECT_EQ(ps.Time(), 0.f);
    s.Frames(1);
    EXPECT_EQ(ps.ParticleCount(), 12);
    // Only 6 frames (0.1 s) after the burst, so this time Play meets live particles and has to
    // clear them.
    s.Frames(5);
    ps.Play();
    EXPECT_EQ(ps.ParticleCount(), 0) << "old particles are cleared";
    s.Frames(1);
    EXPECT_EQ(ps.ParticleCount(), 12);
}

TEST(ParticleSystem, RateLoopingStopAndStopAndClear) {
    FxScene s;
    auto& ps = s.engine.scene().CreateObject("smoke").AddComponent<ParticleSystem>();
    ps.RateOverTime = 30.f;
    ps.Duration = 1.f;
    ps.Looping = false;
    // Longer than the emission checked below, so no particle dies before it is counted: 30 a
    // second for 1 s leaves exactly 30.
    ps.StartLifetime = 5.f;
    ps.Play();
    s.Seconds(1.5f);
    EXPECT_EQ(ps.ParticleCount(), 30) << "rate x duration, then emission ends";

    ps.Looping = true;
    ps.Play();
    // Two cycles of 1 s at 30 a second: emission must carry on across the end of the first cycle
    // to reach 60.
    s.Seconds(2.f);
    EXPECT_EQ(ps.ParticleCount(), 60);
    ps.Stop();
    EXPECT_FALSE(ps.IsEmitting());
    EXPECT_TRUE(ps.IsPlaying());
    s.Seconds(1.f);
    EXPECT_EQ(ps.ParticleCount(), 60) << "stopped: no new ones, the live ones go on";
    // Together with the second above, 5.1 s since Stop, just more than the 5 s that the youngest
    // particle can live.
    s.Seconds(4.1f);
    EXPECT_FALSE(ps.IsPlaying());

    ps.Play();
    s.Seconds(0.5f);
    ps.StopAndClear();
    EXPECT_EQ(ps.ParticleCount(), 0);
    EXPECT_FALSE(ps.IsPlaying());

    ps.MaxParticles = 10;
    ps.Play();
    // No frame is stepped here: Play left the count at 0, and Emit fills it only up to
    // MaxParticles, 10 of the 25 asked for.
    ps.Emit(25);
    EXPECT_EQ(ps.ParticleCount(), 10);
}

TEST(ParticleSystem, MotionShapeAndOverLifetime) {
    FxScene s;
    ParticleSystem& ps = s.Burst(200, 1.f);
    ps.transform().SetPosition({10.f, 2.f, -3.f});
    ps.Shape = EmissionShape::Sphere;
    ps.ShapeRadius = 0.5f;
    // Without a start speed gravity is the only motion, so x must stay put and the fall can be
    // compared with a formula.
    ps.StartSpeed = 0.f;
    ps.GravityModifier = 1.f;
    ps.StartSize = 2.f;
    ps.SizeOverLifetimeEnd = 0.f;
    ps.AlphaOverLifetimeEnd = 0.f;
    ps.RandomColor = true;
    ps.StartColor = {1.f, 0.f, 0.f, 1.f};
    ps.StartColor2 = {0.f, 0.f, 1.f, 1.f};
    ps.Play();
    s.Frames(1);
    ASSERT_EQ(ps.ParticleCount(), 200);
    for (const Particle& p : ps.Particles()) {
        ASSERT_LE(glm::length(p.Position - Vec3(10.f, 2.f, -3.f)), 0.5f + 1e-4f) << "inside the sphere";
        // Both colours are mixed by one factor: 0.3 of the way gives red 0.7 and blue 0.3.
        // Channels drawn separately would break the sum of 1.
        ASSERT_NEAR(p.StartColor.r + p.StartColor.b, 1.f, 1e-5f) << "between the two colours";
    }
    // A copy, since the frames below change the particle itself. Index 0 is still the same
    // particle then: half a second is well within the 1 s lifetime.
    const Vec3 before = ps.Particles()[0].Position;
    ps.transform().SetPosition({0.f, 0.f, 0.f});  // world space: particles stay where they are
    s.Seconds(0.5f);
    const Particle& p = ps.Particles()[0];
    EXPECT_NEAR(p.Position.x, before.x, 1e-4f);
    const float t = p.Age;
    // About 1.2 m after half a second. The tolerance leaves room for moving in frame steps, which
    // differs from the exact curve by some 0.04 m.
    EXPECT_NEAR(before.y - p.Position.y, 0.5f * 9.81f * t * t, 0.1f) << "falls under gravity";
    EXPECT_NEAR(p.Size, 2.f * (1.f - p.NormalizedAge()), 1e-4f);
    EXPECT_NEAR(p.Color.a, 1.f - p.NormalizedAge(), 1e-4f);

    // A cone sends particles along its axis within its angle.
    ParticleSystem& cone = s.Burst(100, 1.f);
    cone.Shape = EmissionShape::Cone;
    cone.ShapeAxis = {0.f, 0.f, 1.f};
    cone.ShapeAngle = 20.f;
    cone.StartSpeed = 4.f;
    cone.Play();
    s.Frames(2);
    for (const Particle& q : cone.Particles()) {
        const float angle = glm::degrees(std::acos(glm::dot(glm::normalize(q.Velocity), Vec3(0, 0, 1))));
        ASSERT_LE(angle, 20.f + 1e-3f);
        // The speed is still 4 after two frames, so neither gravity nor drag may act on an effect
        // that did not ask for it.
        ASSERT_NEAR(glm::length(q.Velocity), 4.f, 1e-4f);
    }
}

TEST(ParticleSystem, OwnSeededRandomnessAndStopAction) {
    FxScene s;
    Random::Seed(3);
    // Notes the first value after seed 3, then seeds again: a single draw by an effect from the
    // shared sequence would make the later value differ.
    const float expected = Random::Value();
    Random::Seed(3);
    ParticleSystem& a = s.Burst(20);
    ParticleSystem& b = s.Burst(20);
    ParticleSystem& c = s.Burst(20);
    a.SetSeed(5);
    b.SetSeed(5);
    c.SetSeed(6);
    // A range instead of a fixed speed, so that the velocities show what each system drew.
    for (ParticleSystem* ps : {&a, &b, &c}) ps->StartSpeed = FloatRange(1.f, 9.f);
    s.Frames(1);
    EXPECT_EQ(Random::Value(), expected) << "effects leave the game's random sequence alone";
    ASSERT_EQ(a.ParticleCount(), 20);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(a.Particles()[i].Velocity, b.Particles()[i].Velocity);
    }
    EXPECT_NE(a.Particles()[0].Velocity, c.Particles()[0].Velocity);

    // Not played on awake: nothing until Play. An explosion that removes itself when done.
    ParticleSystem& idle = s.Burst(5, 0.2f, false);
    s.Frames(3);
    EXPECT_FALSE(idle.IsPlaying());
    EXPECT_EQ(idle.ParticleCount(), 0);
    idle.StopAction = ParticleStopAction::Destroy;
    // The reference `idle` dangles once the object is destroyed; the Ref turns false instead, so
    // only it may be asked afterwards.
    const Ref<GameObject> obj(idle.gameObject());
    idle.Play();
    // 9 frames (0.15 s) are within the 0.2 s lifetime; the 6 after them reach 0.25 s.
    s.Seconds(0.15f);
    EXPECT_TRUE(obj);
    s.Seconds(0.1f);
    EXPECT_FALSE(obj) << "destroyed once its last particle died";
}

// A stopped, empty system leaves the update step; Play and Emit bring it back the same frame,
// and its stop action still comes when the last particle dies.
TEST(ParticleSystem, IdleSystemPausesAndWakesOnPlayAndEmit) {
    FxScene s;
    ParticleSystem& ps = s.Burst(5, 0.1f, false);
    ps.StopAction = ParticleStopAction::Disable;
    s.Frames(2);
    EXPECT_TRUE(ps.IsStepPaused(Component::kUpdateStep));

    ps.Emit(3);
    EXPECT_FALSE(ps.IsStepPaused(Component::kUpdateStep));
    s.Frames(1);
    ASSERT_EQ(ps.ParticleCount(), 3);
    EXPECT_EQ(ps.Particles()[0].Age, kFrame) << "aged by the next frame";
    // 7 frames since Emit, one more than the 0.1 s lifetime needs. Play was never called, so
    // emitted particles alone are enough to bring the stop action.
    s.Seconds(0.1f);
    EXPECT_FALSE(ps.gameObject().ActiveSelf()) << "the stop action after the emitted particles died";

    // PlayOnAwake is off, so enabling the object again starts nothing and the system goes back to
    // its pause.
    ps.gameObject().SetActive(true);
    s.Frames(2);
    EXPECT_TRUE(ps.IsStepPaused(Component::kUpdateStep)) << "done, and its stop action with it";
    ps.Play();
    s.Frames(1);
    EXPECT_EQ(ps.ParticleCount(), 5);
    EXPECT_EQ(ps.Time(), kFrame);
}
