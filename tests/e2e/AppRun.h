#pragma once
// Runs the program's entry point in this process and collects its exit code, dump lines and
// stderr.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/Game.h"
#include "platform/core/Log.h"

struct AppRun {
    int exitCode = -1;
    std::vector<nlohmann::json> dumps;
    std::string err;
    const nlohmann::json& last() const { return dumps.back(); }
};

inline AppRun RunApp(std::vector<std::string> args) {
    std::vector<char*> argv;
    std::string prog = "sinkhole";
    argv.push_back(prog.data());
    for (auto& a : args) argv.push_back(a.data());
    sk::Log::SetEcho(false);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    AppRun r;
    r.exitCode = app::Main(static_cast<int>(argv.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);)
        if (!l.empty() && l[0] == '{') r.dumps.push_back(nlohmann::json::parse(l));
    return r;
}

// A test with its own temporary folder (and a data folder in it), removed afterwards.
class E2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("sk-e2e-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "data");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    std::filesystem::path dir;
};

// A level named "Line": the hole at z = -10, the boss at z = 25 with `threshold`, and `units`.
inline nlohmann::json LineLevelJson(nlohmann::json units, float threshold) {
    return {{"name", "Line"},
            {"sceneIndex", 0},
            {"tracks",
             {{"time", {{"object", "TimeUpgrade"}}},
              {"size", {{"object", "SizeUpgrade"}}},
              {"speed", {{"object", "SpeedUpgrade"}}}}},
            {"hole", {{"position", {0, 0, -10}}}},
            {"boss", {{"position", {0, 0, 25}}, {"damageThreshold", threshold}}},
            {"units", units}};
}
