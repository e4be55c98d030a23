/*
 * Forwards each call to the one active store, looked up anew every time, so a store given to Use
 * serves the very next call. Reads that ask for the other numeric type are converted here.
 */
#include "platform/services/Settings.h"

#include "platform/services/MemorySettingsStore.h"

namespace sk {
namespace {
std::unique_ptr<SettingsStore>& Active() {
    static std::unique_ptr<SettingsStore> store = std::make_unique<MemorySettingsStore>();
    return store;
}
}  // namespace

SettingsStore& Settings::Store() {
    return *Active();
}

void Settings::Use(std::unique_ptr<SettingsStore> store) {
    // Null brings a fresh, empty memory store, so Store() can dereference unchecked. The old store
    // dies here; no Group may span this call, or its end would reach the new store.
    Active() = store ? std::move(store) : std::make_unique<MemorySettingsStore>();
}

bool Settings::HasKey(const std::string& key) {
    return Store().Get(key).has_value();
}

int Settings::GetInt(const std::string& key, int defaultValue) {
    auto v = Store().Get(key);
    if (!v) return defaultValue;
    if (std::holds_alternative<int>(*v)) return std::get<int>(*v);
    // 2.6f reads as 3; 3e9f gives the default.
    return IntFromNumber(std::get<float>(*v)).value_or(defaultValue);
}

float Settings::GetFloat(const std::string& key, float defaultValue) {
    auto v = Store().Get(key);
    if (!v) return defaultValue;
    if (std::holds_alternative<float>(*v)) return std::get<float>(*v);
    // Large ints may round: 16777217 becomes 16777216.
    return static_cast<float>(std::get<int>(*v));
}

void Settings::SetInt(const std::string& key, int value) {
    Store().Set(key, value);
}
void Settings::SetFloat(const std::string& key, float value) {
    Store().Set(key, value);
}
void Settings::DeleteKey(const std::string& key) {
    Store().Delete(key);
}
void Settings::DeleteAll() {
    Store().DeleteAll();
}
bool Settings::IsUnreadable(const std::string& key) {
    return Store().IsUnreadable(key);
}
std::map<std::string, SettingValue> Settings::Entries() {
    return Store().Entries();
}

}  // namespace sk
