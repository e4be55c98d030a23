#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

// Reading the text files a player or a level designer hands the game (level files, build lists,
// input scripts) with a bound: a folder, a pipe or a device is refused before anything is read
// (a pipe would block for ever, an endless device grow the process without limit), and so is a
// file longer than the bound. Depends on POSIX open/fstat/read only.

namespace sk {

// A few megabytes: far above any level or script a person writes, far below what hurts.
inline constexpr std::size_t kMaxTextFileBytes = 4u << 20;

// The whole file into `text`. False, with `error` saying why in a few words ("a folder, not a
// file", "larger than 4 MB", "cannot open the file (missing or unreadable)"), when it cannot be read
// or is refused.
bool ReadTextFile(const std::filesystem::path& path, std::string& text, std::string& error,
                  std::size_t maxBytes = kMaxTextFileBytes);

}  // namespace sk
