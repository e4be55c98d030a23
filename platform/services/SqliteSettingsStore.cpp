#include "platform/services/SqliteSettingsStore.h"

#include <sqlite3.h>

#include <cctype>
#include <system_error>

#include "platform/core/Log.h"
#include "platform/services/UtcTime.h"

namespace sk {
namespace {
constexpr int kTypeInt = 0;
constexpr int kTypeFloat = 1;

std::string Errmsg(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

// The value of one row as the game's type, or none when it is not a number the entry can hold.
std::optional<SettingValue> RowValue(sqlite3_stmt* row, int typeColumn, int valueColumn) {
    if (sqlite3_column_type(row, typeColumn) != SQLITE_INTEGER) return std::nullopt;
    const sqlite3_int64 type = sqlite3_column_int64(row, typeColumn);
    const int storage = sqlite3_column_type(row, valueColumn);
    if (storage != SQLITE_INTEGER && storage != SQLITE_FLOAT) return std::nullopt;
    if (type == kTypeInt) {
        if (storage == SQLITE_FLOAT) {
            auto v = IntFromNumber(sqlite3_column_double(row, valueColumn));
            if (!v) return std::nullopt;
            return *v;
        }
        const sqlite3_int64 v = sqlite3_column_int64(row, valueColumn);
        if (v < INT_MIN || v > INT_MAX) return std::nullopt;
        return static_cast<int>(v);
    }
    if (type == kTypeFloat) {
        const float v = static_cast<float>(sqlite3_column_double(row, valueColumn));
        if (!std::isfinite(v)) return std::nullopt;
        return v;
    }
    return std::nullopt;
}

std::string ColumnText(sqlite3_stmt* row, int column) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(row, column)));
}

// What one scan of the settings table found.
struct Rows {
    std::map<std::string, SettingValue> values;
    std::vector<std::string> unreadable;  // keys whose value is not a usable number
    bool complete = true;                 // false when the scan stopped on an error
    std::string error;
};

Rows ReadRows(sqlite3* db) {
    Rows rows;
    sqlite3_stmt* all = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings;", -1, &all, nullptr) != SQLITE_OK) {
        rows.complete = false;
        rows.error = Errmsg(db);
        return rows;
    }
    int rc;
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
        std::string key = ColumnText(all, 0);
        if (auto v = RowValue(all, 1, 2))
            rows.values[key] = *v;
        else
            rows.unreadable.push_back(key);
    }
    if (rc != SQLITE_DONE) {
        rows.complete = false;
        rows.error = Errmsg(db);
    }
    sqlite3_finalize(all);
    return rows;
}

// Failures that say the file itself is not a sound settings database (as opposed to busy,
// locked, read-only, missing permissions or a full disk).
bool IsContentError(int code) {
    switch (code & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
        case SQLITE_MISMATCH:
        case SQLITE_ERROR:  // a table of another shape
        case SQLITE_SCHEMA:
        case SQLITE_CONSTRAINT:  // a foreign column or trigger refuses the game's rows
            return true;
        default:
            return false;
    }
}

// A path as an SQLite URI, for opening with query parameters.
std::string FileUri(const std::filesystem::path& path, const char* query) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    for (unsigned char c : (ec ? path : full).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + query;
}

std::string Join(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) out += (out.empty() ? "\"" : ", \"") + k + "\"";
    return out;
}

