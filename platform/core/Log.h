#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

// Plain diagnostic lines. Every line goes to stderr (unless muted) and into a buffer that
// tests and the headless dump read.
class Log {
public:
    static void Info(std::string_view line);
    static void Warn(std::string_view line);
    static void Error(std::string_view line);

    static const std::vector<std::string>& Lines();
    static void ClearLines();
    // Tests mute stderr to keep their output readable; lines are still captured.
    static void SetEcho(bool echo);
    // Called with every line as it is written; one listener at a time (empty: none). A replay
    // recorder notes which lines the program wrote between frames.
    static void SetListener(std::function<void(const std::string&)> listener);
};

}  // namespace sk
