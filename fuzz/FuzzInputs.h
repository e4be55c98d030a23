#pragma once
// One input fed to each of the readers that take files from outside: the level file reader,
// the input script reader and the settings store. Shared by the libFuzzer programs
// (fuzz_*.cpp, `make fuzz`) and the suite's replay of every input a fuzzer ever broke
// (fuzz/regressions/). Depends on content/, app/ and platform/services.
//
// A reader may refuse an input, with its one-line message; anything else it throws, and every
// crash or sanitizer report, is a fault. The functions throw for a fault that shows as a wrong
// result (a stored value that does not come back).
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace fuzz {

// The bytes as a level file's text.
void LevelFileInput(const uint8_t* data, size_t size);
// The bytes as an input script.
void ScriptInput(const uint8_t* data, size_t size);
// The bytes as the file settings.db in a scratch folder under `scratch`: opened, written with
// values taken from the bytes, closed, reopened; what was written must come back.
//
// Bytes that do not start as a database file damage a real store instead: the game's own store
// of known values, each three bytes (two of offset, one to flip with) changing one byte of it.
// Opened, each value must then be the one stored or absent and named in the warning.
void SettingsStoreInput(const uint8_t* data, size_t size, const std::filesystem::path& scratch);
// The bytes as a replay: one that is read must be written back and read again to the same text.
void ReplayInput(const uint8_t* data, size_t size);

}  // namespace fuzz
