#include "platform/services/Analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/SafeFile.h"
#include "platform/services/DataSync.h"
#include "platform/services/UtcTime.h"

namespace sk {
namespace {
std::vector<AnalyticsEvent>& Memory() {
    static std::vector<AnalyticsEvent> events;
    return events;
}
std::filesystem::path& FilePath() {
    static std::filesystem::path path;
    return path;
}

// The open file sink: a descriptor opened for appending, and the file's size.
struct Sink {
    int fd = -1;
    std::size_t size = 0;
};
Sink& File() {
    static Sink sink;
    return sink;
}
// The file keeps at most this much; when full, its oldest half goes.
constexpr std::size_t kMaxAnalyticsBytes = 1u << 20;

bool OpenSink(const std::filesystem::path& path, std::string& error) {
    // Never through a link, never blocked on a FIFO, never into a device.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno == ELOOP ? "a symbolic link, not a file" : std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a regular file (a pipe, a device or a socket)";
        return false;
    }
    File().fd = fd;
    File().size = static_cast<std::size_t>(st.st_size);
    return true;
}

void CloseSink() {
    if (File().fd >= 0) ::close(File().fd);
    File().fd = -1;
    File().size = 0;
}

// Drops the oldest half of the file, at a line's end, and appends `line`.
// The last half of the bound of the file (a file written before the bound may be far longer):
// from the open sink itself, which is known to be a regular file.
bool ReadNewestHalf(std::string& text, std::string& error) {
    const int fd = ::open(FilePath().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = fd < 0 ? std::strerror(errno) : "not a regular file";
        if (fd >= 0) ::close(fd);
        return false;
    }
    const off_t size = st.st_size, keep = static_cast<off_t>(kMaxAnalyticsBytes / 2);
    const off_t from = size > keep ? size - keep : 0;
    text.assign(static_cast<std::size_t>(size - from), '\0');
    const ssize_t n = ::pread(fd, text.data(), text.size(), from);
    ::close(fd);
    if (n < 0) {
        error = std::strerror(errno);
        return false;
    }
    text.resize(static_cast<std::size_t>(n));
    // Whole lines only: the first one read may be the end of an older one.
    if (from > 0) {
        const std::size_t start = text.find('\n');
        text.erase(0, start == std::string::npos ? text.size() : start + 1);
    }
    return true;
}

bool Rotate(const std::string& line, std::string& error) {
    std::string text;
    if (!ReadNewestHalf(text, error)) return false;
    CloseSink();
    if (!ReplaceFile(FilePath(), text + line, error, "the analytics file")) return false;
    return OpenSink(FilePath(), error);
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
    if (f.fd < 0) return;
    nlohmann::json j = {{"status", ToString(status)},
                        {"name", levelName},
                        {"gameTime", e.GameTime},
                        {"time", e.WallTime},
                        {"session", e.SessionId}};
    const std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::string error;
    bool ok;
    if (f.size + line.size() > kMaxAnalyticsBytes) {
        ok = Rotate(line, error);
    } else {
        ok = ::write(f.fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        if (ok) f.size += line.size();
        if (!ok) error = std::strerror(errno);
    }
    if (ok) DataSync::Written();
    if (!ok) {
        Log::Warn("analytics: cannot write " + FilePath().string() + " (" + error +
                  "); events kept in memory only");
        CloseSink();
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
    std::string error;
    if (!OpenSink(path, error)) {
        Log::Warn("analytics: cannot open " + path.string() + " (" + error + "); events kept in memory only");
        return false;
    }
    FilePath() = path;
    return true;
}

void Analytics::CloseFile() {
    CloseSink();
}

const std::string& Analytics::SessionId() {
    return Session();
}
void Analytics::SetSessionId(std::string id) {
    Session() = std::move(id);
}

}  // namespace sk
