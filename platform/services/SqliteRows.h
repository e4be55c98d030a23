#pragma once
// The settings table's rows as the store keeps them: the table's definition, the check of a row
// (a CRC-32 of the store's id, its key, its type and its value as stored), the summary row, the
// store's id in the file's header, and reading every row with its check verified.
// Offers: what SqliteSettingsStore and SqliteSalvage share. Depends on SQLite.
// Cannot: tell a row written with a valid check by another program from the game's own.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/SettingsStore.h"

namespace sk::storerows {

inline constexpr int kTypeInt = 0;
inline constexpr int kTypeFloat = 1;
// The summary row: how many rows carry a check and the XOR of their checks, under a key no game
// key can be (it starts with a control character). A page emptied by damage takes its rows and
// maybe this one with it; either way the summary no longer fits, and the loss is said.
inline constexpr int kTypeSummary = 2;
inline const std::string kSummaryKey = "\x1fstore";

// The table as the game makes it, and as stores from before the checks have it. The schema
// check compares these texts exactly: a CHECK, a default or another column is a foreign table.
inline constexpr const char* kTableOld =
    "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL)";
inline constexpr const char* kTable =
    "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL, crc "
    "INTEGER)";

// A store is a few KB; a file far beyond it is not one of the game's.
inline constexpr std::size_t kMaxStoreBytes = 16u << 20;
inline constexpr std::size_t kMaxJournalBytes = 64u << 20;

// What one scan of the settings table found.
struct Rows {
    std::map<std::string, SettingValue> values;
    std::vector<std::string> unreadable;  // keys whose value is not a usable number
    std::vector<std::string> damaged;     // keys whose value fails its check
    bool complete = true;                 // false when the scan stopped on an error
    std::string error;
    std::map<std::string, uint32_t> checks;  // the stored check of every row that has one
    bool summaryFits = true;                 // with checks: the summary row is there and fits
};

std::string Errmsg(sqlite3* db);

// The check of one row: the store's id, the key, and the type and value as stored (the storage
// class and its eight bytes), so that a row of another store, a renamed key or a changed byte of
// the value all fail it.
uint32_t RowCheck(unsigned storeId, const std::string& key, sqlite3_int64 type, int storage,
                  sqlite3_int64 bits);

sqlite3_int64 DoubleBits(double v);

// The value of a column as (storage class, its eight bytes), as RowCheck takes it.
std::pair<int, sqlite3_int64> StoredBits(sqlite3_stmt* row, int column);

std::pair<int, sqlite3_int64> BitsOf(const SettingValue& value);

// The value of one row as the game's type, or none when it is not a number the entry can hold.
std::optional<SettingValue> RowValue(sqlite3_stmt* row, int typeColumn, int valueColumn);

std::string ColumnText(sqlite3_stmt* row, int column);

uint32_t SummaryOf(const std::map<std::string, uint32_t>& checks);

// Reads the table; with `checked`, every row's check is verified against `storeId`.
Rows ReadRows(sqlite3* db, bool checked, unsigned storeId);

// Failures that say the file itself is not a sound settings database (as opposed to busy,
// locked, read-only, missing permissions or a full disk).
bool IsContentError(int code);

bool IsFull(sqlite3* db);

// A path as an SQLite URI, for opening with query parameters.
std::string FileUri(const std::filesystem::path& path, const char* query);

std::string Join(const std::vector<std::string>& keys);

// A key as a message may show it: bytes that are not printable ASCII as \xNN.
std::string Printable(const std::string& key);

// The page size in a database file's header (0 when there is none).
unsigned PageSizeOf(const std::string& bytes);

// The store's id as the file on disk keeps it (user_version and application_id), not as a
// write-ahead log beside it may show it.
std::vector<unsigned> HeaderIds(const std::string& bytes);

unsigned NewStoreId();

// Whether `key` is of the grammar the game writes its keys in (SqliteSettingsStore::IsGameKey).
bool IsGameKey(const std::string& key);

}  // namespace sk::storerows
