#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/core/TextFile.h"

namespace fs = std::filesystem;

TEST(TextFileTest, ReadsRegularFilesUpToTheBoundAndRefusesTheRest) {
    fs::path dir = fs::temp_directory_path() / ("sk-textfile-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "ten.txt") << "0123456789";
    std::ofstream(dir / "empty.txt");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    std::string text, error;
    ASSERT_TRUE(sk::ReadTextFile(dir / "ten.txt", text, error, 10)) << error;
    EXPECT_EQ(text, "0123456789");
    ASSERT_TRUE(sk::ReadTextFile(dir / "empty.txt", text, error, 10)) << error;
    EXPECT_EQ(text, "");

    struct Case {
        fs::path path;
        size_t max;
        std::string reason;
    };
    const Case refused[] = {
        {dir / "ten.txt", 9, "larger than 9 bytes"},
        {dir / "missing.txt", 10, "cannot open"},
        {dir, 10, "a folder"},
        // A pipe without a writer would block for ever, an endless device never end.
        {dir / "pipe", 10, "not a regular file"},
        {"/dev/zero", 10, "not a regular file"},
    };
    for (const Case& c : refused) {
        error.clear();
        EXPECT_FALSE(sk::ReadTextFile(c.path, text, error, c.max)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
        EXPECT_TRUE(text.empty());
    }
    fs::remove_all(dir);
}
