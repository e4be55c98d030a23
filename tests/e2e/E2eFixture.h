#pragma once
// A temporary folder per test and the small levels the end-to-end tests play.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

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
