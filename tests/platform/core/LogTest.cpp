#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Log.h"

// A long session keeps the latest lines only, oldest first, and counts what it let go; the
// listener still hears every line as it is written.
TEST(LogTest, KeepsABoundedTailAndCountsTheDroppedLines) {
    sk::Log::SetEcho(false);
    sk::Log::ClearLines();
    std::vector<std::string> heard;
    sk::Log::SetListener([&](const std::string& line) { heard.push_back(line); });
    const size_t extra = 10;
    for (size_t i = 0; i < sk::Log::kKeptLines + extra; ++i) sk::Log::Info("line " + std::to_string(i));
    sk::Log::Warn("last");
    sk::Log::SetListener(nullptr);

    const std::vector<std::string>& lines = sk::Log::Lines();
    ASSERT_EQ(lines.size(), sk::Log::kKeptLines);
    EXPECT_EQ(lines.front(), "line " + std::to_string(extra + 1));
    EXPECT_EQ(lines[lines.size() - 2], "line " + std::to_string(sk::Log::kKeptLines + extra - 1));
    EXPECT_EQ(lines.back(), "warning: last");
    EXPECT_EQ(sk::Log::DroppedLines(), extra + 1);
    EXPECT_EQ(heard.size(), sk::Log::kKeptLines + extra + 1);

    sk::Log::ClearLines();
    EXPECT_TRUE(sk::Log::Lines().empty());
    EXPECT_EQ(sk::Log::DroppedLines(), 0u);
    sk::Log::Error("after");
    EXPECT_EQ(sk::Log::Lines(), std::vector<std::string>{"error: after"});
    EXPECT_EQ(sk::Log::DroppedLines(), 0u);
}
