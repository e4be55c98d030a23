// `sinkhole --check-level`: every error of every file, a line of facts per file, and the exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Game.h"
#include "content/BuildList.h"
#include "content/LevelFile.h"

namespace fs = std::filesystem;

namespace {

// `exitCode` starts at -1, which matches neither 0 nor 2, the codes the tests expect. `lines`
// holds standard output alone, one entry per line without its newline; standard error is not
// collected.
struct CheckRun {
    int exitCode = -1;
    std::vector<std::string> lines;
};

// Runs the command in this process through app::Main. `argv` points into the strings of `args`, so
// `args` must be complete before the first pointer is taken: adding a string later could move the
// others.
CheckRun RunCheck(const std::vector<std::string>& files) {
    std::vector<std::string> args = {"sinkhole", "--check-level"};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    CheckRun r;
    r.exitCode = app::Main(static_cast<int>(argv.size()), argv.data());
    std::istringstream out(testing::internal::GetCapturedStdout());
    for (std::string l; std::getline(out, l);) r.lines.push_back(l);
    return r;
}

// The jeep's rider adds its damage to the total (106 below, 100 of it the rider's) but is not
// counted as a unit: the facts line says 2 units and bigSoldier 0.
const char* kGood = R"({"name": "Good", "sceneIndex": 0,
  "tracks": {"time": {"object": "TimeUpgrade"}, "size": {"object": "SizeUpgrade"}, "speed": {"object": "SpeedUpgrade"}},
  "hole": {"position": [0, 0, -10]}, "boss": {"position": [0, 0, 25], "damageThreshold": 0.5},
  "units": [{"kind": "smallSoldier", "position": [0, 0, -5]},
            {"kind": "jeep", "position": [5, 0, -5], "riders": [{"kind": "bigSoldier", "damage": 100}]}]})";

// Four faults in four places, and one more a rule finds across fields.
const char* kBad = R"({"name": "Bad", "sceneIndex": 0, "colour": "red",
  "tracks": {"time": {"object": "StartButton"}, "size": {"object": "SizeUpgrade"}, "speed": {"object": "SpeedUpgrade"}},
  "hole": {"position": [0, 0, -10]}, "boss": {"position": [3, 0, 25], "damageThreshold": 0.5},
  "units": [{"kind": "tonk", "position": [0, 0, -5]},
            {"kind": "tank", "position": [6, 0, 0]}, {"kind": "tank", "position": [7, 0, 0]},
            {"kind": "smallSoldier", "position": [0, 0, -8]}]})";

}  // namespace

TEST(LevelCheckTest, ReportsEveryErrorOfEveryFileAndTheirFacts) {
    // The process id keeps test programs running side by side out of each other's folder; clearing
    // it first drops whatever an earlier process with the same id left.
    fs::path dir = fs::temp_directory_path() / ("sk-check-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string good = (dir / "good.json").string(), bad = (dir / "bad.json").string(),
                      broken = (dir / "broken.json").string(), missing = (dir / "missing.json").string();
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the check opens the file.
    std::ofstream(good) << kGood;
    std::ofstream(bad) << kBad;
    // Well-formed JSON whose number is too large for a double, so the parser reports an overflow.
    // `missing` is named but never created.
    std::ofstream(broken) << R"({"name": 1e999})";

    CheckRun all = RunCheck({bad, good, broken, missing});
    EXPECT_EQ(all.exitCode, 2);
    // Starts of lines, in the order they must be printed: seven for `bad`, one for `good`, two
    // each for `broken` and `missing`. The order is checked too, with units[3] before units[2].
    // The unit of unknown kind is left out of the facts, hence 3 units from a list of four.
    const std::vector<std::string> expected = {
        bad + ": colour: unknown field",
        bad + ": tracks.time.object: \"StartButton\" is the name of an object every level builds",
        bad + ": boss.position: the boss at (3, 0, 25) is off the hole's line",
        bad + ": units[0].kind: unknown kind \"tonk\"",
        bad + ": units[3].position: stands 2 from the hole's start",
        bad + ": units[2].position: the tank overlaps units[1] (a tank) 1 away",
        bad + ": 6 errors; 3 units (smallSoldier 1, bigSoldier 0, jeep 0, tank 2, gold 0), total damage 17",
        good +
            ": valid; 2 units (smallSoldier 1, bigSoldier 0, jeep 1, tank 0, gold 0), total damage 106 "
            "(jeeps with their riders), money on the field 510, formation depth ",
        broken + ": not valid JSON (number overflow",
        broken + ": 1 error",
        missing + ": cannot open the file",
        missing + ": 1 error",
    };
    ASSERT_EQ(all.lines.size(), expected.size()) << testing::PrintToString(all.lines);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(all.lines[i].rfind(expected[i], 0), 0u) << all.lines[i] << "\n  should start with\n"
                                                          << expected[i];
    EXPECT_NE(all.lines[7].find("left to the boss"), std::string::npos) << all.lines[7];

    CheckRun valid = RunCheck({good, (fs::path(SK_SOURCE_DIR) / "content/levels/level01.json").string()});
    EXPECT_EQ(valid.exitCode, 0) << testing::PrintToString(valid.lines);
    EXPECT_EQ(valid.lines.size(), 2u);
    // One broken file fails the run wherever it stands in the list.
    for (const std::vector<std::string>& files : {std::vector<std::string>{bad, good}, {good, bad}})
        EXPECT_EQ(RunCheck(files).exitCode, 2) << files[0] << " then " << files[1];
    fs::remove_all(dir);
}

TEST(LevelCheckTest, EveryShippedLevelIsValid) {
    std::vector<std::string> files;
    for (auto& e : fs::directory_iterator(DefaultLevelsDir()))
        // The build list and the difficulty bands (targets.json) are no levels.
        if (e.path().extension() == ".json" && e.path().filename() != "buildlist.json" &&
            e.path().filename() != "targets.json")
            files.push_back(e.path().string());
    // Guards against a wrong or empty folder, where checking next to nothing could pass.
    ASSERT_GE(files.size(), 10u);
    CheckRun r = RunCheck(files);
    EXPECT_EQ(r.exitCode, 0) << testing::PrintToString(r.lines);
    EXPECT_EQ(r.lines.size(), files.size());
}
