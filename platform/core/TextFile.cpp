/*
 * Hands both calls straight to the SafeFile functions, which do the work and fill `error`; their
 * result is returned unchanged.
 */
#include "platform/core/TextFile.h"

#include "platform/core/SafeFile.h"

namespace sk {

bool ReadTextFile(const std::filesystem::path& path, std::string& text, std::string& error,
                  std::size_t maxBytes) {
    return ReadBoundedFile(path, text, error, maxBytes);
}

bool WriteTextFile(const std::filesystem::path& path, std::string_view text, std::string& error,
                   std::string_view what) {
    return ReplaceFile(path, text, error, what);
}

}  // namespace sk
