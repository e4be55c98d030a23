/*
 * Checks that progression events are kept in memory and, while a file is open, also appended to it
 * as one JSON object per line. The file tests go through OpenFile, events and CloseFile, then read
 * the file back themselves. The event list, the session id and the haptics counter are shared by
 * the whole process, so the tests clear the state they count before using it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/services/Analytics.h"
#include "platform/services/Haptics.h"

namespace fs = std::filesystem;
using namespace sk;

TEST(AnalyticsTest, EventsGoToMemoryAndAppendToFile) {
    Log::SetEcho(false);
    fs::path dir = fs::temp_directory_path() / ("sk-analytics-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path file = dir / "analytics.jsonl";
    // The temporary stream is closed at the end of this statement, before OpenFile. This line must
    // still be first afterwards: 1 old line and 3 events make the 4 expected below.
    std::ofstream(file) << R"({"status":"start","name":"earlier run"})" << '\n';

    Analytics::ClearEvents();
    Analytics::SetSessionId("s1");
    ASSERT_TRUE(Analytics::OpenFile(file));
    Analytics::ProgressionEvent(ProgressionStatus::Start, "Level_1");
    Analytics::ProgressionEvent(ProgressionStatus::Complete, "Level_1");
    // The quotes need escaping in the file, or the line would not parse back.
    Analytics::ProgressionEvent(ProgressionStatus::Fail, "LEVEL \"2\"");
    Analytics::CloseFile();
    Analytics::ProgressionEvent(ProgressionStatus::Start, "memory only");

    ASSERT_EQ(Analytics::Events().size(), 4u);
    EXPECT_EQ(Analytics::Events()[1].Status, ProgressionStatus::Complete);
    EXPECT_EQ(Analytics::Events()[3].Name, "memory only");

    std::ifstream in(file);
    std::vector<nlohmann::json> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
    ASSERT_EQ(lines.size(), 4u) << "appended after the earlier run's line";
    EXPECT_EQ(lines[1]["status"], "start");
    EXPECT_EQ(lines[2]["status"], "complete");
    EXPECT_EQ(lines[3]["status"], "fail");
    EXPECT_EQ(lines[3]["name"], "LEVEL \"2\"");
    EXPECT_EQ(lines[3]["session"], "s1");
    EXPECT_TRUE(lines[3]["time"].is_string());
    EXPECT_TRUE(lines[3]["gameTime"].is_number());
    fs::remove_all(dir);
}

TEST(AnalyticsTest, UnwritableFileKeepsEventsInMemory) {
    Log::SetEcho(false);
    Log::ClearLines();
    Analytics::ClearEvents();
    EXPECT_FALSE(Analytics::OpenFile("/nonexistent-dir/for/sure/analytics.jsonl"));
    Analytics::ProgressionEvent(ProgressionStatus::Start, "Level_1");
    EXPECT_EQ(Analytics::Events().size(), 1u);
    // The failed open is logged once; the event that follows adds no line of its own.
    EXPECT_EQ(Log::Lines().size(), 1u);
}

TEST(HapticsTest, CountsImpactsAndSurvivesAFailingBackend) {
    Haptics::ResetCount();
    int rumbles = 0;
    Haptics::SetBackend([&] { ++rumbles; });
    Haptics::MediumImpact();
    Haptics::MediumImpact();
    // Without a backend the impact is still counted, so three impacts give only two rumbles.
    Haptics::SetBackend(nullptr);
    Haptics::MediumImpact();
    EXPECT_EQ(Haptics::ImpactCount(), 3);
    EXPECT_EQ(rumbles, 2);
}

// The file keeps at most 1 MB: the oldest half goes, whole lines only; a FIFO or a link in its
// place is refused, never waited on or written through.
TEST(AnalyticsTest, TheFileStaysUnderAMegabyteAndOnlyARegularFileIsWritten) {
    Log::SetEcho(false);
    fs::path dir = fs::temp_directory_path() / ("sk-analytics-cap-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "analytics.jsonl";
    ASSERT_TRUE(Analytics::OpenFile(file));
    const std::string name(200, 'n');
    // Each line is longer than the 200-character name, so 8000 of them come to over 1.6 million
    // bytes against a bound of 1048576, and at least one cut must happen on the way.
    for (int i = 0; i < 8000; ++i)
        Analytics::ProgressionEvent(ProgressionStatus::Start, name + std::to_string(i));
    Analytics::CloseFile();
    EXPECT_LE(fs::file_size(file), 1u << 20);
    EXPECT_GE(fs::file_size(file), 1u << 19);
    std::ifstream in(file);
    std::string line, last;
    int lines = 0;
    while (std::getline(in, line)) {
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
        last = line;
        ++lines;
    }
    EXPECT_NE(last.find(name + "7999"), std::string::npos) << "the newest events are kept";
    EXPECT_LT(lines, 8000);
    // A file an older build let grow past the bound is cut at its next event.
    {
        // These lines have 229 bytes each, so 12000 of them make 2748000 bytes. Together with at
        // least 524288 already there, dropping half just once would leave over 1.6 million, still
        // above the bound.
        std::ofstream old(file, std::ios::app);
        for (int i = 0; i < 12000; ++i) old << "{\"status\":\"start\",\"name\":\"" << name << "\"}\n";
    }
    ASSERT_GT(fs::file_size(file), 2u << 20);
    ASSERT_TRUE(Analytics::OpenFile(file));
    Analytics::ProgressionEvent(ProgressionStatus::Complete, "after");
    Analytics::CloseFile();
    EXPECT_LE(fs::file_size(file), 1u << 20);
#ifndef __EMSCRIPTEN__
    fs::remove(file);
    // The link's target does not exist. An ordinary open for writing would follow the link and
    // create it, which the check for "elsewhere" would show.
    fs::create_symlink(dir / "elsewhere", file);
    EXPECT_FALSE(Analytics::OpenFile(file));
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    fs::remove(file);
    // Nobody reads from this pipe, so a plain blocking open for writing would hang the test here.
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    EXPECT_FALSE(Analytics::OpenFile(file));
#endif
    // Empties the shared list of the thousands of events made above before other tests run.
    Analytics::ClearEvents();
    fs::remove_all(dir);
}