// Reads what can still be read from a broken file, through a connection of its own that never
// writes. Where the key index names a row differently from the table (a damaged key), the
// index's name is the one the game wrote.
Rows Salvage(const std::filesystem::path& path) {
    Rows rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(FileUri(path, "?mode=ro").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                        nullptr) != SQLITE_OK) {
        rows.complete = false;
        rows.error = Errmsg(db);
        sqlite3_close(db);
        return rows;
    }
    std::map<sqlite3_int64, std::string> indexKeys;
    sqlite3_stmt* index = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowid, key FROM settings INDEXED BY sqlite_autoindex_settings_1;", -1,
                           &index, nullptr) == SQLITE_OK) {
        while (sqlite3_step(index) == SQLITE_ROW)
            indexKeys[sqlite3_column_int64(index, 0)] = ColumnText(index, 1);
    }
    sqlite3_finalize(index);
    sqlite3_stmt* all = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowid, key, type, value FROM settings NOT INDEXED;", -1, &all,
                           nullptr) != SQLITE_OK) {
        rows.complete = false;
        rows.error = Errmsg(db);
        sqlite3_close(db);
        return rows;
    }
    std::map<std::string, SettingValue> byTableKey;
    std::map<std::string, sqlite3_int64> rowOf;
    int rc;
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
        std::string key = ColumnText(all, 1);
        if (auto v = RowValue(all, 2, 3)) {
            byTableKey[key] = *v;
            rowOf[key] = sqlite3_column_int64(all, 0);
        } else {
            rows.unreadable.push_back(key);
        }
    }
    if (rc != SQLITE_DONE) {
        rows.complete = false;
        rows.error = Errmsg(db);
    }
    sqlite3_finalize(all);
    sqlite3_close(db);
    for (auto& [key, value] : byTableKey) {
        auto it = indexKeys.find(rowOf[key]);
        const bool renamed = it != indexKeys.end() && it->second != key && !byTableKey.count(it->second);
        rows.values[renamed ? it->second : key] = value;
    }
    return rows;
}

// "kept "a", "b"; lost "c", every entry that could not be read (reason)".
std::string DescribeSalvage(const Rows& saved) {
    std::vector<std::string> kept;
    for (const auto& entry : saved.values) kept.push_back(entry.first);
    std::string out = "kept " + (kept.empty() ? std::string("nothing") : Join(kept));
    std::string lost = Join(saved.unreadable);
    if (!saved.complete)
        lost += (lost.empty() ? "" : ", ") + std::string("every entry that could not be read (") +
                saved.error + ")";
    return out + (lost.empty() ? "; nothing lost" : "; lost " + lost);
}
}  // namespace

