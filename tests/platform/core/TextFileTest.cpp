#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>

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

namespace {

std::string Contents(const fs::path& p) {
    std::string text, error;
    EXPECT_TRUE(sk::ReadTextFile(p, text, error)) << p << ": " << error;
    return text;
}

}  // namespace

TEST(TextFileTest, WriteReplacesTheWholeFileOrLeavesTheOldOne) {
    fs::path dir = fs::temp_directory_path() / ("sk-textwrite-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "out.txt", part = dir / "out.txt.part";
    std::string error;

    // A shorter text over a longer file; a file planted under the old part name is not ours and
    // is neither written through nor removed.
    std::ofstream(file) << "the old, longer contents";
    std::ofstream(part) << "half of an earlier write";
    ASSERT_TRUE(sk::WriteTextFile(file, "old", error)) << error;
    EXPECT_EQ(Contents(file), "old");
    EXPECT_EQ(Contents(part), "half of an earlier write");
    fs::remove(part);
    // Part files of ours are under fresh names beside the target; none may be left.
    auto noPartLeft = [&] {
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".part") return false;
        return true;
    };

    // Each failure leaves the old file as it was and no part file.
    const std::string big(1 << 20, 'x');
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    struct Case {
        const char* name;
        fs::path target;
        std::function<void()> arrange, undo;
        std::string reason;
    };
    const Case failures[] = {
        {"no part file can be made (no such folder)", dir / "gone" / "out.txt", [] {}, [] {},
         "cannot write the report"},
#ifndef __EMSCRIPTEN__  // node's file layer has no file size limit
        {"the disk fills up halfway", file,
         [&] {
             // Past the file size limit a write fails as on a full disk (the signal ignored).
             std::signal(SIGXFSZ, SIG_IGN);
             struct rlimit small = limit;
             small.rlim_cur = 4096;
             ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
         },
         [&] { ::setrlimit(RLIMIT_FSIZE, &limit); }, "writing the report failed"},
#endif
        // A folder in the file's place is refused before anything is written.
        {"a folder in its place", dir / "folder", [&] { fs::create_directories(dir / "folder" / "x"); },
         [] {}, "a folder, not a file"},
    };
    for (const Case& c : failures) {
        c.arrange();
        error.clear();
        const bool ok = sk::WriteTextFile(c.target, big, error, "the report");
        c.undo();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(Contents(file), "old") << c.name;
        EXPECT_TRUE(noPartLeft()) << c.name;
    }
    EXPECT_TRUE(fs::exists(dir / "folder" / "x"));
    fs::remove_all(dir);
}
