// The build list is checked whole at every load; a list loaded again with the same texts reuses
// what was checked, and any change to a file is checked anew. Checks kept between runs count
// only for the text and the build they were made for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "content/BuildList.h"
#include "content/LevelCheckCache.h"
#include "content/LevelFile.h"
#include "platform/core/Engine.h"
#include "platform/core/Fnv1a.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/TextFile.h"

namespace fs = std::filesystem;

namespace {
// A fresh folder with a.json and b.json (levels 1 and 2) and a list naming both.
fs::path TwoLevelList(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / (name + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(DefaultLevelsDir() / "level01.json", dir / "a.json");
    fs::copy_file(DefaultLevelsDir() / "level02.json", dir / "b.json");
    std::ofstream(dir / "buildlist.json") << R"({"levels": ["a.json", "b.json"]})";
    return dir;
}
}  // namespace

TEST(BuildListTest, AChangedFileIsCheckedAgainAndAnUnchangedListReused) {
    const fs::path dir = TwoLevelList("sk-buildlist-");

    auto first = LoadBuildList(dir);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].name, "a");
    EXPECT_EQ(LoadBuildList(dir).size(), 2u);

    // Broken after a good load: the next load must say so.
    std::ofstream(dir / "b.json") << R"({"name": "B"})";
    EXPECT_THROW(LoadBuildList(dir), LevelFileError);
    fs::copy_file(DefaultLevelsDir() / "level02.json", dir / "b.json", fs::copy_options::overwrite_existing);
    EXPECT_EQ(LoadBuildList(dir).size(), 2u);
    // A file gone, and a list that names one more.
    fs::remove(dir / "a.json");
    EXPECT_THROW(LoadBuildList(dir), LevelFileError);
    fs::copy_file(DefaultLevelsDir() / "level01.json", dir / "a.json");
    std::ofstream(dir / "buildlist.json") << R"({"levels": ["a.json", "b.json", "c.json"]})";
    EXPECT_THROW(LoadBuildList(dir), LevelFileError);
    fs::remove_all(dir);
}

// The reuse check reads the files before the full check does: it must refuse what that check
// refuses (a pipe would block it for ever) rather than read it.
TEST(BuildListTest, AListNamingAPipeIsRefusedNotWaitedOn) {
    fs::path dir = fs::temp_directory_path() / ("sk-buildlist-pipe-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    std::ofstream(dir / "buildlist.json") << R"({"levels": ["pipe.json"]})";
    try {
        LoadBuildList(dir);
        ADD_FAILURE();
    } catch (const LevelFileError& e) {
        EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
    }
    fs::remove_all(dir);
}

namespace {
std::string TextOf(const fs::path& path) {
    std::string text, error;
    EXPECT_TRUE(sk::ReadTextFile(path, text, error)) << error;
    return text;
}
}  // namespace

TEST(BuildListTest, KeptChecksCountOnlyForTheirTextAndTheirBuild) {
    const fs::path dir = TwoLevelList("sk-buildlist-cache-");
    const fs::path file = dir / "cache" / "checked-levels";
    // What another build left, and lines no build wrote.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "other-build 0123456789abcdef\nno-hash\n\n  \n";

    {
        LevelCheckCache cache(file, "this-build");
        EXPECT_EQ(LoadBuildList(dir, &cache).size(), 2u);
    }
    const std::string a = sk::Fnv1a::HexOf(TextOf(dir / "a.json"));
    const std::string b = sk::Fnv1a::HexOf(TextOf(dir / "b.json"));
    EXPECT_TRUE(LevelCheckCache(file, "this-build").Knows(a));
    EXPECT_TRUE(LevelCheckCache(file, "this-build").Knows(b));
    EXPECT_FALSE(LevelCheckCache(file, "another-build").Knows(a));
    EXPECT_TRUE(LevelCheckCache(file, "other-build").Knows("0123456789abcdef")) << "kept for its build";
    EXPECT_EQ(TextOf(file).find("no-hash"), std::string::npos);

    // A changed file is checked again, whatever was kept; and a broken text entered by another
    // build does not let it through.
    std::ofstream(dir / "b.json") << R"({"name": "B"})";
    const std::string broken = sk::Fnv1a::HexOf(TextOf(dir / "b.json"));
    std::ofstream(file, std::ios::app) << "another-build " << broken << "\n";
    {
        LevelCheckCache cache(file, "this-build");
        EXPECT_THROW(LoadBuildList(dir, &cache), LevelFileError);
    }
    EXPECT_FALSE(LevelCheckCache(file, "this-build").Knows(broken)) << "a broken file is never entered";

    // A kept check is taken on its word; should it be wrong (a forged file), the level's scene
    // says what is wrong with it and stays empty rather than the game stopping.
    std::ofstream(file, std::ios::app) << "this-build " << broken << "\n";
    LevelCheckCache cache(file, "this-build");
    auto scenes = LoadBuildList(dir, &cache);
    ASSERT_EQ(scenes.size(), 2u);
    sk::Log::SetEcho(false);
    sk::Log::ClearLines();
    {
        sk::Engine engine;
        engine.SetBuildList(scenes);
        engine.LoadSceneNow(1);
        ASSERT_NE(engine.ActiveScene(), nullptr);
        EXPECT_EQ(engine.ActiveScene()->Name(), "b");
    }
    ASSERT_FALSE(sk::Log::Lines().empty());
    EXPECT_NE(sk::Log::Lines().front().find((dir / "b.json").string()), std::string::npos)
        << sk::Log::Lines().front();
    fs::remove_all(dir);
}

// The checks shipped beside the levels join a player's kept ones, for the build that wrote them
// only; a shipped file missing or unreadable costs the checks, nothing else.
TEST(BuildListTest, ShippedChecksJoinTheKeptOnesOfTheirBuild) {
    const fs::path dir = TwoLevelList("sk-buildlist-shipped-");
    const fs::path shipped = dir / "shipped-checks", kept = dir / "cache" / "checked-levels";
    const std::string a = sk::Fnv1a::HexOf(TextOf(dir / "a.json"));
    std::ofstream(shipped) << "this-build " << a << "\nother-build 0123456789abcdef\n";
    {
        LevelCheckCache cache(kept, "this-build");
        cache.AddFrom(dir / "no-such-file");
        cache.AddFrom(dir);  // a folder, not a file
        EXPECT_FALSE(cache.Knows(a));
        cache.AddFrom(shipped);
        EXPECT_TRUE(cache.Knows(a));
        EXPECT_FALSE(cache.Knows("0123456789abcdef")) << "another build's entry";
        cache.Save();
    }
    EXPECT_TRUE(LevelCheckCache(kept, "this-build").Knows(a)) << "kept for the next start";
    EXPECT_FALSE(LevelCheckCache(kept, "other-build").Knows("0123456789abcdef"));
    // A shipped entry is a hash of a text: a level changed since is checked again.
    std::ofstream(dir / "a.json") << R"({"name": "A"})";
    LevelCheckCache cache(kept, "this-build");
    EXPECT_THROW(LoadBuildList(dir, &cache), LevelFileError);
    fs::remove_all(dir);
}

// A recording names the files as the start read them: a later edit is not mistaken for what
// was played.
TEST(BuildListTest, LoadedFilesAreTheTextsTheStartChecked) {
    fs::path dir = fs::temp_directory_path() / ("sk-buildlist-loaded-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(DefaultLevelsDir() / "level01.json", dir / "a.json");
    std::ofstream(dir / "buildlist.json") << R"({"levels": ["a.json"]})";
    EXPECT_TRUE(LoadedLevelFiles(dir).empty());
    LoadBuildList(dir);
    const std::string hash = sk::Fnv1a::HexOf(TextOf(dir / "a.json"));
    fs::copy_file(DefaultLevelsDir() / "level02.json", dir / "a.json", fs::copy_options::overwrite_existing);
    auto files = LoadedLevelFiles(dir);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].Path, dir / "a.json");
    EXPECT_EQ(files[0].Hash, hash);
    LoadBuildList(dir);
    EXPECT_EQ(LoadedLevelFiles(dir)[0].Hash, sk::Fnv1a::HexOf(TextOf(dir / "a.json")));
    fs::remove_all(dir);
}

