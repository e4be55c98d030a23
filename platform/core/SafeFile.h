#pragma once
// Files the game opens on the player's disk, where a folder may be shared and a name may be
// planted: a FIFO, a device node or a symbolic link where a file is expected.
// Offers: one bounded, non-blocking, regular-file-only read (every file the game takes in goes
// through it or through CheckRegularFile before another library opens it), and a replacing write
// that never follows a link: the new content goes to a fresh file under a random name in the
// target folder (O_CREAT | O_EXCL | O_NOFOLLOW), which is then renamed over the target.
// Depends on: POSIX open/fstat/lstat/rename and std::filesystem.
// Cannot: guard a file against a process of the same user that rewrites it while it is read;
// fsync the folder after a rename (a crash of the machine may still bring back the old file).
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace sk {

// Reads the whole regular file at `path` into `bytes`, at most `maxBytes`. False, with `error`
// saying why in a few words ("a folder, not a file", "not a regular file (a pipe, a device or a
// socket)", "larger than 4 MB", "cannot open the file (missing or unreadable)").
bool ReadBoundedFile(const std::filesystem::path& path, std::string& bytes, std::string& error,
                     std::size_t maxBytes);

// For a file another library opens by name (the settings database and its journal): true when
// nothing is at `path`, or a regular file of at most `maxBytes` (symbolic links are refused when
// `followLinks` is false). Opening is non-blocking, so a FIFO there is seen, never waited on.
bool CheckRegularFile(const std::filesystem::path& path, std::string& error, std::size_t maxBytes,
                      bool followLinks = true);

// Replaces the file at `path` with `bytes`, as a whole or not at all. An existing target that is
// not a regular file (a link, a FIFO, a device, a folder) is refused and left as it is. The
// folder must exist. False, with `error` naming `what` and the reason, when it fails; no part file
// is left behind.
bool ReplaceFile(const std::filesystem::path& path, std::string_view bytes, std::string& error,
                 std::string_view what = "the file");

}  // namespace sk
