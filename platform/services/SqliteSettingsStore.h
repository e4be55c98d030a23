#pragma once
// The settings store on disk: ints and floats in one SQLite table, each row with its check.
// Offers: SqliteSettingsStore, a SettingsStore that writes every change through (autocommit, WAL,
// a journal kept to a few KB), salvages what it can of a damaged file and never uses a value
// whose check fails.
// Depends on: SQLite built with its recovery extension (cmake/Sqlite.cmake), core (log, safe
// files), UtcTime.
// Cannot: tell a value that a program other than the game wrote with a valid check from the
// game's own; check the rows of a store written before checks existed (until their next write).
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/services/SettingsStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sk {

// Settings in an SQLite file. Every write is committed when it is made (autocommit, WAL).
//
// Every row carries a CRC-32 of the store's id, its key and its value. The id is random, made
// with the file and kept twice in its header; so a row copied from another store, or shown
// through a write-ahead log that belongs to another database, fails its check like a damaged one.
// A value that fails its check is reported as damaged, by key, and treated as absent. A store
// written before rows had checks opens as it is and gains them at its next write.
//
// The file is checked at opening (`integrity_check`, the exact table definition, a write that is
// rolled back). A damaged or foreign file is moved aside with a timestamp and a fresh one started;
// SQLite's recovery reads every intact cell of it, page by page, and the values whose key is one
// the game writes (IsGameKey) and whose check holds are copied into the fresh file. One warning
// names what was kept and what was lost. A file that cannot be written (read-only folder or file,
// held by another process) is not touched: its values are read if possible and the run's changes
// are kept in memory, with one warning. A folder the game cannot reach at all (no permission, a
// symlink loop, a path too long), or a FIFO, a device or a link where the file should be, gives
// the same: memory only, one warning. When a write fails on a full disk the changes wait in
// memory and are written again at the next change (a full disk at opening is tried again then
// too); that is said once, and again at closing for any change that never reached the file.
//
// A stored value of the other numeric type than its entry says is converted; one that is not a
// number of the game's range (text, a blob, an int beyond 32 bits) is ignored with a warning
// naming the key, and its row is left as it is until the game writes that key.
class SqliteSettingsStore : public SettingsStore {
public:
    // `busyTimeoutMs`: how long to wait for another process that holds the file.
    explicit SqliteSettingsStore(std::filesystem::path path, int busyTimeoutMs = 2000);
    // The same store opened in short steps (a start that must not hold its thread long): nothing
    // is opened until OpenStep, which is called until it returns true; the store is not used
    // before that. Each step is one phase of the opening (the file, its schema, a new store's making, its
    // journal's pragmas, the full check, the rows, the write probe); the outcome, warnings and salvage
    // included, is the one-call opening's.
    struct InSteps {};
    SqliteSettingsStore(std::filesystem::path path, InSteps, int busyTimeoutMs = 2000);
    bool OpenStep();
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
    size_t PendingWrites() const { return m_Pending.size() + (m_PendingDeleteAll ? 1 : 0); }
    // Keys whose stored value failed its check at opening (damaged, or another store's).
    const std::set<std::string>& Damaged() const { return m_Damaged; }

    // Whether `key` is of the grammar the game writes its keys in: 1 to 64 ASCII letters, digits
    // and '_', not starting with a digit. Salvage keeps only such keys.
    static bool IsGameKey(const std::string& key);

private:
    enum class Failure { None, Content, Unreachable, Full };
    // The whole opening at once (a salvaged file reopened, a retry after a full disk).
    Failure Open(std::string& error);
    // The phases of the opening, in order; each but the last leaves Failure::None to go on.
    static constexpr int kOpenPhases = 7;
    void ClearOpenState();
    Failure OpenPhase(std::string& error);
    Failure OpenFile(std::string& error);
    Failure CountObjects(std::string& error);
    Failure MakeStore(std::string& error);
    Failure StartJournal(std::string& error);
    Failure CheckIntegrity(std::string& error);
    Failure ReadStore(std::string& error);
    Failure ProbeWrite(std::string& error);
    Failure Fail(Failure f);
    // Content when SQLite's last error says the file is damaged or foreign, else Unreachable.
    Failure FailOnCode();
    // What the opening found: the outcome logged, a broken file moved aside and salvaged.
    void Opened(Failure failure, std::string& error);
    bool ReadOnlyFallback(std::string& error);
    void Close();
    bool MoveAside(std::string& error);
    bool Exec(const char* sql, std::string& error);
    // Writes every pending change in one transaction; false (changes kept) when that fails.
    bool Flush();
    bool WriteOne(const std::string& key, const std::optional<SettingValue>& value);
    // The write statement for the table as it is (with or without its check column).
    bool PrepareUpsert();
    // Gives a store written before rows had checks its id and every row its check.
    bool AddChecks(std::string& error, std::map<std::string, uint32_t>& fileChecks);
    // A store that could not be opened for a full disk is opened again at the next change.
    void RetryOpen();
    void Changed();

    std::filesystem::path m_Path;
    std::filesystem::path m_MovedAside;
    sqlite3* m_Db = nullptr;
    sqlite3_stmt* m_Upsert = nullptr;
    sqlite3_stmt* m_Delete = nullptr;
    // Reads come from memory; the file is written through on every change.
    std::map<std::string, SettingValue> m_Cache;
    // Keys whose stored value could not be used; their rows stay until the game writes them.
    std::set<std::string> m_Unreadable;
    std::set<std::string> m_Damaged;
    // The check of every row in the file, for its summary row.
    std::map<std::string, uint32_t> m_FileChecks;
    // Changes not yet in the file: the value, or none for a deletion.
    std::map<std::string, std::optional<SettingValue>> m_Pending;
    bool m_PendingDeleteAll = false;
    int m_GroupDepth = 0;
    bool m_WarnedWrite = false;
    bool m_Failing = false;  // the last write failed
    bool m_ReadOnly = false;
    bool m_RetryOpen = false;  // the disk was full at opening
    bool m_HasChecks = false;  // the table has its check column
    bool m_ForeignJournal = false;
    bool m_Refused = false;  // a FIFO, a device or a link where a file of the store should be
    unsigned m_StoreId = 0;
    int m_BusyTimeoutMs;
    // The opening under way: the next phase, and what the phases hand on.
    struct Opening {
        std::string fileBytes;  // the file as SQLite left it after its first read
        bool hadBytes = false;  // the file held bytes before SQLite opened it
        bool walThere = false;  // a write-ahead log with frames was beside it
        int objects = -1;       // what its schema lists
        bool existed = false;   // the file held a store before this opening
    };
    Opening m_Opening;
    int m_OpenPhase = 0;
    std::string m_OpenError;
    bool m_Opened = false;
};

}  // namespace sk
