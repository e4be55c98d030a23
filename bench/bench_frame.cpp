// What a headless frame of the game costs, by phase of the level: collecting with 200, 1,000,
// 5,000 and 10,000 units of level 10's mix (each run also steps the same bodies in bare Bullet, right
// before its timed frames), the fight with an army of 1,000, the bot's whole runs of levels 1
// and 10, level 10's physics step by step (the bot's run and the page benchmark's circling finger:
// median, 95th percentile and worst step), and the load of level 10 (first of a process, and
// again). The timed collecting and fight frames are also split by phase of the frame.
//
// Every figure is the fastest of several runs (the machine is shared: the minimum is what noise
// cannot inflate). The last lines printed are the summary, measured side by side in this run.
#include <benchmark/benchmark.h>
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/Bot.h"
#include "app/Dump.h"
#include "app/Game.h"
#include "app/Headless.h"
#include "bench/common/StressRun.h"
#include "content/BuildList.h"
#include "content/LevelFile.h"
#include "content/art/Art.h"
#include "game/army/SoldiersController.h"
#include "game/flow/GameController.h"
#include "game/flow/MainGameManager.h"
#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"
#include "platform/core/FrameProfile.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Screen.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/BulletBaseline.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/services/MemorySettingsStore.h"
#include "platform/services/Settings.h"

namespace {

using bench::Clock;
using bench::kFrame;
using bench::kMeasuredFrames;
using bench::kWarmFrames;
using bench::Level;
using bench::Ms;
using bench::StressRun;
constexpr int kFightFrames = 300;  // fight frames timed per run, from the release

// Fastest figure of each kind, by name.
std::map<std::string, double> g_Best;
void Keep(const std::string& name, double value, bool higherIsBetter = false) {
    auto it = g_Best.find(name);
    if (it == g_Best.end() || (higherIsBetter ? value > it->second : value < it->second))
        g_Best[name] = value;
}
double Best(const std::string& name) {
    auto it = g_Best.find(name);
    return it == g_Best.end() ? std::nan("") : it->second;
}

// The frame's phases (ms per frame) of the fastest run of each kind, by name.
std::map<std::string, std::vector<double>> g_Phases;
void KeepWithPhases(const std::string& name, double msPerFrame, int frames) {
    auto it = g_Best.find(name);
    if (it != g_Best.end() && it->second <= msPerFrame) return;
    g_Best[name] = msPerFrame;
    std::vector<double>& phases = g_Phases[name];
    phases.clear();
    for (int p = 0; p < sk::FrameProfile::kPhaseCount; ++p)
        phases.push_back(sk::FrameProfile::Milliseconds(static_cast<sk::FrameProfile::Phase>(p)) /
                         std::max(frames, 1));
}

// Steps a bare-Bullet copy for `frames` frames on the engine's frame clock: ms per frame.
double StepBare(sk::BulletBaseline& bare, float fixedStep, int frames) {
    double acc = 0;
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
        acc += kFrame;
        while (acc + 1e-9 >= fixedStep) {
            acc -= fixedStep;
            bare.Step(fixedStep);
        }
    }
    return Ms(Clock::now() - t0) / std::max(frames, 1);
}

void BM_Collecting(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        StressRun run(Level(n));
        int frames = 0;
        const double ms = run.TimeCollecting(
            [&] {
                // The same bodies in bare Bullet, copied now and stepped right before the timed
                // frames (the copy shares the engine's shapes, which the frames may free): the
                // two figures of the ratio are taken side by side, under the same load.
                sk::BulletBaseline bare(run.engine->Module<sk::PhysicsWorld>());
                const double bareMs = StepBare(bare, run.engine->FixedDeltaTime(), kMeasuredFrames);
                Keep("bare " + std::to_string(n), bareMs);
                state.counters["bare_ms"] = bareMs;
                sk::FrameProfile::Reset();
                sk::FrameProfile::SetEnabled(true);
            },
            &frames);
        sk::FrameProfile::SetEnabled(false);
        if (ms < 0) {
            state.SkipWithError("collecting never started");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        KeepWithPhases("collecting " + std::to_string(n), ms, frames);
    }
}

