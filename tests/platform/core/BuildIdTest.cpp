/*
 * Compares sk::ProgramBuildId() with the build ID readelf prints for this running program on
 * Linux, and expects an empty string elsewhere.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/BuildId.h"

// The id is the note the linker wrote into this test program, as `readelf -n` shows it.
TEST(BuildIdTest, IsTheLinkersNoteOfTheRunningProgram) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // Resolved here because inside the command the link would name another process's program.
    // Without readelf the output is empty, which leads to the skip below.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::unique_ptr<FILE, int (*)(FILE*)> readelf(
        popen(("readelf -n '" + self + "' 2>/dev/null").c_str(), "r"), pclose);
    ASSERT_TRUE(readelf);
    std::string notes;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, readelf.get())) > 0;) notes.append(buf, n);
    const size_t at = notes.find("Build ID: ");
    if (at == std::string::npos) GTEST_SKIP() << "no build-id note in this program, or no readelf";
    const size_t from = at + std::string("Build ID: ").size();
    EXPECT_EQ(sk::ProgramBuildId(), notes.substr(from, notes.find('\n', from) - from));
#else
    EXPECT_EQ(sk::ProgramBuildId(), "");
#endif
}
