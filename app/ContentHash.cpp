#include "app/ContentHash.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <elf.h>
#include <link.h>
#endif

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

// The GNU build-id note of the program itself, in hex; empty where there is none.
std::string LinkerBuildId() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(NT_GNU_BUILD_ID)
    std::string id;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) -> int {
            auto& found = *static_cast<std::string*>(out);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_NOTE) continue;
                const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
                const char* end = p + ph.p_memsz;
                while (p + sizeof(ElfW(Nhdr)) <= end) {
                    ElfW(Nhdr) n;
                    std::memcpy(&n, p, sizeof n);
                    const char* name = p + sizeof n;
                    const char* desc = name + ((n.n_namesz + 3) & ~3u);
                    if (desc + n.n_descsz > end) break;
                    if (n.n_type == NT_GNU_BUILD_ID && n.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                        char hex[3];
                        for (unsigned k = 0; k < n.n_descsz; ++k) {
                            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(desc[k]));
                            found += hex;
                        }
                        return 1;
                    }
                    p = desc + ((n.n_descsz + 3) & ~3u);
                }
            }
            return 1;  // the first object is the program; its libraries do not name it
        },
        &id);
    return id;
#else
    return "";
#endif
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
        std::string h = LinkerBuildId();
        if (h.empty()) h = FileHash("/proc/self/exe");
        // Where the program cannot read itself, the moment this file was compiled stands in.
        return h.empty() ? "c" + ContentHash(__DATE__ " " __TIME__) : h;
    }();
#endif
    return id;
}

}  // namespace app