// Loaded a file a step (the web page's start), a list gives the scenes LoadBuildList gives, or
// refuses with the same message, whichever entry is at fault.
TEST(BuildListTest, ALoadInStepsEndsAsTheOneCallLoad) {
    const fs::path dir = TwoLevelList("sk-buildlist-steps-");
    fs::copy_file(DefaultLevelsDir() / "level03.json", dir / "c.json");
    struct Case {
        const char* list;
        const char* thirdFile;  // c.json's text, or empty to leave level 3 there
    };
    const std::vector<Case> cases = {
        {R"({"levels": ["a.json", "b.json", "c.json"]})", ""},
        {R"({"levels": ["a.json", "b.json", "c.json"]})", R"({"name": "C"})"},
        {R"({"levels": ["a.json", "gone.json", "c.json"]})", ""},
        {R"({"levels": ["a.json", "b.json", "sub/b.json"]})", ""},
        {R"({"levels": ["a.json", "b.txt"]})", ""},
        {R"({"levels": []})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list + std::string(" ") + c.thirdFile);
        std::ofstream(dir / "buildlist.json") << c.list;
        if (*c.thirdFile) std::ofstream(dir / "c.json") << c.thirdFile;
        auto outcome = [&](bool inSteps) {
            std::string names;
            int steps = 0;
            try {
                std::vector<sk::SceneDef> scenes;
                if (inSteps) {
                    BuildListLoad load(dir, nullptr, 1);
                    for (steps = 1; !load.Step(); ++steps) {
                    }
                    scenes = load.Take();
                } else {
                    scenes = LoadBuildList(dir);
                }
                for (const auto& s : scenes) names += s.name + " ";
            } catch (const LevelFileError& e) {
                names = std::string("refused: ") + e.what();
            }
            return std::make_pair(names, steps);
        };
        const auto whole = outcome(false), stepped = outcome(true);
        EXPECT_EQ(stepped.first, whole.first);
        if (whole.first.rfind("refused", 0) != 0) {
            EXPECT_EQ(whole.first, "a b c ");
            EXPECT_EQ(stepped.second, 4) << "a file a step, then the end of the list";
        }
        fs::copy_file(DefaultLevelsDir() / "level03.json", dir / "c.json",
                      fs::copy_options::overwrite_existing);
    }
    fs::remove_all(dir);
}
