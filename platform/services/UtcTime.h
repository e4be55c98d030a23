#pragma once
#include <chrono>
#include <string>

// Dates and times as text in UTC, for what the game writes down: names of files it makes (moved
// aside stores, replays) and the times in its logs. The format is the caller's, because files and
// tools rely on each one as it is. Depends on the C library's gmtime_r and strftime only.

namespace sk {

// `t` as UTC calendar time in a strftime `format` (whole seconds: the caller adds finer parts).
// Longer results than a timestamp's few dozen characters are cut to nothing.
std::string UtcText(const char* format,
                    std::chrono::system_clock::time_point t = std::chrono::system_clock::now());

}  // namespace sk
