// What the costliest level files the checker accepts cost per frame, against the costliest
// shipped level: units packed as tightly as the overlap rule allows, as much armour as the
// formation rule allows, and the most and largest solid props, standing among the units. Each file
// is played by the bot from the start of collecting (physics, logic, swallowing), headless.
// Prints "worst/shipped frame ratio <file>: X" and "worst/shipped per-unit ratio <file>: X" lines at
// the end: the frame grows with the number of units the cap allows, the cost of a unit should not.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "app/Bot.h"
#include "app/Game.h"
#include "app/Headless.h"
#include "app/Options.h"
#include "content/LevelFile.h"
#include "game/army/SoldiersController.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kWarmFrames = 40;  // the menu and the tap on start
constexpr int kFrames = 180;     // 3 s of collecting

fs::path Dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("sk-bench-worst-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// A long field: the fight position near one end, the boss near the other.
json Field(const std::string& name) {
    return {{"name", name},
            {"sceneIndex", 0},
            {"tracks",
             {{"time", {{"object", "TimeUpgrade"}}},
              {"size", {{"object", "SizeUpgrade"}}},
              {"speed", {{"object", "SpeedUpgrade"}}}}},
            {"hole", {{"position", {0, 0, -10}}}},
            {"boss", {{"position", {0, 0, 960}}, {"damageThreshold", 0.5}}},
            {"ground", {{"center", {0, 0, 465}}, {"size", {200, 1000}}}},
            {"units", json::array()}};
}

// `count` units of `kind` on a square grid `spacing` apart, centred ahead of the hole's start.
void Grid(json& level, const char* kind, int count, float spacing, float z0) {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    for (int i = 0; i < count; ++i) {
        const float x = (i % side - side / 2) * spacing;
        const float z = z0 + (i / side) * spacing;
        level["units"].push_back({{"kind", kind}, {"position", {x, 0, z}}});
    }
}

std::string Write(const std::string& name, const json& level) {
    const fs::path p = Dir() / (name + ".json");
    std::ofstream(p) << level.dump();
    return p.string();
}

// The worst files, each as big as the rules let it be.
std::map<std::string, std::string> WorstFiles() {
    std::map<std::string, std::string> files;
    {
        // The unit cap of small soldiers, footprint to footprint.
        json l = Field("packed soldiers");
        Grid(l, "smallSoldier", 2000, 0.61f, -5.f);
        files["packed_soldiers"] = Write("packed_soldiers", l);
    }
    {
        // The same soldiers spread out, for comparison: what density adds.
        json l = Field("spread soldiers");
        Grid(l, "smallSoldier", 2000, 2.f, -5.f);
        files["spread_soldiers"] = Write("spread_soldiers", l);
    }
    {
        // Tanks, footprint to footprint, as many as leave the boss room before the army's rows.
        int tanks = 480;
        for (; tanks > 0; tanks -= 10) {
            json l = Field("armour");
            Grid(l, "tank", tanks, 3.61f, -5.f);
            if (CheckLevelText(l.dump(), "armour").Valid()) {
                std::printf("armour: %d tanks\n", tanks);
                files["armour"] = Write("armour", l);
                break;
            }
        }
    }
    {
        // The most solid props of the largest solid scale (15 wide), side by side next to a field
        // of packed soldiers: units may not stand in them.
        json l = Field("solid props");
        Grid(l, "smallSoldier", 2000, 0.61f, -5.f);
        l["props"] = json::array();
        for (int i = 0; i < 100; ++i)
            l["props"].push_back({{"kind", "PropCrate"},
                                  {"position", {(i % 10 - 5) * 15.01 + 7.5, 0, 31 + (i / 10) * 15.01}},
                                  {"solid", true},
                                  {"scale", {10, 10, 10}}});
        files["solid_props"] = Write("solid_props", l);
    }
    return files;
}

// Best (least) ms per frame seen for each file: the machine is shared. And its number of units.
std::map<std::string, double> g_Best;
std::map<std::string, size_t> g_Units;

// Each iteration loads the file afresh and times the same frames: the first 3 s of collecting.
void PlayFrames(benchmark::State& state, const std::string& key, const std::vector<std::string>& args) {
    sk::Log::SetEcho(false);
    app::ParseResult parsed = app::ParseCommandLine(args);
    for (auto _ : state) {
        std::string error;
        auto game = app::Game::Create(parsed.options, error);
        if (!game) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (SoldiersController::Instance) g_Units[key] = SoldiersController::Instance->SoldiersArray.size();
        app::Bot bot(1);
        for (int i = 0; i < kWarmFrames; ++i) {
            bot.Step();
            game->engine().Frame(app::kHeadlessFrame);
        }
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) {
            bot.Step();
            game->engine().Frame(app::kHeadlessFrame);
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        const double ms = s * 1000.0 / kFrames;
        auto& best = g_Best[key];
        best = best == 0 ? ms : std::min(best, ms);
    }
    state.counters["ms_per_frame"] = g_Best[key];
}

void BM_ShippedLevel(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    PlayFrames(state, "level" + std::to_string(level), {"--headless", "--level", std::to_string(level)});
}
// The shipped fight levels with the most units.
BENCHMARK(BM_ShippedLevel)->Arg(6)->Arg(10)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WorstFile(benchmark::State& state, const std::string& key) {
    static const std::map<std::string, std::string> files = WorstFiles();
    auto it = files.find(key);
    if (it == files.end()) {
        state.SkipWithError("no such file was accepted");
        return;
    }
    const LevelCheck check = CheckLevelFile(it->second);
    if (!check.Valid()) {
        state.SkipWithError(check.Errors.empty() ? "not valid" : check.Errors[0].what());
        return;
    }
    PlayFrames(state, key, {"--headless", "--level-file", it->second});
}
BENCHMARK_CAPTURE(BM_WorstFile, packed_soldiers, std::string("packed_soldiers"))
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorstFile, spread_soldiers, std::string("spread_soldiers"))
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorstFile, armour, std::string("armour"))
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorstFile, solid_props, std::string("solid_props"))
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char* ref = g_Best["level6"] > g_Best["level10"] ? "level6" : "level10";
    const double shipped = g_Best[ref];
    const double shippedPerUnit = g_Units[ref] ? shipped / g_Units[ref] : 0.0;
    for (const char* key : {"packed_soldiers", "spread_soldiers", "armour", "solid_props"}) {
        if (shipped <= 0 || g_Best[key] <= 0 || !g_Units[key]) continue;
        const double perUnit = g_Best[key] / g_Units[key];
        std::printf("worst/shipped frame ratio %s: %.1f (%.3f ms, %zu units, against %.3f ms, %zu units)\n",
                    key, g_Best[key] / shipped, g_Best[key], g_Units[key], shipped, g_Units[ref]);
        std::printf("worst/shipped per-unit ratio %s: %.1f (%.2f us against %.2f us)\n", key,
                    perUnit / shippedPerUnit, perUnit * 1000.0, shippedPerUnit * 1000.0);
    }
    fs::remove_all(Dir());
    return 0;
}
