#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// The game's text files on disk. Reading the ones a player or a level designer hands the game
// (level files, build lists, input scripts) with a bound: a folder, a pipe or a device is refused
// before anything is read (a pipe would block for ever, an endless device grow the process without
// limit), and so is a file longer than the bound (SafeFile.h does the work). Writing the ones it makes
// (replays, the balance report) whole or not at all. Depends on POSIX open/fstat/read and std::filesystem
// only. Writing does not fsync: a crash of the machine itself may still lose the latest write.

namespace sk {

// A few megabytes: far above any level or script a person writes, far below what hurts.
inline constexpr std::size_t kMaxTextFileBytes = 4u << 20;

// The whole file into `text`. False, with `error` saying why in a few words ("a folder, not a
// file", "larger than 4 MB", "cannot open the file (missing or unreadable)"), when it cannot be read
// or is refused.
bool ReadTextFile(const std::filesystem::path& path, std::string& text, std::string& error,
                  std::size_t maxBytes = kMaxTextFileBytes);

// Replaces the file at `path` with `text` (ReplaceFile, SafeFile.h): written under a fresh random
// name in the same folder, never through a link, then renamed over it, so a reader sees the old
// file or the whole new one, never half of one. A target that is not a regular file is refused.
// The folder must exist. False, with the file as it was and no part file left behind, when it
// fails; `error` then says why, naming the file's content as `what` ("cannot write the replay:
// ... is not a regular file", "writing the replay failed (...)", or the reason of a failed rename).
bool WriteTextFile(const std::filesystem::path& path, std::string_view text, std::string& error,
                   std::string_view what = "the file");

}  // namespace sk