// The fight: the level's whole army released at once (the developer key P) once the hole has
// handed over its own, then the frames of the throws, landings and shooting.
void BM_Fight(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        StressRun run(Level(n));
        if (!run.StartCollecting()) {
            state.SkipWithError("collecting never started");
            return;
        }
        int guard = 0;
        while (run.Collecting() && ++guard < 3000) run.Frame();
        // The hole glides to its place and releases what it swallowed.
        for (guard = 0; guard < 600; ++guard) {
            auto* army = SoldiersController::Instance;
            if (army && army->GetReleasedCount() > 0) break;
            run.Frame(false);
        }
        sk::Input::Get().PressKey(sk::Key::P);
        sk::FrameProfile::Reset();
        sk::FrameProfile::SetEnabled(true);
        auto t0 = Clock::now();
        for (int f = 0; f < kFightFrames; ++f) run.Frame(false);
        double ms = Ms(Clock::now() - t0);
        sk::FrameProfile::SetEnabled(false);
        state.SetIterationTime(ms / 1000.0 / kFightFrames);
        KeepWithPhases("fight " + std::to_string(n), ms / kFightFrames, kFightFrames);
        state.counters["army"] =
            SoldiersController::Instance ? SoldiersController::Instance->GetReleasedCount() : 0;
    }
}

// The bot's whole run of a shipped level through the program's entry point, start-up included:
// game seconds per wall second.
void BM_HeadlessBot(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::string> args = {"sinkhole", "--headless", "--bot", "--level", std::to_string(level)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        std::ostringstream out;
        std::ostringstream err;
        auto* oldOut = std::cout.rdbuf(out.rdbuf());
        auto* oldErr = std::cerr.rdbuf(err.rdbuf());
        sk::Log::SetEcho(false);
        auto t0 = Clock::now();
        int code = app::Main(static_cast<int>(argv.size()), argv.data());
        double ms = Ms(Clock::now() - t0);
        std::cout.rdbuf(oldOut);
        std::cerr.rdbuf(oldErr);
        if (code != 0) {
            state.SkipWithError("the bot's run failed");
            return;
        }
        std::string text = out.str(), last;
        std::istringstream lines(text);
        for (std::string l; std::getline(lines, l);)
            if (!l.empty() && l[0] == '{') last = l;
        double gameSeconds = nlohmann::json::parse(last)["time"].get<double>();
        state.SetIterationTime(ms / 1000.0);
        state.counters["speed"] = gameSeconds / (ms / 1000.0);
        char name[32];
        std::snprintf(name, sizeof name, "speed level%02d", level);
        Keep(name, gameSeconds / (ms / 1000.0), true);
    }
}

// Level 10 from nothing to its first frame: build list, settings, engine, scene, first frame.
double LoadLevel10(std::string& error) {
    app::Options o;
    o.Headless = true;
    o.Level = 10;
    sk::Log::SetEcho(false);
    auto t0 = Clock::now();
    auto game = app::Game::Create(o, error);
    if (game) game->engine().Frame(kFrame);
    double ms = Ms(Clock::now() - t0);
    return game ? ms : -1.0;
}

int g_FirstLoadChildren = 0;  // children that reported a first load

// The option a child of this program is started with to time one first load and print it.
constexpr const char* kFirstLoadOnly = "--first-load-only";
// Fresh processes timed for the first load, besides this one's own.
constexpr int kFirstLoadProcesses = 4;

extern "C" char** environ;

