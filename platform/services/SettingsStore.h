#pragma once
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace sk {

// A stored value keeps the type it was written with: an int read as a float (or the other way)
// is treated as absent, so the caller gets its default.
using SettingValue = std::variant<int, float>;

// Key-value store behind the Settings facade.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<SettingValue> Get(const std::string& key) const = 0;
    virtual void Set(const std::string& key, SettingValue value) = 0;
    virtual void Delete(const std::string& key) = 0;
    virtual void DeleteAll() = 0;
    // Every stored entry, sorted by key.
    virtual std::map<std::string, SettingValue> Entries() const = 0;
};

}  // namespace sk