SqliteSettingsStore::SqliteSettingsStore(std::filesystem::path path, int busyTimeoutMs)
    : m_Path(std::move(path)), m_BusyTimeoutMs(busyTimeoutMs) {
    std::string error;
    Failure failure = Open(error);
    std::string unreadable =
        m_Unreadable.empty()
            ? std::string()
            : "; stored values that are not numbers of their type are ignored and left as they are: " +
                  Join({m_Unreadable.begin(), m_Unreadable.end()});
    if (failure == Failure::None) {
        if (!unreadable.empty()) Log::Warn("settings: " + m_Path.string() + unreadable.substr(1));
        return;
    }
    if (failure == Failure::Full) {
        m_WarnedWrite = m_Failing = true;
        Log::Warn("settings: " + m_Path.string() + " cannot be written now (" + error +
                  "); changes are kept in memory and written at the next change" + unreadable);
        return;
    }
    std::error_code ec;
    const bool exists = std::filesystem::exists(m_Path, ec);
    if (failure == Failure::Content && exists) {
        // A file whose content is broken or foreign is kept for inspection and a fresh one
        // started, with every value that could still be read.
        Rows saved = Salvage(m_Path);
        const std::string outcome = DescribeSalvage(saved);
        std::string moveError;
        if (MoveAside(moveError)) {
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
    // Out of reach for writing: show what the file holds, keep the run's changes in memory.
    std::string readError;
    if (exists && ReadOnlyFallback(readError)) {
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
    m_Cache.clear();
    m_Unreadable.clear();
    std::error_code ec;
    // A folder that cannot be made is reported by the open below.
    if (m_Path.has_parent_path()) std::filesystem::create_directories(m_Path.parent_path(), ec);
    if (sqlite3_open_v2(m_Path.c_str(), &m_Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        error = Errmsg(m_Db);
        Close();
        return Failure::Unreachable;
    }
    sqlite3_busy_timeout(m_Db, m_BusyTimeoutMs);
    auto fail = [&](Failure f) {
        Close();
        m_Cache.clear();
        m_Unreadable.clear();
        return f;
    };
    auto failOnCode = [&]() {
        return fail(IsContentError(sqlite3_extended_errcode(m_Db)) ? Failure::Content : Failure::Unreachable);
    };
    if (sqlite3_db_readonly(m_Db, "main") == 1) {
        error = "the file is read-only";
        return fail(Failure::Unreachable);
    }
    // A file that is not a database only shows it at the first read.
    if (!Exec("PRAGMA journal_mode=WAL;", error) || !Exec("PRAGMA synchronous=NORMAL;", error) ||
        !Exec("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, "
              "type INTEGER NOT NULL, value NOT NULL);",
              error))
        return failOnCode();

    // The full check: a quick one misses an index that no longer matches its table. The file
    // holds a few dozen rows, so it costs next to nothing.
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(m_Db, "PRAGMA integrity_check;", -1, &check, nullptr) != SQLITE_OK ||
        sqlite3_step(check) != SQLITE_ROW) {
        error = sqlite3_errmsg(m_Db);
        sqlite3_finalize(check);
        return failOnCode();
    }
    std::string verdict = ColumnText(check, 0);
    sqlite3_finalize(check);
    if (verdict != "ok") {
        error = "integrity check: " + verdict;
        return fail(Failure::Content);
    }

    // The table must be the game's own: exactly its three columns, and nothing that acts on
    // writes behind the game's back.
    sqlite3_stmt* shape = nullptr;
    std::string columns;
    if (sqlite3_prepare_v2(m_Db,
                           "SELECT (SELECT group_concat(name, ',') FROM pragma_table_info('settings')), "
                           "(SELECT count(*) FROM sqlite_master WHERE type = 'trigger');",
                           -1, &shape, nullptr) != SQLITE_OK ||
        sqlite3_step(shape) != SQLITE_ROW) {
        error = sqlite3_errmsg(m_Db);
        sqlite3_finalize(shape);
        return failOnCode();
    }
    columns = ColumnText(shape, 0);
    const int triggers = sqlite3_column_int(shape, 1);
    sqlite3_finalize(shape);
    if (columns != "key,type,value" || triggers != 0) {
        error = "foreign schema: settings columns " + columns + (triggers ? ", with triggers" : "");
        return fail(Failure::Content);
    }

    Rows rows = ReadRows(m_Db);
    if (!rows.complete) {
        error = rows.error;
        return failOnCode();
    }
    m_Cache = std::move(rows.values);
    m_Unreadable.insert(rows.unreadable.begin(), rows.unreadable.end());

    if (sqlite3_prepare_v2(m_Db,
                           "INSERT INTO settings (key, type, value) VALUES (?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value;",
                           -1, &m_Upsert, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(m_Db, "DELETE FROM settings WHERE key = ?1;", -1, &m_Delete, nullptr) !=
            SQLITE_OK) {
        error = sqlite3_errmsg(m_Db);
        return failOnCode();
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
        const int code = sqlite3_extended_errcode(m_Db);
        std::string ignored;
        if (!sqlite3_get_autocommit(m_Db)) Exec("ROLLBACK;", ignored);
        if ((code & 0xff) == SQLITE_FULL) return Failure::Full;
        return failOnCode();
    }
    return Failure::None;
}

bool SqliteSettingsStore::ReadOnlyFallback(std::string& error) {
    // Reading a WAL file needs its shared-memory file; where that cannot be made either, the
    // file is read as it is on disk.
    for (const char* query : {"?mode=ro", "?immutable=1"}) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(FileUri(m_Path, query).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                            nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, m_BusyTimeoutMs);
            Rows rows = ReadRows(db);
            if (rows.complete) {
                sqlite3_close(db);
                m_Cache = std::move(rows.values);
                m_Unreadable.insert(rows.unreadable.begin(), rows.unreadable.end());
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
    for (int n = 1; std::filesystem::exists(target, ec); ++n) target = base + "-" + std::to_string(n);
    std::filesystem::rename(m_Path, target, ec);
    if (ec) {
        error = "cannot move it aside: " + ec.message();
        return false;
    }
    // The journal files belong to the broken file; they must not be replayed into the new one.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path side = m_Path.string() + suffix;
        if (std::filesystem::exists(side, ec))
            std::filesystem::rename(side, std::filesystem::path(target.string() + suffix), ec);
    }
    m_MovedAside = target;
    return true;
}

bool SqliteSettingsStore::WriteOne(const std::string& key, const std::optional<SettingValue>& value) {
    sqlite3_stmt* s = value ? m_Upsert : m_Delete;
    sqlite3_reset(s);
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (value && std::holds_alternative<int>(*value)) {
        sqlite3_bind_int(s, 2, kTypeInt);
        sqlite3_bind_int64(s, 3, std::get<int>(*value));
    } else if (value) {
        sqlite3_bind_int(s, 2, kTypeFloat);
        sqlite3_bind_double(s, 3, std::get<float>(*value));
    }
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return ok;
}

void SqliteSettingsStore::EndGroup() {
    if (m_GroupDepth > 0 && --m_GroupDepth == 0) Flush();
}

bool SqliteSettingsStore::Flush() {
    if (!m_Db || m_GroupDepth > 0) return false;
    if (m_Pending.empty() && !m_PendingDeleteAll) return true;
    // Changes held back by a failed write go together with this one, or not at all.
    const bool batch = m_Pending.size() + (m_PendingDeleteAll ? 1 : 0) > 1;
    std::string error;
    bool ok = !batch || Exec("BEGIN IMMEDIATE;", error);
    if (ok && m_PendingDeleteAll) ok = Exec("DELETE FROM settings;", error);
    for (auto it = m_Pending.begin(); ok && it != m_Pending.end(); ++it) {
        ok = WriteOne(it->first, it->second);
        if (!ok) error = sqlite3_errmsg(m_Db);
    }
    if (ok && batch) ok = Exec("COMMIT;", error);
    if (ok) {
        if (m_Failing) Log::Info("settings: " + m_Path.string() + " takes writes again");
        m_Failing = false;
        m_Pending.clear();
        m_PendingDeleteAll = false;
        return true;
    }
    const int code = sqlite3_extended_errcode(m_Db);
    std::string ignored;
    if (!sqlite3_get_autocommit(m_Db)) Exec("ROLLBACK;", ignored);
    m_Failing = true;
    // Keep running on the values in memory and try again at the next change; say so once
    // rather than at every change.
    if (!m_WarnedWrite) {
        m_WarnedWrite = true;
        Log::Warn("settings: writing " + m_Path.string() + " failed (" + error + ")" +
                  ((code & 0xff) == SQLITE_FULL ? ": the disk is full" : "") +
                  "; changes are kept in memory and written at the next change");
    }
    return false;
}

std::optional<SettingValue> SqliteSettingsStore::Get(const std::string& key) const {
    auto it = m_Cache.find(key);
    if (it == m_Cache.end()) return std::nullopt;
    return it->second;
}

void SqliteSettingsStore::Set(const std::string& key, SettingValue value) {
    m_Cache[key] = value;
    m_Unreadable.erase(key);
    if (!m_Db) return;
    m_Pending[key] = value;
    Flush();
}

void SqliteSettingsStore::Delete(const std::string& key) {
    m_Cache.erase(key);
    m_Unreadable.erase(key);
    if (!m_Db) return;
    m_Pending[key] = std::nullopt;
    Flush();
}

void SqliteSettingsStore::DeleteAll() {
    m_Cache.clear();
    m_Unreadable.clear();
    if (!m_Db) return;
    m_Pending.clear();
    m_PendingDeleteAll = true;
    Flush();
}

}  // namespace sk
