#include "app/ContentHash.h"

#include <fstream>
#include <vector>

#include "platform/core/BuildId.h"
#include "platform/core/Fnv1a.h"

#ifdef SK_SOURCES_HASH_HEADER
#include "SourcesHash.h"
#endif

namespace app {
namespace {

std::optional<std::string> HashStream(std::istream& in) {
    sk::Fnv1a f;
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
    return sk::Fnv1a::HexOf(bytes);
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
        // The linker's build id names this very binary at no cost; hashing the whole executable
        // (tens of MB with debug information) would stall the first F9 by a frame or more.
        std::string h = sk::ProgramBuildId();
        if (h.empty()) h = FileHash("/proc/self/exe");
        // Where the program cannot read itself, the moment this file was compiled stands in.
        return h.empty() ? "c" + ContentHash(__DATE__ " " __TIME__) : h;
    }();
#endif
    return id;
}

}  // namespace app
