// The build list is checked whole at every load; a list loaded again with the same texts reuses
// what was checked, and any change to a file is checked anew.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "content/BuildList.h"
#include "content/LevelFile.h"

namespace fs = std::filesystem;

TEST(BuildListTest, AChangedFileIsCheckedAgainAndAnUnchangedListReused) {
    fs::path dir = fs::temp_directory_path() / ("sk-buildlist-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(DefaultLevelsDir() / "level01.json", dir / "a.json");
    fs::copy_file(DefaultLevelsDir() / "level02.json", dir / "b.json");
    std::ofstream(dir / "buildlist.json") << R"({"levels": ["a.json", "b.json"]})";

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
