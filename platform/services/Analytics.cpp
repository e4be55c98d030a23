#include "platform/services/Analytics.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/services/UtcTime.h"

namespace sk {
namespace {
std::vector<AnalyticsEvent>& Memory() {
    static std::vector<AnalyticsEvent> events;
    return events;
}
std::ofstream& File() {
    static std::ofstream file;
    return file;
}
std::filesystem::path& FilePath() {
    static std::filesystem::path path;
    return path;
}
std::string& Session() {
    // Not the engine's generator: a session id must not shift the game's random sequence.
    static std::string id = [] {
        std::random_device rd;
        char buf[17];
        std::snprintf(buf, sizeof buf, "%08x%08x", rd(), rd());
        return std::string(buf);
    }();
    return id;
}
std::string NowUtc() {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms));
    return UtcText("%Y-%m-%dT%H:%M:%S", now) + millis;
}
}  // namespace

const char* ToString(ProgressionStatus status) {
    switch (status) {
        case ProgressionStatus::Start:
            return "start";
        case ProgressionStatus::Complete:
            return "complete";
        case ProgressionStatus::Fail:
            return "fail";
    }
    return "unknown";
}

void Analytics::ProgressionEvent(ProgressionStatus status, const std::string& levelName) {
    AnalyticsEvent e{status, levelName, 0.0, NowUtc(), Session()};
    if (Engine::HasCurrent()) e.GameTime = Engine::Current().TimeSinceLevelLoad();
    Memory().push_back(e);
    auto& f = File();
    if (!f.is_open()) return;
    nlohmann::json j = {{"status", ToString(status)},
                        {"name", levelName},
                        {"gameTime", e.GameTime},
                        {"time", e.WallTime},
                        {"session", e.SessionId}};
    f << j.dump() << '\n';
    f.flush();
    if (!f) {
        Log::Warn("analytics: cannot write " + FilePath().string() + "; events kept in memory only");
        f.close();
    }
}

const std::vector<AnalyticsEvent>& Analytics::Events() {
    return Memory();
}
void Analytics::ClearEvents() {
    Memory().clear();
}

bool Analytics::OpenFile(const std::filesystem::path& path) {
    CloseFile();
    auto& f = File();
    f.open(path, std::ios::out | std::ios::app);
    if (!f.is_open()) {
        Log::Warn("analytics: cannot open " + path.string() + "; events kept in memory only");
        return false;
    }
    FilePath() = path;
    return true;
}

void Analytics::CloseFile() {
    if (File().is_open()) File().close();
    File().clear();
}

const std::string& Analytics::SessionId() {
    return Session();
}
void Analytics::SetSessionId(std::string id) {
    Session() = std::move(id);
}

}  // namespace sk
