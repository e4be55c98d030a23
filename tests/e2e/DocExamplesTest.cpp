// Every JSON example in the repository's documentation is a file that works: a level loads and
// plays to an end screen, a build list loads its levels and plays the first one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/Game.h"
#include "platform/core/Log.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Example {
    fs::path doc;
    int line;
    std::string text;
};

// The ```json blocks of every Markdown file of the repository (build folders and installed packages
// aside).
std::vector<Example> JsonExamples() {
    std::vector<Example> out;
    const fs::path root = SK_SOURCE_DIR;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.' || name == "node_modules")) {
            it.disable_recursion_pending();
            continue;
        }
        if (p.extension() != ".md") continue;
        std::ifstream in(p);
        std::string line, block;
        int lineNo = 0, start = 0;
        bool inJson = false;
        while (std::getline(in, line)) {
            ++lineNo;
            if (!inJson && line.rfind("```json", 0) == 0) {
                inJson = true;
                start = lineNo;
                block.clear();
            } else if (inJson && line.rfind("```", 0) == 0) {
                inJson = false;
                out.push_back({fs::relative(p, root), start, block});
            } else if (inJson) {
                block += line + "\n";
            }
        }
    }
    return out;
}

// Plays the run's first level with the bot; the exit code and the final screen.
std::pair<int, std::string> PlayWithBot(std::vector<std::string> args) {
    args.insert(args.begin(), {"sinkhole", "--headless", "--bot"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    sk::Log::SetEcho(false);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = app::Main(static_cast<int>(argv.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    std::string last;
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);)
        if (!l.empty() && l[0] == '{') last = l;
    if (last.empty()) return {code, err};
    return {code, json::parse(last)["screen"].get<std::string>()};
}

}  // namespace

TEST(DocExamplesTest, EveryJsonExampleLoadsAndPlaysToAnEndScreen) {
    const std::vector<Example> examples = JsonExamples();
    ASSERT_FALSE(examples.empty());
    const fs::path dir = fs::temp_directory_path() / ("sk-doc-" + std::to_string(::getpid()));
    int played = 0;
    for (const Example& e : examples) {
        SCOPED_TRACE(e.doc.string() + ":" + std::to_string(e.line));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A level or a build list names its units or its levels; another format's example (a report,
        // a replay) is not the game's to play.
        const bool ours =
            e.text.find("\"units\"") != std::string::npos || e.text.find("\"levels\"") != std::string::npos;
        if (!ours) continue;
        json j;
        ASSERT_NO_THROW(j = json::parse(e.text));
        std::vector<std::string> args;
        ++played;
        if (j.contains("levels")) {
            // A build list names the game's own levels.
            for (const auto& name : j["levels"])
                fs::copy_file(fs::path(SK_SOURCE_DIR) / "content/levels" / name.get<std::string>(),
                              dir / name.get<std::string>());
            std::ofstream(dir / "buildlist.json") << e.text;
            args = {"--levels-dir", dir.string()};
        } else {
            std::ofstream(dir / "example.json") << e.text;
            args = {"--level-file", (dir / "example.json").string()};
        }
        auto [code, screen] = PlayWithBot(args);
        EXPECT_EQ(code, 0) << screen;
        EXPECT_EQ(screen, "OVER");
    }
    EXPECT_GE(played, 2) << "the level format's page shows a build list and a level";
    fs::remove_all(dir);
}
