// CPU cost of drawing a frame of the battlefield: scene traversal, batching and the instance
// upload, with 200 and 2,000 units on the field, and a field of 10,000 units with their bodies
// at rest (as on a collecting field) or with 5% of them moving. Runs on an offscreen GL ES context (Mesa's
// software rasteriser where there is no GPU), so the picture is kept tiny in the full-frame
// case to keep rasterising out of the numbers as far as possible.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/art/Art.h"
#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Screen.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/render/gl/Renderer.h"

namespace {

sk::GlWindow* Context() {
    static std::unique_ptr<sk::GlWindow> window = [] {
        sk::GlWindowConfig cfg;
        cfg.Offscreen = true;
        cfg.Width = 540;
        cfg.Height = 960;
        std::string error;
        auto w = sk::GlWindow::Open(cfg, &error);
        if (!w) fprintf(stderr, "bench_render: no offscreen GL context: %s\n", error.c_str());
        return w;
    }();
    return window.get();
}

// A field like a level's: ground with its props, a hole, the boss, and `units` units of every
// kind (soldiers of both sizes, jeeps with two riders, tanks, gold).
void BuildField(sk::Engine& engine, int units, int perRow = 30) {
    engine.LoadSceneNow(
        sk::SceneDef{"bench", [units, perRow](sk::Scene& s) {
                         art::Dress(s.CreateObject("Ground"), "Ground");
                         sk::GameObject& hole = s.CreateObject("Hole");
                         art::Dress(hole, "Hole");
                         art::Dress(s.CreateObject("HoleRing", &hole.transform()), "HoleRing");
                         sk::GameObject& boss = s.CreateObject("Boss");
                         boss.transform().SetPosition({0.f, 0.f, 40.f});
                         art::Dress(boss, "Boss");
                         const char* kinds[] = {"SmallSoldier", "SmallSoldier", "SmallSoldier", "BigSoldier",
                                                "Jeep",         "Tank",         "Gold"};
                         sk::GameObject& army = s.CreateObject("Army");
                         for (int i = 0; i < units; ++i) {
                             const char* kind = kinds[i % 7];
                             sk::GameObject& u = s.CreateObject(kind, &army.transform());
                             const float x0 = -0.6f * static_cast<float>(perRow);
                             u.transform().SetPosition({x0 + static_cast<float>(i % perRow) * 1.2f, 0.f,
                                                        -20.f + static_cast<float>(i / perRow) * 1.2f});
                             art::Dress(u, kind);
                             if (std::string(kind) == "Jeep") {
                                 for (float x : {-0.32f, 0.32f}) {
                                     sk::GameObject& r = s.CreateObject("Rider", &u.transform());
                                     r.transform().SetLocalPosition({x, 0.35f, -0.2f});
                                     art::Dress(r, "SmallSoldier");
                                 }
                             }
                         }
                         sk::GameObject& cam = s.CreateObject("Camera");
                         cam.SetTag("MainCamera");
                         cam.AddComponent<sk::Camera>();
                         cam.transform().SetPosition({0.f, 21.6f, -8.8f});
                         cam.transform().SetRotation(sk::LookRotation(sk::Vec3(0.f, -21.6f, 9.2f)));
                         s.CreateObject("Sun").AddComponent<sk::DirectionalLight>();
                     }});
}

// Units shuffle a little every frame, as they do in play (no change of the scene's shape).
void Shuffle(sk::Scene& scene, int frame) {
    sk::GameObject* army = scene.Find("Army");
    if (!army) return;
    float d = (frame % 2 ? 0.01f : -0.01f);
    for (sk::Transform* t : army->transform().Children())
        t->SetLocalPosition(t->LocalPosition() + sk::Vec3(d, 0.f, 0.f));
}

void BM_PrepareFrame(benchmark::State& state) {
    if (!Context()) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    sk::Screen::SetSize(540, 960);
    sk::Engine engine;
    BuildField(engine, static_cast<int>(state.range(0)));
    sk::Renderer renderer;
    int frame = 0;
    for (auto _ : state) {
        Shuffle(engine.scene(), ++frame);
        renderer.PrepareOnly(engine.ActiveScene(), 540, 960);
        benchmark::DoNotOptimize(renderer.LastStats().Instances);
    }
    renderer.PrepareOnly(engine.ActiveScene(), 540, 960);
    state.counters["instances"] = renderer.LastStats().Instances;
    state.counters["shadows"] = renderer.LastStats().Shadows;
}
BENCHMARK(BM_PrepareFrame)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same with a rigid body on every unit, drawn interpolated (second argument 1) or not: what
// the drawn poses cost the frame. The units stand still between two physics steps, as most do.
void BM_PrepareFrameWithBodies(benchmark::State& state) {
    if (!Context()) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    sk::Screen::SetSize(540, 960);
    sk::Engine engine;
    BuildField(engine, static_cast<int>(state.range(0)));
    for (sk::Transform* t : engine.scene().Find("Army")->transform().Children()) {
        auto& body = t->gameObject().AddComponent<sk::RigidBody>();
        body.SetKinematic(true);
        body.SetInterpolate(state.range(1) != 0);
    }
    for (int i = 0; i < 3; ++i) engine.Frame(1.f / 60.f);
    sk::Renderer renderer;
    for (auto _ : state) {
        renderer.PrepareOnly(engine.ActiveScene(), 540, 960);
        benchmark::DoNotOptimize(renderer.LastStats().Instances);
    }
    state.counters["instances"] = renderer.LastStats().Instances;
}
BENCHMARK(BM_PrepareFrameWithBodies)->Args({2000, 0})->Args({2000, 1})->Unit(benchmark::kMicrosecond);

// Fastest ms per frame of each named figure, printed at the end.
std::map<std::string, double> g_Best;
void Keep(const std::string& name, double ms) {
    auto it = g_Best.find(name);
    if (it == g_Best.end() || ms < it->second) g_Best[name] = ms;
}

// 10,000 units of every kind on a field 100 wide, each with a body drawn interpolated as the
// game's are, resting as on a collecting field; with the second argument, that many in a
// hundred walk a little every frame (a moved body is drawn where it was put); with a third
// argument of 1, one unit a frame is swallowed instead (its object deactivated, as the hole
// does), which changes the scene's shape; with 2, a swallow every fourth frame as a game has
// them: the unit deactivated, a sound object and a splash with a mesh made, each destroyed half a
// second later. The physics runs between frames, untimed, as it does between a game's frames.
void BM_PrepareRestingField(benchmark::State& state) {
    if (!Context()) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    const int units = static_cast<int>(state.range(0));
    const int movingPercent = static_cast<int>(state.range(1));
    const int swallow = static_cast<int>(state.range(2));
    sk::Screen::SetSize(540, 960);
    sk::Engine engine;
    BuildField(engine, units, 100);
    std::vector<sk::Transform*> moving;
    int i = 0;
    for (sk::Transform* t : engine.scene().Find("Army")->transform().Children()) {
        auto& body = t->gameObject().AddComponent<sk::RigidBody>();
        body.SetKinematic(true);
        body.SetInterpolate(true);
        if (movingPercent > 0 && (i++ % 100) < movingPercent) moving.push_back(t);
    }
    for (int f = 0; f < 3; ++f) engine.Frame(1.f / 60.f);
    sk::Renderer renderer;
    renderer.PrepareOnly(engine.ActiveScene(), 540, 960);
    int frame = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const float d = (++frame % 2 ? 0.01f : -0.01f);
        for (sk::Transform* t : moving) t->SetLocalPosition(t->LocalPosition() + sk::Vec3(d, 0.f, 0.f));
        if (swallow == 1 || (swallow == 2 && frame % 4 == 0)) {
            sk::Scene& scene = engine.scene();
            const auto& army = scene.Find("Army")->transform().Children();
            army[static_cast<size_t>(frame) % army.size()]->gameObject().SetActive(false);
            if (swallow == 2) {
                scene.Destroy(scene.CreateObject("Sound"), 0.5f);
                sk::GameObject& splash = scene.CreateObject("Splash");
                art::Dress(splash, "Gold");
                scene.Destroy(splash, 0.5f);
            }
        }
        engine.Frame(1.f / 60.f);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        renderer.PrepareOnly(engine.ActiveScene(), 540, 960);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(renderer.LastStats().Instances);
    }
    if (frame > 0) {
        char name[64];
        if (swallow == 2)
            std::snprintf(name, sizeof name, "%d units swallowing", units);
        else if (swallow)
            std::snprintf(name, sizeof name, "%d units, one swallowed a frame", units);
        else
            std::snprintf(name, sizeof name, movingPercent ? "%d units moving %d%%" : "%d units", units,
                          movingPercent);
        Keep(name, total / frame);
    }
    state.counters["instances"] = renderer.LastStats().Instances;
    state.counters["shadows"] = renderer.LastStats().Shadows;
}
BENCHMARK(BM_PrepareRestingField)
    ->Args({10000, 0, 0})
    ->Args({10000, 5, 0})
    ->Args({10000, 0, 1})
    ->Args({10000, 0, 2})
    ->Iterations(200)
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);

void BM_RenderFrame(benchmark::State& state) {
    if (!Context()) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    const int w = 64, h = 112;
    sk::Screen::SetSize(w, h);
    sk::Engine engine;
    BuildField(engine, static_cast<int>(state.range(0)));
    sk::Renderer renderer;
    sk::RenderTarget target(w, h);
    int frame = 0;
    for (auto _ : state) {
        Shuffle(engine.scene(), ++frame);
        renderer.Render(engine.ActiveScene(), w, h, target.Framebuffer());
    }
    state.counters["draw_calls"] = renderer.LastDrawCalls();
    state.counters["instances"] = renderer.LastStats().Instances;
}
BENCHMARK(BM_RenderFrame)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    for (const auto& [name, ms] : g_Best) std::printf("prepare ms/frame %s: %.3f\n", name.c_str(), ms);
    return 0;
}
