#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/services/SettingsStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sk {

// Settings in an SQLite file. Every write is committed when it is made (autocommit, WAL).
//
// The file is checked at opening (`integrity_check`, the table's shape, a write that is rolled
// back). A damaged or foreign file is moved aside with a timestamp and a fresh one started; the
// values that could still be read are copied into it first, and one warning names what was kept
// and what was lost. A file that cannot be written (read-only folder or file, held by another
// process) is not touched: its values are read if possible and the run's changes are kept in
// memory, with one warning. A folder the game cannot reach at all (no permission, a symlink loop,
// a path too long) gives the same: memory only, one warning. When a write fails on a full disk
// the changes wait in memory and are written again at the next change; that is said once.
//
// A stored value of the other numeric type than its entry says is converted; one that is not a
// number of the game's range (text, a blob, an int beyond 32 bits) is ignored with a warning
// naming the key, and its row is left as it is until the game writes that key.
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
    bool IsUnreadable(const std::string& key) const override { return m_Unreadable.count(key) > 0; }
    void BeginGroup() override { ++m_GroupDepth; }
    void EndGroup() override;

    const std::filesystem::path& Path() const { return m_Path; }
    // Where a broken file was moved to at opening (empty if nothing was moved).
    const std::filesystem::path& MovedAsideTo() const { return m_MovedAside; }
    // False when changes cannot go to the file and live in memory only.
    bool IsPersistent() const { return m_Db != nullptr; }
    // True when the values were read from a file that this run cannot write.
    bool IsReadOnly() const { return m_ReadOnly; }
    // Changes that failed to reach the file (a full disk) and wait for the next write.
    size_t PendingWrites() const { return m_Pending.size(); }

private:
    enum class Failure { None, Content, Unreachable, Full };
    Failure Open(std::string& error);
    bool ReadOnlyFallback(std::string& error);
    void Close();
    bool MoveAside(std::string& error);
    bool Exec(const char* sql, std::string& error);
    // Writes every pending change in one transaction; false (changes kept) when that fails.
    bool Flush();
    bool WriteOne(const std::string& key, const std::optional<SettingValue>& value);
    void WarnUnreadable(const std::vector<std::string>& keys);

    std::filesystem::path m_Path;
    std::filesystem::path m_MovedAside;
    sqlite3* m_Db = nullptr;
    sqlite3_stmt* m_Upsert = nullptr;
    sqlite3_stmt* m_Delete = nullptr;
    // Reads come from memory; the file is written through on every change.
    std::map<std::string, SettingValue> m_Cache;
    // Keys whose stored value could not be used; their rows stay until the game writes them.
    std::set<std::string> m_Unreadable;
    // Changes not yet in the file: the value, or none for a deletion.
    std::map<std::string, std::optional<SettingValue>> m_Pending;
    bool m_PendingDeleteAll = false;
    int m_GroupDepth = 0;
    bool m_WarnedWrite = false;
    bool m_Failing = false;  // the last write failed
    bool m_ReadOnly = false;
    int m_BusyTimeoutMs;
};

}  // namespace sk
