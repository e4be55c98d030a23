#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace sk {

enum class ProgressionStatus { Start, Complete, Fail };

const char* ToString(ProgressionStatus status);

struct AnalyticsEvent {
    ProgressionStatus Status;
    std::string Name;
    // Seconds since the level's scene was loaded (0 when no engine runs).
    double GameTime = 0.0;
    // Wall-clock time, ISO 8601 UTC: only written to the file, never read by the game.
    std::string WallTime;
    std::string SessionId;
};

// Progression events. Every event is kept in memory (tests, the headless dump); when a file
// sink is open it is also appended to it as one JSON object per line.
class Analytics {
public:
    static void ProgressionEvent(ProgressionStatus status, const std::string& levelName);

    static const std::vector<AnalyticsEvent>& Events();
    static void ClearEvents();

    // Appends to `path` (usually <data dir>/analytics.jsonl), which keeps at most 1 MB: when an
    // event would take it past that, its oldest half is dropped. Returns false, with a warning in
    // the log, when the file cannot be opened (a link, a FIFO or a device there is refused);
    // events then stay in memory only.
    static bool OpenFile(const std::filesystem::path& path);
    static void CloseFile();

    // A fresh random id per process; tests may fix it.
    static const std::string& SessionId();
    static void SetSessionId(std::string id);
};

}  // namespace sk
