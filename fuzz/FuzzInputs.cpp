#include "fuzz/FuzzInputs.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/Script.h"
#include "content/LevelFile.h"
#include "platform/core/Log.h"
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

void ScriptInput(const uint8_t* data, size_t size) {
    app::ParseScript(std::string(reinterpret_cast<const char*>(data), size), "fuzz.script");
}

void SettingsStoreInput(const uint8_t* data, size_t size, const std::filesystem::path& scratch) {
    sk::Log::SetEcho(false);
    sk::Log::ClearLines();
    namespace fs = std::filesystem;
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
    if (!persistent) return;
    sk::SqliteSettingsStore again(file, 0);
    if (!again.MovedAsideTo().empty())
        throw std::logic_error("the store's own file was moved aside on reopening: " +
                               sk::Log::Lines().back());
    if (again.Entries() != expected) throw std::logic_error("the values written did not come back");
}

}  // namespace fuzz
