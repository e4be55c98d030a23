#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

// Plain diagnostic lines. Every line goes to stderr (unless muted), to the listener, and into a
// tail of the latest lines that tests and the headless dump read. The tail is bounded, so that a
// long session in a window or a page does not grow without end: beyond kKeptLines the oldest
// line goes, and is counted.
class Log {
public:
    static constexpr size_t kKeptLines = 256;

    static void Info(std::string_view line);
    static void Warn(std::string_view line);
    static void Error(std::string_view line);

    // The latest lines, oldest first, at most kKeptLines.
    static const std::vector<std::string>& Lines();
    // How many lines left the tail since the last ClearLines.
    static uint64_t DroppedLines();
    static void ClearLines();
    // Tests mute stderr to keep their output readable; lines are still captured.
    static void SetEcho(bool echo);
    // Called with every line as it is written; one listener at a time (empty: none). A replay
    // recorder notes which lines the program wrote between frames.
    static void SetListener(std::function<void(const std::string&)> listener);
};

}  // namespace sk
