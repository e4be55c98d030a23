#pragma once
#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace sk {

// A stored value keeps the type it was written with; read as the other numeric type it is
// converted (see IntFromNumber).
using SettingValue = std::variant<int, float>;

// A number of the other type as an int: rounded to the nearest, none when it is not finite or
// beyond the int range.
inline std::optional<int> IntFromNumber(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double r = std::round(value);
    if (r < static_cast<double>(INT_MIN) || r > static_cast<double>(INT_MAX)) return std::nullopt;
    return static_cast<int>(r);
}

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
    // A key whose stored value could not be read: Get gives nothing, yet the entry is there and
    // should not be replaced by a default.
    virtual bool IsUnreadable(const std::string& key) const {
        (void)key;
        return false;
    }
    // Writes between BeginGroup and the matching EndGroup reach the file together or not at all
    // (a purchase: money, price and level). Groups nest; only the outermost end writes.
    virtual void BeginGroup() {}
    virtual void EndGroup() {}
};

}  // namespace sk
