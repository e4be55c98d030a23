/*
 * Runs SQL over a short-lived connection, or keeps one open inside an exclusive transaction. Error
 * text is copied out before the connection closes, because SQLite keeps it in the handle.
 */
#include "platform/services/SqliteFile.h"

#include <sqlite3.h>

namespace sk {

namespace {

std::string Describe(sqlite3* db, const std::filesystem::path& path, const char* what) {
    // The handle is null only when SQLite could not allocate it.
    return std::string(what) + " " + path.string() + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

}  // namespace

bool ExecSqlOnFile(const std::filesystem::path& path, const std::string& sql, std::string* error) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.string().c_str(), &db) == SQLITE_OK;
    if (!ok && error) *error = Describe(db, path, "cannot open");
    if (ok) {
        char* message = nullptr;
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok && error)
            *error = "cannot run SQL on " + path.string() + ": " + (message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
    }
    sqlite3_close(db);  // also right after a failed open: the handle is still allocated
    return ok;
}

struct SqliteExclusiveLock::Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
};

SqliteExclusiveLock::SqliteExclusiveLock(const std::filesystem::path& path) : m_Connection(new Connection) {
    sqlite3*& db = m_Connection->db;
    if (sqlite3_open(path.string().c_str(), &db) != SQLITE_OK) {
        m_Error = Describe(db, path, "cannot open");
        return;
    }
    char* message = nullptr;
    // BEGIN EXCLUSIVE takes the lock at once; the locking mode alone would wait for the first
    // access.
    if (sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, &message) !=
        SQLITE_OK) {
        m_Error = "cannot lock " + path.string() + ": " + (message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        return;
    }
    m_Held = true;
}

SqliteExclusiveLock::~SqliteExclusiveLock() {
    // Members are destroyed after this body, so the commit still has an open handle. Exclusive
    // mode keeps the file lock past the commit; closing the connection releases it.
    if (m_Held) sqlite3_exec(m_Connection->db, "COMMIT;", nullptr, nullptr, nullptr);
}

}  // namespace sk
