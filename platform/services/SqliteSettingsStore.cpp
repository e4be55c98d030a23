#include "platform/services/SqliteSettingsStore.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "platform/core/Log.h"

namespace sk {
namespace {
constexpr int kTypeInt = 0;
constexpr int kTypeFloat = 1;

std::string Timestamp() {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}
}  // namespace

SqliteSettingsStore::SqliteSettingsStore(std::filesystem::path path, int busyTimeoutMs)
    : m_Path(std::move(path)), m_BusyTimeoutMs(busyTimeoutMs) {
    std::string error;
    if (Open(error)) return;
    // A file whose content is broken is kept for inspection and a fresh one started. One that is
    // merely out of reach (locked by another copy of the game, no permission) is left alone.
    std::string moveError;
    bool exists = std::filesystem::is_regular_file(m_Path);
    if (exists && m_Corrupt && MoveAside(moveError)) {
        std::string reopenError;
        if (Open(reopenError)) {
            Log::Warn("settings: " + m_Path.string() + " could not be used (" + error + "); moved to " +
                      m_MovedAside.string() + ", starting on defaults");
            return;
        }
        error += "; fresh file: " + reopenError;
    } else if (exists && m_Corrupt) {
        error += "; " + moveError;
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

namespace {
// Failures that say the file itself is not a sound settings database (as opposed to busy,
// locked, read-only or missing permissions).
bool IsContentError(int code) {
    switch (code & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
        case SQLITE_MISMATCH:
        case SQLITE_ERROR:  // a table of another shape
        case SQLITE_SCHEMA:
            return true;
        default:
            return false;
    }
}
}  // namespace

bool SqliteSettingsStore::Open(std::string& error) {
    m_Cache.clear();
    m_Corrupt = false;
    std::error_code ec;
    if (m_Path.has_parent_path()) std::filesystem::create_directories(m_Path.parent_path(), ec);
    if (sqlite3_open_v2(m_Path.c_str(), &m_Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        error = m_Db ? sqlite3_errmsg(m_Db) : "out of memory";
        Close();
        return false;
    }
    sqlite3_busy_timeout(m_Db, m_BusyTimeoutMs);
    // A file that is not a database only shows it at the first read.
    bool ok = Exec("PRAGMA journal_mode=WAL;", error) && Exec("PRAGMA synchronous=NORMAL;", error) &&
              Exec(
                  "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, "
                  "type INTEGER NOT NULL, value NOT NULL);",
                  error);
    if (ok) {
        sqlite3_stmt* check = nullptr;
        ok = sqlite3_prepare_v2(m_Db, "PRAGMA quick_check;", -1, &check, nullptr) == SQLITE_OK &&
             sqlite3_step(check) == SQLITE_ROW;
        if (ok) {
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            if (!text || std::string(text) != "ok") {
                error = std::string("integrity check: ") + (text ? text : "no result");
                m_Corrupt = true;
                ok = false;
            }
        } else {
            error = sqlite3_errmsg(m_Db);
        }
        sqlite3_finalize(check);
    }
    if (ok) {
        sqlite3_stmt* all = nullptr;
        ok = sqlite3_prepare_v2(m_Db, "SELECT key, type, value FROM settings;", -1, &all, nullptr) ==
             SQLITE_OK;
        int rc = SQLITE_ROW;
        while (ok && (rc = sqlite3_step(all)) == SQLITE_ROW) {
            auto* k = reinterpret_cast<const char*>(sqlite3_column_text(all, 0));
            std::string key(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(all, 0)));
            int type = sqlite3_column_int(all, 1);
            if (type == kTypeInt)
                m_Cache[key] = static_cast<int>(sqlite3_column_int64(all, 2));
            else if (type == kTypeFloat)
                m_Cache[key] = static_cast<float>(sqlite3_column_double(all, 2));
            // Rows of an unknown type are left alone in the file and ignored.
        }
        if (ok && rc != SQLITE_DONE) ok = false;
        if (!ok) error = sqlite3_errmsg(m_Db);
        sqlite3_finalize(all);
    }
    if (ok) {
        ok =
            sqlite3_prepare_v2(m_Db,
                               "INSERT INTO settings (key, type, value) VALUES (?1, ?2, ?3) "
                               "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value;",
                               -1, &m_Upsert, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(m_Db, "DELETE FROM settings WHERE key = ?1;", -1, &m_Delete, nullptr) ==
                SQLITE_OK;
        if (!ok) error = sqlite3_errmsg(m_Db);
    }
    if (!ok) {
        m_Corrupt = m_Corrupt || IsContentError(sqlite3_extended_errcode(m_Db));
        m_Cache.clear();
        Close();
    }
    return ok;
}

bool SqliteSettingsStore::MoveAside(std::string& error) {
    std::string base = m_Path.string() + ".corrupt-" + Timestamp();
    std::filesystem::path target = base;
    for (int n = 1; std::filesystem::exists(target); ++n) target = base + "-" + std::to_string(n);
    std::error_code ec;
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

void SqliteSettingsStore::WriteFailed(const char* what) {
    // Keep running on the value in memory; say so once rather than every frame.
    if (m_WarnedWrite) return;
    m_WarnedWrite = true;
    Log::Warn(std::string("settings: ") + what + " failed on " + m_Path.string() + ": " +
              sqlite3_errmsg(m_Db));
}

std::optional<SettingValue> SqliteSettingsStore::Get(const std::string& key) const {
    auto it = m_Cache.find(key);
    if (it == m_Cache.end()) return std::nullopt;
    return it->second;
}

void SqliteSettingsStore::Set(const std::string& key, SettingValue value) {
    m_Cache[key] = value;
    if (!m_Db) return;
    sqlite3_reset(m_Upsert);
    sqlite3_bind_text(m_Upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (std::holds_alternative<int>(value)) {
        sqlite3_bind_int(m_Upsert, 2, kTypeInt);
        sqlite3_bind_int64(m_Upsert, 3, std::get<int>(value));
    } else {
        sqlite3_bind_int(m_Upsert, 2, kTypeFloat);
        sqlite3_bind_double(m_Upsert, 3, std::get<float>(value));
    }
    if (sqlite3_step(m_Upsert) != SQLITE_DONE) WriteFailed("write");
    sqlite3_reset(m_Upsert);
    sqlite3_clear_bindings(m_Upsert);
}

void SqliteSettingsStore::Delete(const std::string& key) {
    m_Cache.erase(key);
    if (!m_Db) return;
    sqlite3_reset(m_Delete);
    sqlite3_bind_text(m_Delete, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(m_Delete) != SQLITE_DONE) WriteFailed("delete");
    sqlite3_reset(m_Delete);
    sqlite3_clear_bindings(m_Delete);
}

void SqliteSettingsStore::DeleteAll() {
    m_Cache.clear();
    if (!m_Db) return;
    std::string error;
    if (!Exec("DELETE FROM settings;", error)) WriteFailed("delete all");
}

}  // namespace sk