// The first load of a fresh process, timed in a child of this program; negative when it failed.
// The child is this very program, started directly (no shell: "/proc/self/exe" seen by a shell is
// the shell itself).
double FirstLoadInChild() {
    char self[PATH_MAX];
    const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return -1.0;
    self[len] = 0;
    int fds[2];
    if (::pipe(fds) != 0) return -1.0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    char* args[] = {self, const_cast<char*>(kFirstLoadOnly), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, self, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    double ms = -1.0;
    if (spawned == 0) {
        if (FILE* out = ::fdopen(fds[0], "r")) {
            if (std::fscanf(out, "%lf", &ms) != 1) ms = -1.0;
            std::fclose(out);
        } else {
            ::close(fds[0]);
        }
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ms = -1.0;
    } else {
        ::close(fds[0]);
    }
    return ms;
}

// The first load of a process is what a player starting the game waits for: it makes what every
// later load shares (the field's models, Bullet's pools, the checks of the level files). It is
// timed here, in this process (the benchmark runs first) and in a few fresh ones, fastest kept;
// the later loads of this process are the reload figure.
void BM_SceneLoad(benchmark::State& state) {
    static bool first = true;
    for (auto _ : state) {
        std::string error;
        double ms = LoadLevel10(error);
        if (ms < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        Keep(first ? "load level10 first" : "load level10 reload", ms);
        if (first)
            for (int i = 0; i < kFirstLoadProcesses; ++i) {
                const double child = FirstLoadInChild();
                if (child >= 0) {
                    Keep("load level10 first", child);
                    ++g_FirstLoadChildren;
                }
            }
        first = false;
    }
}

// One physics step of 5,000 unit-sized capsules standing on a ground box while a sphere trigger
// sweeps over them at 20 units/s, one 50 Hz step a frame: the first 2 s (everything awake,
// settling) and, once they have settled, the steps of a field asleep.
constexpr int kStepBodies = 5000;
constexpr float kStepDt = 0.02f;
constexpr int kAwakeSteps = 100;   // the first 2 s
constexpr int kSettleSteps = 150;  // then the bodies have slept for a while
constexpr int kAsleepSteps = 250;

struct Sweeper : sk::Component {
    float halfWidth = 0.f;
    float x = 0.f, dir = 1.f;
    sk::RigidBody* body = nullptr;
    void OnPhysicsStep() override {
        x += dir * 20.f * kStepDt;
        if (std::abs(x) > halfWidth) dir = -dir;
        body->MovePosition({x, 0.5f, 0.f});
    }
};

void BuildStepScene(sk::Scene& s) {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(kStepBodies))));
    const float spacing = 1.5f, half = 0.5f * spacing * static_cast<float>(side - 1);
    sk::GameObject& ground = s.CreateObject("Ground");
    ground.transform().SetPosition({0.f, -0.5f, 0.f});
    ground.AddComponent<sk::BoxCollider>().SetSize({2.f * half + 10.f, 1.f, 2.f * half + 10.f});
    sk::GameObject& sweep = s.CreateObject("Sweep");
    auto& body = sweep.AddComponent<sk::RigidBody>();
    body.SetKinematic(true);
    body.SetUseGravity(false);
    auto& sphere = sweep.AddComponent<sk::SphereCollider>();
    sphere.SetRadius(2.f);
    sphere.SetTrigger(true);
    auto& sweeper = sweep.AddComponent<Sweeper>();
    sweeper.halfWidth = half;
    sweeper.body = &body;
    for (int i = 0; i < kStepBodies; ++i) {
        sk::GameObject& o = s.CreateObject("Unit");
        o.transform().SetPosition({-half + spacing * static_cast<float>(i % side), 0.61f,
                                   -half + spacing * static_cast<float>(i / side)});
        auto& c = o.AddComponent<sk::CapsuleCollider>();
        c.SetRadius(0.3f);
        c.SetHeight(1.2f);
        o.AddComponent<sk::RigidBody>().SetConstraints(sk::RigidBody::FreezeRotation);
    }
}

