// Physics cost of the engine against a bare Bullet world doing the same work: 1,000 unit-sized
// capsules on a ground, 100 of them over a hole region on a layer that the ground ignores, falling
// through a trigger volume below the ground. Prints "engine/bullet ratio: X" at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/BulletBaseline.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

namespace {

constexpr int kSide = 32;  // 32 x 32 grid, the first 1,000 places used
constexpr int kBodies = 1000;
constexpr float kSpacing = 1.5f;
constexpr int kFrames = 180;  // 3 s at 60 frames per second: 150 fixed steps
constexpr float kFrame = 1.f / 60.f;
constexpr float kStep = 0.02f;
constexpr float kRadius = 0.3f, kHeight = 1.2f;

sk::Vec3 Place(int i) {
    int x = i % kSide, z = i / kSide;
    return {(x - kSide / 2) * kSpacing, kHeight * 0.5f + 0.01f, (z - kSide / 2) * kSpacing};
}
// A 10 x 10 block of the grid stands over the hole.
bool OverHole(int i) {
    int x = i % kSide, z = i / kSide;
    return x >= 4 && x < 14 && z >= 4 && z < 14;
}
sk::Vec3 HoleCentre() {
    return (Place(4 + 4 * kSide) + Place(13 + 13 * kSide)) * 0.5f;
}
const sk::Vec3 kHoleSize{10 * kSpacing, 1.f, 10 * kSpacing};
constexpr float kTriggerY = -3.f;

// Fastest run of each: the machine is shared, and the minimum is what noise cannot inflate.
double g_EngineNs = 0, g_BulletNs = 0;
long g_EngineSteps = 0, g_BulletSteps = 0;

void Keep(double& bestNs, long& bestSteps, double ns, long steps) {
    if (steps <= 0) return;
    if (bestSteps == 0 || ns / steps < bestNs / bestSteps) {
        bestNs = ns;
        bestSteps = steps;
    }
}
long g_EngineEnters = 0, g_BulletEnters = 0;

struct EnterCounter : sk::Component {
    long* count = nullptr;
    void OnTriggerEnter(sk::Collider&) override { ++*count; }
};

void BuildEngineScene(sk::Scene& s, long* enters) {
    int ground = sk::Layers::NameToLayer("Ground");
    int falling = sk::Layers::NameToLayer("SoldiersLayer");
    sk::PhysicsWorld::SetLayerCollision(ground, falling, false);
    sk::GameObject& g = s.CreateObject("Ground");
    g.SetLayer(ground);
    g.transform().SetPosition({0, -0.5f, 0});
    g.AddComponent<sk::BoxCollider>().SetSize({100, 1, 100});
    sk::GameObject& trig = s.CreateObject("SwallowBox");
    trig.transform().SetPosition({HoleCentre().x, kTriggerY, HoleCentre().z});
    auto& box = trig.AddComponent<sk::BoxCollider>();
    box.SetSize(kHoleSize);
    box.SetTrigger(true);
    trig.AddComponent<EnterCounter>().count = enters;
    for (int i = 0; i < kBodies; ++i) {
        sk::GameObject& o = s.CreateObject("Unit");
        o.transform().SetPosition(Place(i));
        auto& c = o.AddComponent<sk::CapsuleCollider>();
        c.SetRadius(kRadius);
        c.SetHeight(kHeight);
        auto& rb = o.AddComponent<sk::RigidBody>();
        rb.SetConstraints(sk::RigidBody::FreezeRotation);
        if (OverHole(i)) o.SetLayer(falling);
    }
}

void BM_EngineFrames(benchmark::State& state) {
    sk::Log::SetEcho(false);
    for (auto _ : state) {
        state.PauseTiming();
        long enters = 0;
        auto engine = std::make_unique<sk::Engine>();
        engine->LoadSceneNow(sk::SceneDef{"Bench", [&](sk::Scene& s) { BuildEngineScene(s, &enters); }});
        // Bodies enter the world at the first step; count that in the set-up, not the frames.
        engine->Frame(kStep);
        uint64_t steps0 = engine->Module<sk::PhysicsWorld>().StepCount();
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) engine->Frame(kFrame);
        auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        Keep(g_EngineNs, g_EngineSteps, std::chrono::duration<double, std::nano>(t1 - t0).count(),
             static_cast<long>(engine->Module<sk::PhysicsWorld>().StepCount() - steps0));
        g_EngineEnters = enters;
        engine.reset();
        state.ResumeTiming();
    }
}

// The same world in plain Bullet.
std::unique_ptr<sk::BulletBaseline> MakeBareWorld() {
    sk::BulletBaseline::Params p;
    for (int i = 0; i < kBodies; ++i) {
        p.Positions.push_back(Place(i));
        p.Falls.push_back(OverHole(i));
    }
    p.Radius = kRadius;
    p.Height = kHeight;
    p.Ground = {{0, -0.5f, 0}, {100, 1, 100}};
    p.Trigger = {{HoleCentre().x, kTriggerY, HoleCentre().z}, kHoleSize};
    return std::make_unique<sk::BulletBaseline>(p);
}

void BM_BareBullet(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto bare = MakeBareWorld();
        bare->Step(kStep);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        // The engine's frame clock: 0.02 s steps out of 1/60 s frames.
        double acc = 0;
        long steps = 0;
        for (int f = 0; f < kFrames; ++f) {
            acc += kFrame;
            while (acc + 1e-9 >= kStep) {
                acc -= kStep;
                bare->Step(kStep);
                ++steps;
            }
        }
        auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        Keep(g_BulletNs, g_BulletSteps, std::chrono::duration<double, std::nano>(t1 - t0).count(), steps);
        g_BulletEnters = bare->Enters();
        bare.reset();
        state.ResumeTiming();
    }
}

// Three repetitions each: the first runs of a process are slowed by cold caches and clocks.
BENCHMARK(BM_EngineFrames)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BareBullet)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_EngineSteps > 0 && g_BulletSteps > 0) {
        double engine = g_EngineNs / static_cast<double>(g_EngineSteps);
        double bullet = g_BulletNs / static_cast<double>(g_BulletSteps);
        std::printf(
            "fastest run per step: engine %.1f us (%ld trigger enters), bullet %.1f us (%ld enters)\n",
            engine / 1000.0, g_EngineEnters, bullet / 1000.0, g_BulletEnters);
        std::printf("engine/bullet ratio: %.2f\n", engine / bullet);
    }
    return 0;
}
