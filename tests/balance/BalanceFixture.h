#pragma once
// Small build lists for balance runs, and the run itself. A run forks its campaigns: as many at
// once as BALANCE_JOBS says, 2 when it is not set (ctest reserves two of its job slots for each
// of these tests, see tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/AppRun.h"
#include "tests/e2e/E2eFixture.h"

class BalanceRunTest : public E2eTest {
protected:
    void SetUp() override {
        E2eTest::SetUp();
        setenv("BALANCE_JOBS", "2", 0);
    }
    // "easy": nine small soldiers near the hole, threshold 0.3; every model wins it at once.
    static nlohmann::json EasyLevel() {
        nlohmann::json units = nlohmann::json::array();
        for (int i = 0; i < 7; ++i)
            units.push_back({{"kind", "smallSoldier"}, {"position", {0, 0, -6 + i}}, {"rotation", 180}});
        for (int i = 0; i < 2; ++i)
            units.push_back({{"kind", "smallSoldier"}, {"position", {6, 0, -8 + i}}, {"rotation", 180}});
        nlohmann::json level = LineLevelJson(units, 0.3f);
        level["name"] = "Easy";
        return level;
    }
    // "wall": the whole army is needed, and four of its seven soldiers stand in the far corners of
    // a 400 × 400 field: no try reaches them all, whatever the upgrades of six tries buy.
    static nlohmann::json WallLevel() {
        nlohmann::json units = nlohmann::json::array();
        for (int i = 0; i < 3; ++i)
            units.push_back({{"kind", "smallSoldier"}, {"position", {0, 0, -6 + i}}, {"rotation", 180}});
        for (int x : {-190, 190})
            for (int z : {-190, 190}) units.push_back({{"kind", "smallSoldier"}, {"position", {x, 0, z}}});
        nlohmann::json level = LineLevelJson(units, 1.f);
        level["name"] = "Wall";
        level["ground"] = {{"size", {400, 400}}};
        return level;
    }
    std::filesystem::path Levels(const std::vector<std::pair<std::string, nlohmann::json>>& levels) {
        std::filesystem::create_directories(dir / "levels");
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [name, level] : levels) {
            Write("levels/" + name + ".json", level.dump());
            list.push_back(name + ".json");
        }
        Write("levels/buildlist.json", nlohmann::json{{"levels", list}}.dump());
        return dir / "levels";
    }
    // Runs the balance; without matplotlib the report comes without its plots and the run says so.
    AppRun Balance(std::vector<std::string> args) {
        args.insert(args.begin(), {"--headless", "--balance", (dir / "report").string()});
        AppRun r = RunApp(args);
        if (r.exitCode != 0) {
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_NE(r.err.find("matplotlib"), std::string::npos) << r.err;
        }
        return r;
    }
    nlohmann::json Data() {
        std::ifstream in(dir / "report" / "balance.json");
        std::stringstream s;
        s << in.rdbuf();
        return nlohmann::json::parse(s.str());
    }
};
