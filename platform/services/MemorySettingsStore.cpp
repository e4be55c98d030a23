/*
 * Keeps settings in a plain map, where a write replaces value and type together: 2 set over 1.5f
 * reads back as an int.
 */
#include "platform/services/MemorySettingsStore.h"

namespace sk {

std::optional<SettingValue> MemorySettingsStore::Get(const std::string& key) const {
    auto it = m_Values.find(key);
    if (it == m_Values.end()) return std::nullopt;
    return it->second;
}

void MemorySettingsStore::Set(const std::string& key, SettingValue value) {
    m_Values[key] = value;
}
void MemorySettingsStore::Delete(const std::string& key) {
    m_Values.erase(key);
}
void MemorySettingsStore::DeleteAll() {
    m_Values.clear();
}

}  // namespace sk