void BM_PhysicsStep(benchmark::State& state) {
    sk::Log::SetEcho(false);
    for (auto _ : state) {
        sk::PhysicsWorld::ResetLayerCollisions();
        auto engine = std::make_unique<sk::Engine>();
        engine->LoadSceneNow(sk::SceneDef{"PhysicsStep", BuildStepScene});
        engine->Frame(kStepDt);  // the bodies join the world
        {
            // The same bodies in bare Bullet, all awake as the engine's are now, stepped side by
            // side with the engine's first 2 s (the sweeping trigger stands still there).
            sk::BulletBaseline bare(engine->Module<sk::PhysicsWorld>());
            auto b0 = Clock::now();
            for (int i = 0; i < kAwakeSteps; ++i) bare.Step(kStepDt);
            const double bareAwake = Ms(Clock::now() - b0) / kAwakeSteps;
            state.counters["bare_awake_ms"] = bareAwake;
            Keep("bare step awake", bareAwake);
        }
        sk::FrameProfile::Reset();
        sk::FrameProfile::SetEnabled(true);
        auto t0 = Clock::now();
        for (int i = 0; i < kAwakeSteps; ++i) engine->Frame(kStepDt);
        const double awake = Ms(Clock::now() - t0) / kAwakeSteps;
        sk::FrameProfile::SetEnabled(false);
        for (int i = 0; i < kSettleSteps; ++i) engine->Frame(kStepDt);
        t0 = Clock::now();
        for (int i = 0; i < kAsleepSteps; ++i) engine->Frame(kStepDt);
        const double asleep = Ms(Clock::now() - t0) / kAsleepSteps;
        state.SetIterationTime(asleep / 1000.0);
        state.counters["awake_ms"] = awake;
        state.counters["asleep_ms"] = asleep;
        KeepWithPhases("step awake", awake, kAwakeSteps);
        Keep("step asleep", asleep);
    }
}

// Level 10 played two ways, each physics step timed on its own: the engine's share of a step
// (changes found, Bullet's step, the write-back, the trigger events). The bot's whole run, and
// the page benchmark's play: the start control tapped, then 10 s of a finger held down and
// circled round where it pressed (the hole runs in circles through the field, swallowing what
// it meets). The worst steps are what a slowed phone shows as long frames.
struct StepTimes {
    std::vector<double> ms;  // per step, in the order of the run
    std::vector<std::array<double, 4>> phases;
    std::vector<uint64_t> frames;
};

constexpr sk::FrameProfile::Phase kStepPhases[] = {sk::FrameProfile::kPhysicsSync, sk::FrameProfile::kBullet,
                                                   sk::FrameProfile::kPhysicsWriteBack,
                                                   sk::FrameProfile::kTriggers};

// One frame, its step (if it had one) timed into `out`.
void TimedFrame(sk::Engine& engine, uint64_t frame, StepTimes& out) {
    auto& physics = engine.Module<sk::PhysicsWorld>();
    sk::FrameProfile::Reset();
    sk::FrameProfile::SetEnabled(true);
    const uint64_t steps = physics.StepCount();
    engine.Frame(app::kHeadlessFrame);
    sk::FrameProfile::SetEnabled(false);
    if (physics.StepCount() == steps) return;
    std::array<double, 4> phases{};
    double ms = 0;
    for (size_t p = 0; p < phases.size(); ++p) {
        phases[p] = sk::FrameProfile::Milliseconds(kStepPhases[p]);
        ms += phases[p];
    }
    // A frame holds one step at most (50 steps a second, 60 frames).
    out.ms.push_back(ms / static_cast<double>(physics.StepCount() - steps));
    out.phases.push_back(phases);
    out.frames.push_back(frame);
}

