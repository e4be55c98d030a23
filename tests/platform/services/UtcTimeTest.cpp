#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/services/UtcTime.h"

// The game's three formats, in a local zone whose date is another day: files on disk are named
// by UTC whatever zone the player is in.
TEST(UtcTimeTest, FormatsUtcNotLocalTime) {
    const char* tz = std::getenv("TZ");
    const std::optional<std::string> oldTz = tz ? std::optional<std::string>(tz) : std::nullopt;
    ::setenv("TZ", "XYZ-05:30", 1);  // 05:30 ahead of UTC, no zone files needed
    ::tzset();

    // 2026-02-28 23:59:07.250 UTC: already 1 March there.
    const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1772323147)) +
                   std::chrono::milliseconds(250);
    struct Case {
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        {"%Y%m%dT%H%M%SZ", "20260228T235907Z"},       // a store moved aside
        {"%Y%m%d-%H%M%S", "20260228-235907"},         // replay file names
        {"%Y-%m-%dT%H:%M:%S", "2026-02-28T23:59:07"}  // analytics, before its milliseconds
    };
    for (const Case& c : cases) EXPECT_EQ(sk::UtcText(c.format, t), c.text) << c.format;

    if (oldTz)
        ::setenv("TZ", oldTz->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
