#pragma once
#include <filesystem>
#include <string>

#include "platform/services/SettingsStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sk {

// Settings in an SQLite file. Every write is committed when it is made (autocommit, WAL).
// A file that is not a sound settings database is moved aside with a timestamp and a fresh one
// is started; the game then runs on defaults and one warning is logged. A file that cannot be
// opened (locked by another process, no permission, no such folder) is not touched: values are
// kept in memory for this run, with one warning.
class SqliteSettingsStore : public SettingsStore {
public:
    // `busyTimeoutMs`: how long to wait for another process that holds the file.
    explicit SqliteSettingsStore(std::filesystem::path path, int busyTimeoutMs = 2000);
    ~SqliteSettingsStore() override;
    SqliteSettingsStore(const SqliteSettingsStore&) = delete;
    SqliteSettingsStore& operator=(const SqliteSettingsStore&) = delete;

    std::optional<SettingValue> Get(const std::string& key) const override;
    void Set(const std::string& key, SettingValue value) override;
    void Delete(const std::string& key) override;
    void DeleteAll() override;
    std::map<std::string, SettingValue> Entries() const override { return m_Cache; }

    const std::filesystem::path& Path() const { return m_Path; }
    // Where a broken file was moved to at opening (empty if nothing was moved).
    const std::filesystem::path& MovedAsideTo() const { return m_MovedAside; }
    // False when the file could not be used and values live in memory only.
    bool IsPersistent() const { return m_Db != nullptr; }

private:
    bool Open(std::string& error);
    void Close();
    bool MoveAside(std::string& error);
    bool Exec(const char* sql, std::string& error);
    void WriteFailed(const char* what);

    std::filesystem::path m_Path;
    std::filesystem::path m_MovedAside;
    sqlite3* m_Db = nullptr;
    sqlite3_stmt* m_Upsert = nullptr;
    sqlite3_stmt* m_Delete = nullptr;
    // Reads come from memory; the file is written through on every change.
    std::map<std::string, SettingValue> m_Cache;
    bool m_WarnedWrite = false;
    int m_BusyTimeoutMs;
    bool m_Corrupt = false;  // the last Open failed on the file's content
};

}  // namespace sk
