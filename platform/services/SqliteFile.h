#pragma once
#include <filesystem>
#include <memory>
#include <string>

namespace sk {

// Direct access to an SQLite file, for maintenance tools and tests: making a file of a given
// shape, or standing in for another process that holds the player's file. The game itself goes
// through SqliteSettingsStore.

// Opens (creating if needed) the file at `path`, runs `sql` and closes it again. On failure
// returns false and, if `error` is given, says what failed and where.
bool ExecSqlOnFile(const std::filesystem::path& path, const std::string& sql, std::string* error = nullptr);

// Holds an exclusive lock on a database file from a second connection for as long as it lives,
// as another process would: no other connection can read or write the file meanwhile.
class SqliteExclusiveLock {
public:
    explicit SqliteExclusiveLock(const std::filesystem::path& path);
    ~SqliteExclusiveLock();
    SqliteExclusiveLock(const SqliteExclusiveLock&) = delete;
    SqliteExclusiveLock& operator=(const SqliteExclusiveLock&) = delete;

    // True when the lock was taken; otherwise Error() says why.
    bool Held() const { return m_Held; }
    const std::string& Error() const { return m_Error; }

private:
    struct Connection;
    std::unique_ptr<Connection> m_Connection;
    bool m_Held = false;
    std::string m_Error;
};

}  // namespace sk
