/*
 * Reads the ELF notes already mapped into memory for the main program, without opening its file.
 * dl_iterate_phdr hands the lambda one loaded object, and the lambda appends to the string reached
 * through its void pointer. Both of its returns give 1, which ends the walk after that object,
 * with the string still empty if no note matched.
 */
#include "platform/core/BuildId.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <elf.h>
#include <link.h>
#endif

namespace sk {

std::string ProgramBuildId() {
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
                    // Copied rather than cast, so the read does not depend on p being aligned.
                    std::memcpy(&n, p, sizeof n);
                    const char* name = p + sizeof n;
                    // Sizes round up to a multiple of 4: 4 stays 4, 5 becomes 8.
                    const char* desc = name + ((n.n_namesz + 3) & ~3u);
                    if (desc + n.n_descsz > end) break;
                    // The name size counts the terminating zero, which memcmp compares too.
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

}  // namespace sk
