/*
 * Formats a clock time as UTC text by way of a small stack buffer.
 */
#include "platform/services/UtcTime.h"

#include <ctime>

namespace sk {

std::string UtcText(const char* format, std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, format, &tm);
    // strftime returns 0 when the result does not fit, which makes this an empty string.
    return std::string(text, n);
}

}  // namespace sk
