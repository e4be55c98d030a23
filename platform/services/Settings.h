#pragma once
// The services room (platform/services). Offers: the settings facade over a store (SQLite file
// with salvage of damaged files, or memory), the data folder lock, analytics events as JSON
// lines, and haptic impacts. Depends on: platform/core, SQLite, nlohmann-json. Limits: ints and
// floats only; one process per data folder; nothing here knows the game's keys or events.

#include <map>
#include <memory>
#include <string>

#include "platform/services/SettingsStore.h"

namespace sk {

// The game's key-value settings: a static facade over the active store. Until a store is
// given with Use(), values live in memory.
class Settings {
public:
    static bool HasKey(const std::string& key);
    // A missing key gives the default; one stored with the other numeric type is converted (a
    // float that no int can hold gives the default).
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.f);
    static void SetInt(const std::string& key, int value);
    static void SetFloat(const std::string& key, float value);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // The key is stored but its value could not be read (text, a blob, out of range).
    static bool IsUnreadable(const std::string& key);
    static std::map<std::string, SettingValue> Entries();

    static void Use(std::unique_ptr<SettingsStore> store);

    // Keeps the writes made during its life together: they reach the file in one commit, so
    // a game killed in the middle leaves all of them or none.
    class Group {
    public:
        Group() { Store().BeginGroup(); }
        ~Group() { Store().EndGroup(); }
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;
    };
    static SettingsStore& Store();
};

}  // namespace sk
