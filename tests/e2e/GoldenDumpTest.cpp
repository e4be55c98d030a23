// Whole runs compared whole against dumps recorded earlier: the bot's campaign over the shipped
// levels with upgrades, the bot on level 1 and on level 10, and a scripted level 10. Work that
// must not change what the game does (speed, refactoring) keeps these byte for byte.
//
// A change of behaviour made on purpose re-records them in its own commit: `make golden`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/e2e/AppRun.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Runs the program once for each named set of arguments, on an emptied data folder, and compares
// its whole output with the recorded file of that name. The arguments hold placeholders that are
// filled in just before RunApp. With SK_RECORD_GOLDEN set to 1 the same run writes the file
// instead of being compared with it. FirstDifference is called only when the texts differ, to make
// the failure readable.
const fs::path kGoldenDir = fs::path(SK_SOURCE_DIR) / "tests" / "e2e" / "golden";

struct GoldenRun {
    const char* name;  // the golden file is golden/<name>.jsonl
    std::vector<std::string> args;
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A closing newline adds no empty line: a text of two lines, each ended by a newline, gives two
// entries.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Where two runs part: the first line that differs, and which values in it.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
    auto e = Lines(expected), a = Lines(actual);
    for (size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
        if (i < e.size() && i < a.size() && e[i] == a[i]) continue;
        std::ostringstream m;
        m << "line " << i + 1 << " (of " << e.size() << " recorded, " << a.size() << " now): ";
        if (i >= e.size() || i >= a.size()) {
            m << (i >= e.size() ? "an extra line now" : "a line missing now");
            return m.str();
        }
        // The false turns exceptions off: a line that is not JSON comes back discarded and is
        // shown as raw text, cut at 300 characters.
        json je = json::parse(e[i], nullptr, false), ja = json::parse(a[i], nullptr, false);
        if (je.is_discarded() || ja.is_discarded()) {
            m << "\n  recorded: " << e[i].substr(0, 300) << "\n  now:      " << a[i].substr(0, 300);
            return m.str();
        }
        // The patch lists the operations that would turn the recorded line into the present one.
        json patch = json::diff(je, ja);
        int shown = 0;
        for (const json& op : patch) {
            // Twelve operations are printed at most: of 15, the last line says 3 more.
            if (++shown > 12) {
                m << "\n  ... " << patch.size() - 12 << " more";
                break;
            }
            std::string path = op["path"];
            // The old value is looked up in the recorded line. An added value has no place there
            // and shows as null, while a removal carries no new value.
            json was = je.contains(json::json_pointer(path)) ? je[json::json_pointer(path)] : json(nullptr);
            m << "\n  " << path << ": " << was.dump().substr(0, 160) << " -> "
              << (op.contains("value") ? op["value"].dump().substr(0, 160) : std::string("(removed)"));
        }
        return m.str();
    }
    return "identical";
}

class GoldenDumpTest : public ::testing::TestWithParam<GoldenRun> {};

}  // namespace

TEST_P(GoldenDumpTest, RunMatchesRecordedDumps) {
    const GoldenRun& run = GetParam();
    // The process id and the run's name keep test processes and runs out of each other's folders.
    fs::path data = fs::temp_directory_path() / ("sk-golden-" + std::to_string(::getpid()) + "-" + run.name);
    fs::remove_all(data);
    fs::create_directories(data);

    std::vector<std::string> args = run.args;
    for (auto& a : args) {
        if (a == "@DATA") a = data.string();
        // rfind from position 0 asks whether the argument starts with the mark, and substr(8)
        // drops the mark's eight characters.
        if (a.rfind("@GOLDEN/", 0) == 0) a = (kGoldenDir / a.substr(8)).string();
    }
    args.insert(args.end(), {"--levels-dir", (fs::path(SK_SOURCE_DIR) / "content" / "levels").string()});
    AppRun r = RunApp(args);
    // Removed before the exit code is asserted, so a failed run leaves no folder behind.
    fs::remove_all(data);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    fs::path golden = kGoldenDir / (std::string(run.name) + ".jsonl");
    // Comes after the exit code check, so a failed run cannot overwrite a recording.
    if (const char* rec = std::getenv("SK_RECORD_GOLDEN"); rec && std::string(rec) == "1") {
        std::ofstream(golden, std::ios::binary) << r.out;
        std::cout << "recorded " << golden.string() << "\n";
        return;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden.string() << " is missing: record it with `make golden`";
    std::string expected = Slurp(golden);
    // A plain comparison keeps gtest from printing both texts whole, as EXPECT_EQ would.
    EXPECT_TRUE(expected == r.out)
        << run.name << " differs from " << golden.string() << " at " << FirstDifference(expected, r.out)
        << "\nIf the change is meant, re-record with `make golden` in its own commit.";
}

// The run's name also becomes the test's name, where gtest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Runs, GoldenDumpTest,
    ::testing::Values(
        GoldenRun{"campaign",
                  {"--headless", "--bot", "--bot-levels", "12", "--bot-upgrades", "--data-dir", "@DATA"}},
        GoldenRun{"level01_bot", {"--headless", "--bot", "--level", "1", "--data-dir", "@DATA"}},
        GoldenRun{"level11_bot", {"--headless", "--bot", "--level", "11", "--data-dir", "@DATA"}},
        GoldenRun{
            "level11_script",
            {"--headless", "--level", "11", "--script", "@GOLDEN/level11.script", "--data-dir", "@DATA"}}),
    [](const ::testing::TestParamInfo<GoldenRun>& info) { return std::string(info.param.name); });
