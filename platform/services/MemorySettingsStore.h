#pragma once
#include "platform/services/SettingsStore.h"

namespace sk {

// Settings that live as long as the process: tests and runs without a data directory.
class MemorySettingsStore : public SettingsStore {
public:
    std::optional<SettingValue> Get(const std::string& key) const override;
    void Set(const std::string& key, SettingValue value) override;
    void Delete(const std::string& key) override;
    void DeleteAll() override;
    std::map<std::string, SettingValue> Entries() const override { return m_Values; }

private:
    std::map<std::string, SettingValue> m_Values;
};

}  // namespace sk
