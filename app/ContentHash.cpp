#include "app/ContentHash.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#ifdef SK_SOURCES_HASH_HEADER
#include "SourcesHash.h"
#endif

namespace app {
namespace {

struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void Add(const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(p[i]);
            h *= 0x100000001b3ull;
        }
    }
    std::string Hex() const {
        char b[17];
        std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
        return b;
    }
};

std::optional<std::string> HashStream(std::istream& in) {
    Fnv f;
    std::vector<char> buf(1 << 16);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        f.Add(buf.data(), static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) return std::nullopt;
    return f.Hex();
}

}  // namespace

std::string ContentHash(std::string_view bytes) {
    Fnv f;
    f.Add(bytes.data(), bytes.size());
    return f.Hex();
}

std::string FileHash(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return "";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    return HashStream(in).value_or("");
}

const std::string& BuildId() {
#ifdef SK_SOURCES_HASH
    // The web build (page and node alike) from these sources.
    static const std::string id = "web-" SK_SOURCES_HASH;
#else
    static const std::string id = [] {
        std::string h = FileHash("/proc/self/exe");
        // Where the program cannot read itself, the moment this file was compiled stands in.
        return h.empty() ? "c" + ContentHash(__DATE__ " " __TIME__) : h;
    }();
#endif
    return id;
}

}  // namespace app
