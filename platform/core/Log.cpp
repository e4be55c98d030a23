/*
 * Sends each line through Write, which adds the prefix, echoes it, stores it in the bounded tail
 * and then calls the listener. The tail, drop counter, echo flag and listener are shared by the
 * whole program.
 */
#include "platform/core/Log.h"

#include <cstdio>

namespace sk {
namespace {
// Built on first use, so a static initializer elsewhere can already log.
std::vector<std::string>& Buffer() {
    static std::vector<std::string> lines;
    return lines;
}
uint64_t g_Dropped = 0;
bool g_Echo = true;
std::function<void(const std::string&)>& Listener() {
    static std::function<void(const std::string&)> listener;
    return listener;
}

void Write(std::string_view prefix, std::string_view line) {
    std::string full(prefix);
    full.append(line);
    if (g_Echo) std::fprintf(stderr, "%s\n", full.c_str());
    std::vector<std::string>& lines = Buffer();
    // The 257th line pushes out the first and makes the drop count 1.
    if (lines.size() >= Log::kKeptLines) {
        lines.erase(lines.begin());
        ++g_Dropped;
    }
    lines.push_back(full);
    // The listener finds the line already in Lines(), and its argument is the local string, which
    // stays valid even if it calls ClearLines.
    if (Listener()) Listener()(full);
}
}  // namespace

void Log::Info(std::string_view line) {
    Write("", line);
}
void Log::Warn(std::string_view line) {
    Write("warning: ", line);
}
void Log::Error(std::string_view line) {
    Write("error: ", line);
}
const std::vector<std::string>& Log::Lines() {
    return Buffer();
}
uint64_t Log::DroppedLines() {
    return g_Dropped;
}
void Log::ClearLines() {
    Buffer().clear();
    g_Dropped = 0;
}
void Log::SetListener(std::function<void(const std::string&)> listener) {
    Listener() = std::move(listener);
}
void Log::SetEcho(bool echo) {
    g_Echo = echo;
}

}  // namespace sk