bool TimeLevel10Steps(bool circles, StepTimes& out, std::string& error) {
    app::Options o;
    o.Headless = true;
    o.Level = 10;
    o.Bot = !circles;
    sk::Log::SetEcho(false);
    setenv("SK_AUDIO", "off", 1);
    auto game = app::Game::Create(o, error);
    if (!game) return false;
    sk::Engine& engine = game->engine();
    auto& input = engine.Module<sk::Input>();
    if (!circles) {
        app::Bot bot(o.BotLevels, o.BotUpgrades);
        for (uint64_t frame = 0; frame < 60 * 600 && bot.Step(); ++frame) TimedFrame(engine, frame, out);
        return bot.Results().size() >= 1;
    }
    auto collecting = [] {
        MainGameManager* game = MainGameManager::Instance();
        return game && game->GameScreen() == EGameScreen::GAME && GameController::Instance &&
               GameController::Instance->GetIsCollectingSoldiers();
    };
    uint64_t frame = 0;
    for (; frame < 600 && !collecting(); ++frame) {
        if (frame == 30) {  // the menu shown for half a second, then the tap
            auto start = app::ScreenPointOf("StartButton");
            if (!start) {
                error = "level 10 shows no \"StartButton\"";
                return false;
            }
            input.FingerDown(0, *start);
            input.FingerUp(0, *start);
        }
        TimedFrame(engine, frame, out);
    }
    if (!collecting()) {
        error = "level 10 never started collecting";
        return false;
    }
    // The page's finger, at this screen's scale: pressed, then moved every 30 ms a twelfth of a
    // radian further round an ellipse of 70 by 90 of its pixels.
    const sk::Vec2 press{270.f, 480.f};
    const float scale = 1.5f;
    input.FingerDown(1, press);
    for (int f = 0; f < 600; ++f, ++frame) {
        const float a = static_cast<float>(f) * app::kHeadlessFrame / 0.03f / 12.f;
        input.FingerMove(1, press + sk::Vec2{70.f * std::cos(a), 90.f * std::sin(a)} * scale);
        TimedFrame(engine, frame, out);
    }
    input.FingerUp(1, press);
    if (std::getenv("SK_STEP_LOG")) std::fprintf(stderr, "%s\n", app::DumpText(app::DumpState(0)).c_str());
    return true;
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return std::nan("");
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// Each step's fastest time over the runs, by run kind: the runs play the same steps (the game
// is deterministic), so a step that the machine's other load slowed in one run is timed right
// in another.
std::map<std::string, StepTimes> g_FastestSteps;

void KeepFastestSteps(const std::string& name, const StepTimes& t) {
    auto [it, fresh] = g_FastestSteps.try_emplace(name, t);
    if (fresh) return;
    StepTimes& kept = it->second;
    const size_t n = std::min(kept.ms.size(), t.ms.size());
    kept.ms.resize(n);
    kept.phases.resize(n);
    kept.frames.resize(n);
    for (size_t i = 0; i < n; ++i)
        if (t.ms[i] < kept.ms[i]) {
            kept.ms[i] = t.ms[i];
            kept.phases[i] = t.phases[i];
        }
}

void BM_Level10Steps(benchmark::State& state) {
    const bool circles = state.range(0) == 1;
    const std::string name = circles ? "level10 circles" : "level10 bot";
    for (auto _ : state) {
        StepTimes t;
        std::string error;
        if (!TimeLevel10Steps(circles, t, error) || t.ms.empty()) {
            state.SkipWithError(error.empty() ? "the run of level 10 did not finish" : error.c_str());
            return;
        }
        state.SetIterationTime(Percentile(t.ms, 0.5) / 1000.0);
        state.counters["steps"] = static_cast<double>(t.ms.size());
        state.counters["worst_ms"] = *std::max_element(t.ms.begin(), t.ms.end());
        state.counters["p95_ms"] = Percentile(t.ms, 0.95);
        KeepFastestSteps(name, t);
    }
    // SK_STEP_LOG=1: every step's fastest time and its phases on stderr, for finding the slow ones.
    const StepTimes& kept = g_FastestSteps[name];
    if (std::getenv("SK_STEP_LOG"))
        for (size_t i = 0; i < kept.ms.size(); ++i)
            std::fprintf(stderr, "%s step %zu frame %llu %.4f | %.4f %.4f %.4f %.4f\n", name.c_str(), i,
                         static_cast<unsigned long long>(kept.frames[i]), kept.ms[i], kept.phases[i][0],
                         kept.phases[i][1], kept.phases[i][2], kept.phases[i][3]);
}

// The load first: its first run is the cold one, before anything of the run is shared.
// 10,000 piles of gold lying idle on a drawn screen: their animators' share of a frame.
void BM_IdlePilesDrawn(benchmark::State& state) {
    sk::Log::SetEcho(false);
    const int piles = static_cast<int>(state.range(0));
    auto controller = std::make_shared<sk::AnimatorController>();
    controller->AddBool("IsFalling").AddState("Idle", 1.f, true).AddState("Falling", 1.f, true);
    controller->AddTransition({"", "Falling", {{"IsFalling", sk::ConditionMode::If}}});
    sk::Screen::DrawnScope drawn;
    for (auto _ : state) {
        auto engine = std::make_unique<sk::Engine>();
        engine->LoadSceneNow(sk::SceneDef{"IdlePiles", [&](sk::Scene& s) {
                                              for (int i = 0; i < piles; ++i) {
                                                  sk::GameObject& o = s.CreateObject("Gold");
                                                  o.AddComponent<sk::Animator>(controller);
                                                  art::Dress(o, "Gold");
                                              }
                                          }});
        for (int i = 0; i < 5; ++i) engine->Frame(1.f / 60);
        constexpr int kFrames = 60;
        auto t0 = Clock::now();
        for (int i = 0; i < kFrames; ++i) engine->Frame(1.f / 60);
        const double ms = Ms(Clock::now() - t0) / kFrames;
        state.SetIterationTime(ms / 1000.0);
        Keep("idle piles drawn frame", ms);
    }
}

BENCHMARK(BM_IdlePilesDrawn)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneLoad)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Collecting)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Collecting)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsStep)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fight)->Arg(1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Level10Steps)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessBot)->Arg(1)->Arg(10)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == kFirstLoadOnly) {
        std::string error;
        std::printf("%.3f\n", LoadLevel10(error));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    for (const auto& [name, phases] : g_Phases) {
        std::printf("%s by phase, ms/frame:", name.c_str());
        for (size_t p = 0; p < phases.size(); ++p)
            if (phases[p] >= 0.0005)
                std::printf(" %s %.3f;", sk::FrameProfile::Name(static_cast<sk::FrameProfile::Phase>(p)),
                            phases[p]);
        std::printf("\n");
    }
    double c200 = Best("collecting 200"), c1000 = Best("collecting 1000"), c5000 = Best("collecting 5000");
    std::printf("collecting ms/frame 1000 units: %.3f\n", c1000);
    std::printf("bare bullet ms/frame 5000 units: %.3f\n", Best("bare 5000"));
    std::printf("collecting ms/frame 200 units: %.3f\n", c200);
    std::printf("collecting ms/frame 5000 units: %.3f\n", c5000);
    std::printf("collecting ms/frame 10000 units: %.3f\n", Best("collecting 10000"));
    std::printf("physics step 5000 awake ms: %.3f\n", Best("step awake"));
    std::printf("physics step 5000 asleep ms: %.4f\n", Best("step asleep"));
    std::printf("bare bullet step 5000 awake ms: %.3f\n", Best("bare step awake"));
    std::printf("fight ms/frame army 1000: %.3f\n", Best("fight 1000"));
    for (const char* run : {"level10 bot", "level10 circles"}) {
        const StepTimes& t = g_FastestSteps[run];
        if (t.ms.empty()) continue;
        const size_t at = static_cast<size_t>(std::max_element(t.ms.begin(), t.ms.end()) - t.ms.begin());
        const std::array<double, 4>& w = t.phases[at];
        std::printf("%s physics step median ms: %.4f\n", run, Percentile(t.ms, 0.5));
        std::printf("%s physics step p95 ms: %.4f\n", run, Percentile(t.ms, 0.95));
        std::printf(
            "%s physics step worst ms: %.4f (step %zu: sync %.4f, bullet %.4f, write-back %.4f, triggers "
            "%.4f)\n",
            run, t.ms[at], at, w[0], w[1], w[2], w[3]);
    }
    std::printf("idle piles drawn ms/frame 10000 units: %.3f\n", Best("idle piles drawn frame"));
    std::printf("per-unit cost ratio 5000/200: %.2f\n", (c5000 / 5000.0) / (c200 / 200.0));
    std::printf("collecting frame vs bare bullet 5000 units: %.2f\n", c5000 / Best("bare 5000"));
    std::printf("headless speed level01: %.0f\n", Best("speed level01"));
    std::printf("headless speed level10: %.0f\n", Best("speed level10"));
    std::printf("scene load level10 ms, reloads in the same process: %.2f\n", Best("load level10 reload"));
    // The first load of a process: what the goal is about.
    std::printf("scene load level10 ms: %.2f (this process and %d fresh ones)\n", Best("load level10 first"),
                g_FirstLoadChildren);
    return 0;
}
