#include "platform/services/DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace sk {

DataFolderLock::DataFolderLock(const std::filesystem::path& folder, const std::string& fileName) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = folder / fileName;
    m_Fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (m_Fd < 0) {
        m_Error = "cannot open " + file.string() + ": " +
                  (errno == ELOOP ? std::string("a symbolic link, not a file") : std::strerror(errno));
        return;
    }
    struct stat st {};
    if (::fstat(m_Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_Error = "cannot lock " + file.string() + ": not a regular file";
        ::close(m_Fd);
        m_Fd = -1;
        return;
    }
    if (::flock(m_Fd, LOCK_EX | LOCK_NB) == 0) {
        m_State = State::Held;
        const std::string pid = std::to_string(::getpid()) + "\n";
        // The pid is only a courtesy for the message of a second copy; the lock itself is what counts.
        if (::ftruncate(m_Fd, 0) == 0 && ::pwrite(m_Fd, pid.data(), pid.size(), 0) < 0)
            m_Error = std::strerror(errno);
        return;
    }
    const int err = errno;
    if (err != EWOULDBLOCK) {
        m_Error = "cannot lock " + file.string() + ": " + std::strerror(err);
        ::close(m_Fd);
        m_Fd = -1;
        return;
    }
    m_State = State::Taken;
    // The holder writes its pid just after taking the lock; give it a moment if it is starting too.
    for (int attempt = 0; attempt < 50 && m_HolderPid == 0; ++attempt) {
        char buf[32] = {};
        const ssize_t n = ::pread(m_Fd, buf, sizeof buf - 1, 0);
        if (n > 0) m_HolderPid = std::strtol(buf, nullptr, 10);
        if (m_HolderPid == 0) ::usleep(2000);
    }
    ::close(m_Fd);
    m_Fd = -1;
}

DataFolderLock::~DataFolderLock() {
    // Closing lets go of the lock; the file stays, so the next copy finds it without a race.
    if (m_Fd >= 0) ::close(m_Fd);
}

}  // namespace sk
