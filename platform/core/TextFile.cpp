#include "platform/core/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

namespace sk {
namespace {

std::string Megabytes(std::size_t bytes) {
    const std::size_t mb = bytes >> 20;
    return mb >= 1 ? std::to_string(mb) + " MB" : std::to_string(bytes) + " bytes";
}

// Closes the descriptor on every way out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool ReadTextFile(const std::filesystem::path& path, std::string& text, std::string& error,
                  std::size_t maxBytes) {
    text.clear();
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
    if (S_ISDIR(st.st_mode)) {
        error = "a folder, not a file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file (a pipe, a device or a socket)";
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        error = "larger than " + Megabytes(maxBytes);
        return false;
    }
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // A file that grows while it is read is read up to the bound and one byte more, to tell.
    while (true) {
        if (got == text.size()) {
            if (text.size() > maxBytes) {
                error = "larger than " + Megabytes(maxBytes);
                text.clear();
                return false;
            }
            text.resize(std::min(maxBytes + 1, text.size() + 4096));
        }
        const ssize_t n = ::read(f.fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot read the file";
            text.clear();
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return true;
}

bool WriteTextFile(const std::filesystem::path& path, std::string_view text, std::string& error,
                   std::string_view what) {
    namespace fs = std::filesystem;
    fs::path part = path;
    part += ".part";
    std::error_code ec;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + std::string(what);
            return false;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            error = "writing " + std::string(what) + " failed";
            out.close();
            fs::remove(part, ec);
            return false;
        }
    }
    fs::rename(part, path, ec);
    if (ec) {
        error = ec.message();
        fs::remove(part, ec);
        return false;
    }
    return true;
}

}  // namespace sk
