#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// 64-bit FNV-1a of the bytes, as 16 hex digits: names a content, not a secret.
std::string ContentHash(std::string_view bytes);
// The hash of a file's bytes; empty when it cannot be read.
std::string FileHash(const std::filesystem::path& path);
// Names this build of the program, so a replay recorded by another build is told apart: the hash
// of its own executable (computed once); in the web build, "web-" and the hash of the sources it
// was built from.
const std::string& BuildId();

}  // namespace app
