#include "platform/services/SqliteSettingsStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <tuple>

#include "platform/core/Log.h"
#include "platform/core/SafeFile.h"
#include "platform/services/DataSync.h"
#include "platform/services/SqliteRows.h"
#include "platform/services/SqliteSalvage.h"
#include "platform/services/UtcTime.h"

namespace sk {

using namespace storerows;

bool SqliteSettingsStore::IsGameKey(const std::string& key) {
    return storerows::IsGameKey(key);
}

SqliteSettingsStore::SqliteSettingsStore(std::filesystem::path path, int busyTimeoutMs)
    : SqliteSettingsStore(std::move(path), InSteps{}, busyTimeoutMs) {
    while (!OpenStep()) {
    }
}

SqliteSettingsStore::SqliteSettingsStore(std::filesystem::path path, InSteps, int busyTimeoutMs)
    : m_Path(std::move(path)), m_BusyTimeoutMs(busyTimeoutMs) {}

bool SqliteSettingsStore::OpenStep() {
    if (m_Opened) return true;
    if (m_OpenPhase == 0) ClearOpenState();
    const Failure failure = OpenPhase(m_OpenError);
    if (failure == Failure::None && m_OpenPhase < kOpenPhases) return false;
    m_Opened = true;
    std::string error = std::move(m_OpenError);
    m_Opening = {};
    Opened(failure, error);
    return true;
}

void SqliteSettingsStore::Opened(Failure failure, std::string& error) {
    std::string unreadable =
        m_Unreadable.empty()
            ? std::string()
            : "; stored values that are not numbers of their type are ignored and left as they are: " +
                  Join({m_Unreadable.begin(), m_Unreadable.end()});
    std::vector<std::string> damagedKeys;
    for (const auto& k : m_Damaged) damagedKeys.push_back(Printable(k));
    const std::string damaged =
        m_Damaged.empty()
            ? std::string()
            : "; stored values that fail their check (damaged) are not used: " + Join(damagedKeys);
    if (failure == Failure::None) {
        if (!unreadable.empty() || !damaged.empty())
            Log::Warn("settings: " + m_Path.string() + (unreadable + damaged).substr(1));
        return;
    }
    if (failure == Failure::Full) {
        m_WarnedWrite = m_Failing = true;
        Log::Warn("settings: " + m_Path.string() + " cannot be written now (" + error +
                  "); changes are kept in memory and written at the next change" + unreadable + damaged);
        return;
    }
    std::error_code ec;
    const bool exists = std::filesystem::exists(m_Path, ec);
    if (failure == Failure::Content && exists) {
        // A file whose content is broken or foreign is kept for inspection and a fresh one
        // started, with every value that could still be read.
        std::string moveError;
        const bool moved = MoveAside(moveError);
        Rows saved = Salvage(moved ? m_MovedAside : m_Path, m_ForeignJournal || !moved);
        const std::string outcome = DescribeSalvage(saved);
        if (moved) {
            std::string reopenError;
            Failure again = Open(reopenError);
            if (again == Failure::None || again == Failure::Full) {
                for (auto& [k, v] : saved.values) {
                    m_Cache[k] = v;
                    m_Pending[k] = v;
                }
                m_WarnedWrite = m_Failing = again == Failure::Full;
                Flush();
                Log::Warn("settings: " + m_Path.string() + " could not be used (" + error + "); moved to " +
                          m_MovedAside.string() + "; " + outcome);
                return;
            }
            error += "; fresh file: " + reopenError;
        } else {
            error += "; " + moveError;
        }
        m_Cache = saved.values;
        Log::Warn("settings: " + m_Path.string() + " could not be used (" + error + "); " + outcome +
                  "; settings are kept in memory for this run");
        return;
    }
    if (m_RetryOpen) {
        Log::Warn("settings: " + m_Path.string() + " cannot be opened now (" + error + ": the disk is full" +
                  "); settings are kept in memory and the file is tried again at the next change");
        return;
    }
    // Out of reach for writing: show what the file holds, keep the run's changes in memory.
    std::string readError;
    if (exists && !m_Refused && ReadOnlyFallback(readError)) {
        unreadable = m_Unreadable.empty()
                         ? std::string()
                         : "; stored values that are not numbers of their type are ignored: " +
                               Join({m_Unreadable.begin(), m_Unreadable.end()});
        Log::Warn("settings: " + m_Path.string() + " cannot be written (" + error +
                  "); the stored values are used and this run's changes are kept in memory" + unreadable);
        return;
    }
    Log::Warn("settings: " + m_Path.string() + " could not be used (" + error +
              "); settings are kept in memory for this run");
}

SqliteSettingsStore::~SqliteSettingsStore() {
    // A group still open is not written: its changes are reported with the others.
    if (m_RetryOpen && m_GroupDepth == 0) RetryOpen();
    const size_t pending = PendingWrites();
    if (pending > 0 && (m_Db ? !Flush() : m_RetryOpen)) {
        std::vector<std::string> keys;
        for (const auto& entry : m_Pending) keys.push_back(entry.first);
        Log::Warn(
            "settings: " + std::to_string(pending) + " change" + (pending == 1 ? "" : "s") +
            " could not be written to " + m_Path.string() + " and " + (pending == 1 ? "is" : "are") +
            " lost" + (keys.empty() ? std::string() : ": " + Join(keys)) +
            (m_PendingDeleteAll ? std::string(keys.empty() ? ": " : ", ") + "clearing every setting" : ""));
    }
    // What the log holds goes into the file, and the log is cut to nothing: the store is one
    // small file between runs.
    std::string ignored;
    if (m_Db && !m_ForeignJournal) Exec("PRAGMA wal_checkpoint(TRUNCATE);", ignored);
    Close();
}

void SqliteSettingsStore::Close() {
    if (m_Upsert) sqlite3_finalize(m_Upsert);
    if (m_Delete) sqlite3_finalize(m_Delete);
    m_Upsert = m_Delete = nullptr;
    if (m_Db) sqlite3_close(m_Db);
    m_Db = nullptr;
}

bool SqliteSettingsStore::Exec(const char* sql, std::string& error) {
    char* msg = nullptr;
    if (sqlite3_exec(m_Db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    error = msg ? msg : sqlite3_errmsg(m_Db);
    sqlite3_free(msg);
    return false;
}

SqliteSettingsStore::Failure SqliteSettingsStore::Open(std::string& error) {
    ClearOpenState();
    Failure failure;
    while ((failure = OpenPhase(error)) == Failure::None && m_OpenPhase < kOpenPhases) {
    }
    m_Opening = {};
    return failure;
}

void SqliteSettingsStore::ClearOpenState() {
    m_Cache.clear();
    m_Unreadable.clear();
    m_Damaged.clear();
    m_ForeignJournal = false;
    m_RetryOpen = false;
    m_OpenPhase = 0;
    m_Opening = {};
}

SqliteSettingsStore::Failure SqliteSettingsStore::Fail(Failure f) {
    if (f != Failure::Content) m_RetryOpen = IsFull(m_Db);
    Close();
    m_Cache.clear();
    m_Unreadable.clear();
    m_Damaged.clear();
    return f;
}

SqliteSettingsStore::Failure SqliteSettingsStore::FailOnCode() {
    return Fail(IsContentError(sqlite3_extended_errcode(m_Db)) ? Failure::Content : Failure::Unreachable);
}

SqliteSettingsStore::Failure SqliteSettingsStore::OpenPhase(std::string& error) {
    const int phase = m_OpenPhase++;
    switch (phase) {
        case 0:
            return OpenFile(error);
        case 1:
            return CountObjects(error);
        case 2:
            return MakeStore(error);
        case 3:
            return StartJournal(error);
        case 4:
            return CheckIntegrity(error);
        case 5:
            return ReadStore(error);
        default:
            return ProbeWrite(error);
    }
}

SqliteSettingsStore::Failure SqliteSettingsStore::OpenFile(std::string& error) {
    std::string& fileBytes = m_Opening.fileBytes;
    std::error_code ec;
    // A folder that cannot be made is reported by the open below.
    if (m_Path.has_parent_path()) std::filesystem::create_directories(m_Path.parent_path(), ec);
    if (ec && (ec.value() == ENOSPC || ec.value() == EDQUOT)) {
        error = ec.message();
        m_RetryOpen = true;
        return Failure::Unreachable;
    }
    // SQLite opens these by name: a FIFO would block it, a device or a link take its writes.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::string why;
        const std::filesystem::path side = m_Path.string() + suffix;
        if (!CheckRegularFile(side, why, *suffix ? kMaxJournalBytes : kMaxStoreBytes, false)) {
            error = side.string() + ": " + why + "; it is left as it is";
            m_Refused = true;
            return Failure::Unreachable;
        }
    }
    std::string readError;
    m_Opening.hadBytes = ReadBoundedFile(m_Path, fileBytes, readError, kMaxStoreBytes) && !fileBytes.empty();
    std::string walBytes;
    m_Opening.walThere = ReadBoundedFile(m_Path.string() + "-wal", walBytes, readError, kMaxJournalBytes) &&
                         walBytes.size() > 32;
    if (sqlite3_open_v2(m_Path.c_str(), &m_Db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        error = Errmsg(m_Db);
        m_RetryOpen = IsFull(m_Db);
        Close();
        return Failure::Unreachable;
    }
    // A log that turns out not to be this file's must not be written into it on closing.
    sqlite3_db_config(m_Db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(m_Db, m_BusyTimeoutMs);
    if (sqlite3_db_readonly(m_Db, "main") == 1) {
        error = "the file is read-only";
        return Fail(Failure::Unreachable);
    }
    return Failure::None;
}

SqliteSettingsStore::Failure SqliteSettingsStore::CountObjects(std::string& error) {
    std::string& fileBytes = m_Opening.fileBytes;
    sqlite3_stmt* count = nullptr;
    int& objects = m_Opening.objects;
    objects = -1;
    if (sqlite3_prepare_v2(m_Db, "SELECT count(*) FROM sqlite_master;", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        objects = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    if (objects < 0) {
        error = sqlite3_errmsg(m_Db);
        return FailOnCode();
    }
    // The file as SQLite left it after its first read: a store cut off while being made had its
    // journal rolled back there (it is made in one transaction: all of it or nothing).
    std::string rereadError;
    ReadBoundedFile(m_Path, fileBytes, rereadError, kMaxStoreBytes);
    // No table in a file of more than its first page: the schema is what was damaged.
    if (objects == 0 && PageSizeOf(fileBytes) > 0 && fileBytes.size() > PageSizeOf(fileBytes)) {
        error =
            "its schema lists no table, though the file holds " + std::to_string(fileBytes.size()) + " bytes";
        return Fail(Failure::Content);
    }
    m_Opening.existed = m_Opening.hadBytes && !fileBytes.empty();
    return Failure::None;
}

SqliteSettingsStore::Failure SqliteSettingsStore::MakeStore(std::string& error) {
    // A new store, or one whose making was cut off before its table: small pages, its id in the
    // header twice and the table, in one transaction written to the file itself before the log is
    // switched on, so that the file alone is a whole store.
    bool& existed = m_Opening.existed;
    if (m_Opening.objects == 0) {
        m_StoreId = NewStoreId();
        const std::string id = std::to_string(m_StoreId);
        const std::string summary =
            std::to_string(RowCheck(m_StoreId, kSummaryKey, kTypeSummary, SQLITE_INTEGER, 0));
        const std::string make = "BEGIN IMMEDIATE; PRAGMA user_version=" + id +
                                 "; PRAGMA application_id=" + id + "; " + kTable +
                                 "; INSERT INTO settings VALUES (char(31) || 'store', " +
                                 std::to_string(kTypeSummary) + ", 0, " + summary + "); COMMIT;";
        if (!Exec("PRAGMA journal_mode=DELETE;", error) ||
            (!existed && !Exec("PRAGMA page_size=1024;", error)) || !Exec(make.c_str(), error)) {
            std::string ignored;
            if (!sqlite3_get_autocommit(m_Db)) Exec("ROLLBACK;", ignored);
            return FailOnCode();
        }
        existed = false;
    }
    return Failure::None;
}

SqliteSettingsStore::Failure SqliteSettingsStore::StartJournal(std::string& error) {
    // The log is checkpointed every few pages and cut back after it, so the store with its log
    // fits a disk of a few dozen KB. A file that is not a database shows it at the first read.
    if (!Exec("PRAGMA journal_mode=WAL;", error) || !Exec("PRAGMA synchronous=NORMAL;", error) ||
        !Exec("PRAGMA secure_delete=ON;", error) || !Exec("PRAGMA journal_size_limit=8192;", error) ||
        !Exec("PRAGMA wal_autocheckpoint=8;", error))
        return FailOnCode();
    return Failure::None;
}

SqliteSettingsStore::Failure SqliteSettingsStore::CheckIntegrity(std::string& error) {
    // The full check: a quick one misses an index that no longer matches its table. The file
    // holds a few dozen rows, so it costs next to nothing.
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(m_Db, "PRAGMA integrity_check;", -1, &check, nullptr) != SQLITE_OK ||
        sqlite3_step(check) != SQLITE_ROW) {
        error = sqlite3_errmsg(m_Db);
        sqlite3_finalize(check);
        return FailOnCode();
    }
    std::string verdict = ColumnText(check, 0);
    sqlite3_finalize(check);
    if (verdict != "ok") {
        error = "integrity check: " + verdict;
        return Fail(Failure::Content);
    }
    return Failure::None;
}

SqliteSettingsStore::Failure SqliteSettingsStore::ReadStore(std::string& error) {
    const std::string& fileBytes = m_Opening.fileBytes;
    const bool walThere = m_Opening.walThere;
    // The schema must be the game's own, word for word: the table and its key index, nothing
    // else (no trigger, no view, no CHECK acting on writes behind the game's back).
    sqlite3_stmt* shape = nullptr;
    if (sqlite3_prepare_v2(m_Db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name;", -1, &shape,
                           nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(m_Db);
        return FailOnCode();
    }
    std::string foreign;
    bool table = false;
    int rc;
    while ((rc = sqlite3_step(shape)) == SQLITE_ROW) {
        const std::string type = ColumnText(shape, 0), name = ColumnText(shape, 1),
                          sql = ColumnText(shape, 2);
        if (type == "table" && name == "settings" && (sql == kTable || sql == kTableOld)) {
            table = true;
            m_HasChecks = sql == kTable;
        } else if (!(type == "index" && name == "sqlite_autoindex_settings_1" &&
                     sqlite3_column_type(shape, 2) == SQLITE_NULL)) {
            foreign = type + " " + name + (sql.empty() ? "" : " (" + sql + ")");
        }
    }
    sqlite3_finalize(shape);
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(m_Db);
        return FailOnCode();
    }
    if (!table || !foreign.empty()) {
        error =
            "foreign schema: " + (foreign.empty() ? std::string("no settings table of the game's") : foreign);
        return Fail(Failure::Content);
    }

    // The id as the file keeps it; a write-ahead log showing another one is another database's.
    sqlite3_stmt* idRow = nullptr;
    unsigned seenId = 0;
    if (sqlite3_prepare_v2(m_Db, "PRAGMA user_version;", -1, &idRow, nullptr) == SQLITE_OK &&
        sqlite3_step(idRow) == SQLITE_ROW)
        seenId = static_cast<unsigned>(sqlite3_column_int64(idRow, 0));
    sqlite3_finalize(idRow);
    if (m_Opening.existed) {
        const std::vector<unsigned> ids = HeaderIds(fileBytes);
        if (ids.size() > 1) {
            error = "its header is damaged (the store's two ids differ)";
            return Fail(Failure::Content);
        }
        // A file without an id under a log that gives it one is a store from before the checks
        // killed while gaining them, before the id reached the file: its own log.
        if (walThere && !ids.empty() && ids != std::vector<unsigned>(seenId ? 1 : 0, seenId)) {
            error = "the write-ahead log beside it (" + m_Path.filename().string() +
                    "-wal) belongs to another database";
            m_ForeignJournal = true;
            return Fail(Failure::Content);
        }
    }
    m_StoreId = seenId;

    Rows rows = ReadRows(m_Db, m_HasChecks, m_StoreId);
    if (!rows.complete) {
        error = rows.error;
        return FailOnCode();
    }
    if (!rows.damaged.empty() && walThere) {
        // Values that fail their check through the log but hold in the file alone: the log is
        // another database's, replayed over this one.
        std::string aloneBytes, aloneError;
        if (sqlite3* alone = OpenMainFileAlone(m_Path, aloneBytes, aloneError)) {
            Rows fileRows = ReadRows(alone, m_HasChecks, m_StoreId);
            sqlite3_close(alone);
            if (fileRows.complete && fileRows.damaged.empty()) {
                error = "the write-ahead log beside it (" + m_Path.filename().string() +
                        "-wal) belongs to another database: its values fail their check";
                m_ForeignJournal = true;
                return Fail(Failure::Content);
            }
        }
    }
    if (m_HasChecks && !rows.summaryFits) {
        error = "rows are missing from its table (its summary of " + m_Path.filename().string() +
                "'s rows no longer fits them)";
        return Fail(Failure::Content);
    }
    m_Cache = std::move(rows.values);
    m_Unreadable.insert(rows.unreadable.begin(), rows.unreadable.end());
    m_Unreadable.insert(rows.damaged.begin(), rows.damaged.end());
    m_Damaged.insert(rows.damaged.begin(), rows.damaged.end());
    m_FileChecks = std::move(rows.checks);
    return Failure::None;
}

SqliteSettingsStore::Failure SqliteSettingsStore::ProbeWrite(std::string& error) {
    if (!PrepareUpsert() || sqlite3_prepare_v2(m_Db, "DELETE FROM settings WHERE key = ?1;", -1, &m_Delete,
                                               nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(m_Db);
        return FailOnCode();
    }

    // A write that is taken back at once: a file that opens but refuses writes (read-only,
    // foreign constraints, a full disk) shows it now rather than at the first purchase.
    std::string probe = "write probe";
    while (m_Cache.count(probe) || m_Unreadable.count(probe)) probe += "+";
    bool written = Exec("BEGIN IMMEDIATE;", error);
    if (written) {
        written = WriteOne(probe, SettingValue(0)) && WriteOne(probe, std::nullopt);
        if (!written) error = sqlite3_errmsg(m_Db);
        written = written && Exec("COMMIT;", error);
    }
    if (!written) {
        std::string ignored;
        if (!sqlite3_get_autocommit(m_Db)) Exec("ROLLBACK;", ignored);
        if (IsFull(m_Db)) return Failure::Full;
        return FailOnCode();
    }
    return Failure::None;
}

bool SqliteSettingsStore::ReadOnlyFallback(std::string& error) {
    // Reading a WAL file needs its shared-memory file; where that cannot be made either, the
    // file is read as it is on disk.
    for (const char* query : {"?mode=ro", "?immutable=1"}) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(FileUri(m_Path, query).c_str(), &db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW,
                            nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, m_BusyTimeoutMs);
            sqlite3_stmt* cols = nullptr;
            bool checks = false;
            unsigned id = 0;
            if (sqlite3_prepare_v2(
                    db,
                    "SELECT (SELECT count(*) FROM pragma_table_info('settings') WHERE name = 'crc'), "
                    "(SELECT user_version FROM pragma_user_version);",
                    -1, &cols, nullptr) == SQLITE_OK &&
                sqlite3_step(cols) == SQLITE_ROW) {
                checks = sqlite3_column_int(cols, 0) > 0;
                id = static_cast<unsigned>(sqlite3_column_int64(cols, 1));
            }
            sqlite3_finalize(cols);
            Rows rows = ReadRows(db, checks, id);
            if (rows.complete) {
                sqlite3_close(db);
                m_Cache = std::move(rows.values);
                m_Unreadable.insert(rows.unreadable.begin(), rows.unreadable.end());
                m_Unreadable.insert(rows.damaged.begin(), rows.damaged.end());
                m_Damaged.insert(rows.damaged.begin(), rows.damaged.end());
                m_ReadOnly = true;
                return true;
            }
            error = rows.error;
        } else {
            error = Errmsg(db);
        }
        sqlite3_close(db);
    }
    return false;
}

bool SqliteSettingsStore::MoveAside(std::string& error) {
    std::string base = m_Path.string() + ".corrupt-" + UtcText("%Y%m%dT%H%M%SZ");
    std::filesystem::path target = base;
    std::error_code ec;
    // A second broken file in the same second gets a name of its own; the first copy stays.
    for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(target, ec)) ||
                    std::filesystem::exists(std::filesystem::symlink_status(target.string() + "-wal", ec));
         ++n)
        target = base + "-" + std::to_string(n);
    std::filesystem::rename(m_Path, target, ec);
    if (ec) {
        error = "cannot move it aside: " + ec.message();
        return false;
    }
    // The journal files belong to the broken file; they must not be replayed into the new one.
    // A log of another database is kept under a name SQLite does not read as the copy's own.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path side = m_Path.string() + suffix;
        const std::string kept = m_ForeignJournal && std::string(suffix) == "-wal" ? ".foreign-wal" : suffix;
        if (std::filesystem::exists(std::filesystem::symlink_status(side, ec)))
            std::filesystem::rename(side, std::filesystem::path(target.string() + kept), ec);
    }
    m_MovedAside = target;
    return true;
}

bool SqliteSettingsStore::WriteOne(const std::string& key, const std::optional<SettingValue>& value) {
    sqlite3_stmt* s = value ? m_Upsert : m_Delete;
    sqlite3_reset(s);
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (value) {
        const int type = std::holds_alternative<int>(*value) ? kTypeInt : kTypeFloat;
        sqlite3_bind_int(s, 2, type);
        if (type == kTypeInt)
            sqlite3_bind_int64(s, 3, std::get<int>(*value));
        else
            sqlite3_bind_double(s, 3, std::get<float>(*value));
        if (m_HasChecks) {
            auto [storage, bits] = BitsOf(*value);
            sqlite3_bind_int64(s, 4, RowCheck(m_StoreId, key, type, storage, bits));
        }
    }
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return ok;
}

bool SqliteSettingsStore::AddChecks(std::string& error, std::map<std::string, uint32_t>& fileChecks) {
    // Inside the write's transaction: the column, the id, and the check of every row that holds a
    // number; a row of text or a blob stays unreadable as it was.
    if (m_StoreId == 0) m_StoreId = NewStoreId();
    const std::string id = std::to_string(m_StoreId);
    if (!Exec("ALTER TABLE settings ADD COLUMN crc INTEGER;", error) ||
        !Exec(("PRAGMA user_version=" + id + "; PRAGMA application_id=" + id + ";").c_str(), error))
        return false;
    std::vector<std::tuple<std::string, sqlite3_int64, uint32_t>> checks;
    sqlite3_stmt* all = nullptr;
    if (sqlite3_prepare_v2(m_Db, "SELECT key, type, value FROM settings;", -1, &all, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(m_Db);
        return false;
    }
    while (sqlite3_step(all) == SQLITE_ROW) {
        auto [storage, bits] = StoredBits(all, 2);
        if (storage != SQLITE_INTEGER && storage != SQLITE_FLOAT) continue;
        const std::string key = ColumnText(all, 0);
        checks.emplace_back(key, sqlite3_column_int64(all, 1),
                            RowCheck(m_StoreId, key, sqlite3_column_int64(all, 1), storage, bits));
    }
    sqlite3_finalize(all);
    sqlite3_stmt* set = nullptr;
    if (sqlite3_prepare_v2(m_Db, "UPDATE settings SET crc = ?2 WHERE key = ?1;", -1, &set, nullptr) !=
        SQLITE_OK) {
        error = sqlite3_errmsg(m_Db);
        return false;
    }
    bool ok = true;
    fileChecks.clear();
    for (auto& [key, type, crc] : checks) {
        (void)type;
        fileChecks[key] = crc;
        sqlite3_bind_text(set, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(set, 2, crc);
        ok = ok && sqlite3_step(set) == SQLITE_DONE;
        sqlite3_reset(set);
    }
    sqlite3_finalize(set);
    if (!ok) {
        error = sqlite3_errmsg(m_Db);
        return false;
    }
    m_HasChecks = true;
    if (!PrepareUpsert()) {
        error = sqlite3_errmsg(m_Db);
        return false;
    }
    return true;
}

bool SqliteSettingsStore::PrepareUpsert() {
    if (m_Upsert) sqlite3_finalize(m_Upsert);
    m_Upsert = nullptr;
    const char* sql = m_HasChecks
                          ? "INSERT INTO settings (key, type, value, crc) VALUES (?1, ?2, ?3, ?4) "
                            "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value, "
                            "crc = excluded.crc;"
                          : "INSERT INTO settings (key, type, value) VALUES (?1, ?2, ?3) "
                            "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value;";
    return sqlite3_prepare_v2(m_Db, sql, -1, &m_Upsert, nullptr) == SQLITE_OK;
}

void SqliteSettingsStore::EndGroup() {
    if (m_GroupDepth > 0 && --m_GroupDepth == 0) Changed();
}

bool SqliteSettingsStore::Flush() {
    if (!m_Db || m_GroupDepth > 0) return false;
    if (m_Pending.empty() && !m_PendingDeleteAll) return true;
    const bool migrate = !m_HasChecks;
    // Changes held back by a failed write go together with this one, or not at all; with the
    // summary row every write is two rows or more, so always one transaction.
    std::string error;
    std::map<std::string, uint32_t> checks = m_FileChecks;
    bool ok = Exec("BEGIN IMMEDIATE;", error);
    if (ok && migrate) ok = AddChecks(error, checks);
    if (ok && m_PendingDeleteAll) {
        ok = Exec("DELETE FROM settings;", error);
        checks.clear();
    }
    for (auto it = m_Pending.begin(); ok && it != m_Pending.end(); ++it) {
        ok = WriteOne(it->first, it->second);
        if (!ok) error = sqlite3_errmsg(m_Db);
        if (it->second) {
            const int type = std::holds_alternative<int>(*it->second) ? kTypeInt : kTypeFloat;
            auto [storage, bits] = BitsOf(*it->second);
            checks[it->first] = RowCheck(m_StoreId, it->first, type, storage, bits);
        } else {
            checks.erase(it->first);
        }
    }
    if (ok) {
        const sqlite3_int64 summary =
            static_cast<sqlite3_int64>(checks.size()) << 32 | static_cast<sqlite3_int64>(SummaryOf(checks));
        sqlite3_stmt* put = nullptr;
        ok =
            sqlite3_prepare_v2(m_Db,
                               "INSERT INTO settings (key, type, value, crc) VALUES (?1, ?2, ?3, ?4) "
                               "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value, "
                               "crc = excluded.crc;",
                               -1, &put, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_text(put, 1, kSummaryKey.data(), static_cast<int>(kSummaryKey.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int(put, 2, kTypeSummary);
            sqlite3_bind_int64(put, 3, summary);
            sqlite3_bind_int64(put, 4,
                               RowCheck(m_StoreId, kSummaryKey, kTypeSummary, SQLITE_INTEGER, summary));
            ok = sqlite3_step(put) == SQLITE_DONE;
        }
        if (!ok) error = sqlite3_errmsg(m_Db);
        sqlite3_finalize(put);
    }
    if (ok) ok = Exec("COMMIT;", error);
    if (ok) {
        m_FileChecks = std::move(checks);
        // The id must reach the file itself, where the next opening looks for it.
        if (migrate) Exec("PRAGMA wal_checkpoint(TRUNCATE);", error);
        DataSync::Written();
        if (m_Failing) Log::Info("settings: " + m_Path.string() + " takes writes again");
        m_Failing = false;
        m_Pending.clear();
        m_PendingDeleteAll = false;
        return true;
    }
    const bool full = IsFull(m_Db);
    std::string ignored;
    if (!sqlite3_get_autocommit(m_Db)) Exec("ROLLBACK;", ignored);
    if (migrate) {
        // The column went with the rolled-back transaction; the statement follows it.
        m_HasChecks = false;
        PrepareUpsert();
    }
    m_Failing = true;
    // Keep running on the values in memory and try again at the next change; say so once
    // rather than at every change.
    if (!m_WarnedWrite) {
        m_WarnedWrite = true;
        Log::Warn("settings: writing " + m_Path.string() + " failed (" + error + ")" +
                  (full ? ": the disk is full" : "") +
                  "; changes are kept in memory and written at the next change");
    }
    return false;
}

void SqliteSettingsStore::RetryOpen() {
    if (!m_RetryOpen || m_Db) return;
    // The changes of this run so far are kept over what the file holds.
    auto cache = m_Cache;
    auto pending = m_Pending;
    const bool deleteAll = m_PendingDeleteAll;
    std::string error;
    const Failure f = Open(error);
    if (f != Failure::None && f != Failure::Full) {
        m_Cache = cache;
        m_Pending = pending;
        m_PendingDeleteAll = deleteAll;
        return;
    }
    if (deleteAll) m_Cache.clear();
    for (auto& [k, v] : pending) {
        if (v)
            m_Cache[k] = *v;
        else
            m_Cache.erase(k);
    }
    m_Pending = pending;
    m_PendingDeleteAll = deleteAll;
    Log::Info("settings: " + m_Path.string() + " can be opened again");
}

void SqliteSettingsStore::Changed() {
    if (m_RetryOpen) RetryOpen();
    Flush();
}

std::optional<SettingValue> SqliteSettingsStore::Get(const std::string& key) const {
    auto it = m_Cache.find(key);
    if (it == m_Cache.end()) return std::nullopt;
    return it->second;
}

void SqliteSettingsStore::Set(const std::string& key, SettingValue value) {
    m_Cache[key] = value;
    m_Unreadable.erase(key);
    // The summary row's key is the store's own: a value under it lives in memory only.
    if ((!m_Db && !m_RetryOpen) || key == kSummaryKey) return;
    m_Pending[key] = value;
    Changed();
}

void SqliteSettingsStore::Delete(const std::string& key) {
    m_Cache.erase(key);
    m_Unreadable.erase(key);
    // The summary row's key is the store's own: a value under it lives in memory only.
    if ((!m_Db && !m_RetryOpen) || key == kSummaryKey) return;
    m_Pending[key] = std::nullopt;
    Changed();
}

void SqliteSettingsStore::DeleteAll() {
    m_Cache.clear();
    m_Unreadable.clear();
    if (!m_Db && !m_RetryOpen) return;
    m_Pending.clear();
    m_PendingDeleteAll = true;
    Changed();
}

}  // namespace sk
