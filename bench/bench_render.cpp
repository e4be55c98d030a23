// CPU cost of drawing a frame of the battlefield: scene traversal, batching and the instance
// upload, with 200 and 2,000 units on the field. Runs on an offscreen GL ES context (Mesa's
// software rasteriser where there is no GPU), so the picture is kept tiny in the full-frame
// case to keep rasterising out of the numbers as far as possible.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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
void BuildField(sk::Engine& engine, int units) {
    engine.LoadSceneNow(
        sk::SceneDef{"bench", [units](sk::Scene& s) {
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
                             u.transform().SetPosition({-18.f + static_cast<float>(i % 30) * 1.2f, 0.f,
                                                        -20.f + static_cast<float>(i / 30) * 1.2f});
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

BENCHMARK_MAIN();
