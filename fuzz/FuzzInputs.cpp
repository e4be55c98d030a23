/*
 * Feeds raw bytes to the level, script, settings store and replay readers and turns a wrong result
 * into an exception. The level and script entries only parse, while the replay entry compares two
 * written texts. The store entry looks at the first bytes: a database file is opened, written and
 * reopened, and other input becomes edits to a known store, whose loss must show in the log.
 */
#include "fuzz/FuzzInputs.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/ReplayRun.h"
#include "app/Script.h"
#include "content/LevelFile.h"
#include "platform/core/Log.h"
#include "platform/replay/Replay.h"
#include "platform/services/SqliteSettingsStore.h"

namespace fuzz {

void LevelFileInput(const uint8_t* data, size_t size) {
    sk::Log::SetEcho(false);
    try {
        ParseLevelFile(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
    } catch (const LevelFileError&) {
        // Refused with a message: the sound answer to a broken file.
    }
}

// Nothing is caught here, unlike in the level entry, so an exception of whatever type leaves the
// function as a fault.
void ScriptInput(const uint8_t* data, size_t size) {
    app::ParseScript(std::string(reinterpret_cast<const char*>(data), size), "fuzz.script");
}

namespace {

// The game's store with values of every kind, as bytes (made once).
const std::map<std::string, sk::SettingValue>& KnownValues() {
    static const std::map<std::string, sk::SettingValue> values = {
        {"LevelNum", 7},           {"MoneyTotalIncome", 5000.5f},
        {"IsTutorialFinished", 1}, {"Price_TimeUpgrade", 150.f},
        {"Level_TimeUpgrade", 3},  {"Price_SizeUpgrade", 275.5f},
    };
    return values;
}

// Built on the first call only, in that call's scratch folder, then kept in memory. A failed read
// leaves an empty string that is kept too, so the caller's check then throws for later damaged
// inputs as well.
const std::string& KnownStore(const std::filesystem::path& scratch) {
    static const std::string bytes = [&] {
        namespace fs = std::filesystem;
        const fs::path dir = scratch / "known";
        fs::remove_all(dir);
        fs::create_directories(dir);
        {
            // The inner scope destroys the store before its file is read back.
            sk::SqliteSettingsStore store(dir / "settings.db", 0);
            for (auto& [k, v] : KnownValues()) store.Set(k, v);
        }
        std::ifstream in(dir / "settings.db", std::ios::binary);
        std::string b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        fs::remove_all(dir);
        return b;
    }();
    return bytes;
}

void DamagedStoreInput(const uint8_t* data, size_t size, const std::filesystem::path& scratch) {
    namespace fs = std::filesystem;
    std::string bytes = KnownStore(scratch);
    if (bytes.empty()) throw std::logic_error("the known store could not be made");
    // Three bytes make one edit: the low and high offset bytes, wrapped to the store's length,
    // then a mask. Hex 10 01 00 gives offset 272 before wrapping, and the zero mask becomes 0xff,
    // since flipping with zero would change nothing.
    for (size_t i = 0; i + 3 <= size; i += 3) {
        const size_t at =
            (static_cast<size_t>(data[i]) | static_cast<size_t>(data[i + 1]) << 8) % bytes.size();
        bytes[at] = static_cast<char>(bytes[at] ^ (data[i + 2] ? data[i + 2] : 0xff));
    }
    // One byte left over cuts the file short: 2 keeps at most 128 bytes, 0 empties it. Two left
    // over are ignored.
    if (size % 3 == 1) bytes.resize(std::min(bytes.size(), static_cast<size_t>(data[size - 1]) * 64));
    // An empty file is a store not made yet (killed between creating the file and its first
    // write): nothing to lose, nothing to say.
    if (bytes.empty()) return;
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the store opens the file.
    std::ofstream(scratch / "settings.db", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    sk::SqliteSettingsStore store(scratch / "settings.db", 0);
    std::string warnings;
    for (const std::string& line : sk::Log::Lines())
        if (line.rfind("warning: ", 0) == 0) warnings += line + "\n";
    for (const auto& [key, value] : KnownValues()) {
        const auto got = store.Get(key);
        if (got && *got != value) throw std::logic_error("a damaged store gave a wrong value for " + key);
        const bool said = warnings.find("\"" + key + "\"") != std::string::npos ||
                          warnings.find("whatever") != std::string::npos ||
                          warnings.find("kept nothing") != std::string::npos;
        if (!got && !said) throw std::logic_error(key + " is gone without a word: " + warnings);
    }
}

}  // namespace

void SettingsStoreInput(const uint8_t* data, size_t size, const std::filesystem::path& scratch) {
    sk::Log::SetEcho(false);
    // Warnings from an earlier input would otherwise excuse a value missing now.
    sk::Log::ClearLines();
    namespace fs = std::filesystem;
    if (size < 16 || std::memcmp(data, "SQLite format 3", 15) != 0) {
        DamagedStoreInput(data, size, scratch);
        return;
    }
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const fs::path file = scratch / "settings.db";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    std::map<std::string, sk::SettingValue> expected;
    bool persistent = false;
    {
        sk::SqliteSettingsStore store(file, 0);
        // A few writes whose keys and values come from the input's last bytes.
        const size_t n = std::min<size_t>(size, 16);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = data[size - 1 - i];
            // Only seven keys exist, so later writes can overwrite or delete earlier ones. Byte 15
            // deletes k1, 12 sets k5 to the int 12000036, and 9 sets k2 to the float 3.
            const std::string key = "k" + std::to_string(b % 7);
            if (b % 5 == 0) {
                store.Delete(key);
            } else if (b % 2 == 0) {
                store.Set(key, static_cast<int>(b) * 1000003);
            } else {
                store.Set(key, static_cast<float>(b) / 3.f);
            }
        }
        persistent = store.IsPersistent() && store.PendingWrites() == 0;
        expected = store.Entries();
    }
    // Unless the store was persistent with no write pending, the file need not hold the entries,
    // so there is nothing to compare.
    if (!persistent) return;
    sk::SqliteSettingsStore again(file, 0);
    if (!again.MovedAsideTo().empty())
        throw std::logic_error("the store's own file was moved aside on reopening: " +
                               sk::Log::Lines().back());
    if (again.Entries() != expected) throw std::logic_error("the values written did not come back");
}

void ReplayInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sk::ReplayParseResult first = sk::ParseReplay(text, "fuzz.replay", app::kReplayFormat);
    if (!first.error.empty()) return;  // refused with its line and reason
    std::ostringstream once;
    sk::WriteReplay(first.replay, once, app::kReplayFormat);
    sk::ReplayParseResult second = sk::ParseReplay(once.str(), "written.replay", app::kReplayFormat);
    if (!second.error.empty())
        throw std::logic_error("a replay read and written back is refused: " + second.error);
    std::ostringstream twice;
    sk::WriteReplay(second.replay, twice, app::kReplayFormat);
    // The two written texts are compared, not the input, which may spell the same replay
    // differently.
    if (twice.str() != once.str()) throw std::logic_error("a replay written back reads as another one");
}

}  // namespace fuzz
