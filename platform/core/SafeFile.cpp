#include "platform/core/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace sk {
namespace {

std::string Megabytes(std::size_t bytes) {
    const std::size_t mb = bytes >> 20;
    return mb >= 1 && (bytes & ((1u << 20) - 1)) == 0 ? std::to_string(mb) + " MB"
                                                      : std::to_string(bytes) + " bytes";
}

// Closes the descriptor on every way out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The kind of a file that is not a regular one, in the words of the messages.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISLNK(mode)) return "a symbolic link, not a file";
    return "not a regular file (a pipe, a device or a socket)";
}

std::string RandomSuffix() {
    static std::random_device rd;
    static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < 12; ++i) s += digits[rd() % 36];
    return s;
}

}  // namespace

bool ReadBoundedFile(const std::filesystem::path& path, std::string& bytes, std::string& error,
                     std::size_t maxBytes) {
    bytes.clear();
    // Non-blocking, so that opening a named pipe without a writer returns at once; the kind of
    // file is then read from the open descriptor, not from the name, which may change meanwhile.
    Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (f.fd < 0) {
        error = errno == EISDIR ? "a folder, not a file" : "cannot open the file (missing or unreadable)";
        return false;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        error = "cannot open the file (missing or unreadable)";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = KindOf(st.st_mode);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        error = "larger than " + Megabytes(maxBytes);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // A file that grows while it is read is read up to the bound and one byte more, to tell.
    while (true) {
        if (got == bytes.size()) {
            if (bytes.size() > maxBytes) {
                error = "larger than " + Megabytes(maxBytes);
                bytes.clear();
                return false;
            }
            bytes.resize(std::min(maxBytes + 1, bytes.size() + 4096));
        }
        const ssize_t n = ::read(f.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot read the file";
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return true;
}

bool CheckRegularFile(const std::filesystem::path& path, std::string& error, std::size_t maxBytes,
                      bool followLinks) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode) && !followLinks) {
        error = KindOf(st.st_mode);
        return false;
    }
    Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW))};
    if (f.fd < 0) {
        // A dangling link or a file without read permission: whoever opens it next says why.
        return true;
    }
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = KindOf(st.st_mode);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        error = "larger than " + Megabytes(maxBytes);
        return false;
    }
    return true;
}

bool ReplaceFile(const std::filesystem::path& path, std::string_view bytes, std::string& error,
                 std::string_view what) {
    const std::string target = path.string();
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = "cannot write " + std::string(what) + ": " + target + " is " + KindOf(st.st_mode) +
                "; it is left as it is";
        return false;
    }
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string part;
    int fd = -1;
    // A fresh name of our own: O_EXCL refuses anything planted under it, O_NOFOLLOW a link.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        part = (folder / ("." + path.filename().string() + "." + RandomSuffix() + ".part")).string();
        fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot write " + std::string(what) + " (" + std::strerror(errno) + ")";
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    const int writeErrno = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        error = "writing " + std::string(what) + " failed (" + std::strerror(writeErrno) + ")";
        ::unlink(part.c_str());
        return false;
    }
    // The target may have been replaced while writing; a rename replaces a link or a FIFO
    // itself, never writes through it, but what is there must still be ours to replace.
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = "cannot write " + std::string(what) + ": " + target + " is " + KindOf(st.st_mode) +
                "; it is left as it is";
        ::unlink(part.c_str());
        return false;
    }
    if (::rename(part.c_str(), target.c_str()) != 0) {
        error = std::strerror(errno);
        ::unlink(part.c_str());
        return false;
    }
    return true;
}

}  // namespace sk
