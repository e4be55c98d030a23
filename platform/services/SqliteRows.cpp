#include "platform/services/SqliteRows.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <random>
#include <system_error>

namespace sk::storerows {
namespace {

uint32_t Crc32(const unsigned char* data, size_t size, uint32_t crc = 0) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

unsigned HeaderWord(const std::string& bytes, size_t at) {
    if (bytes.size() < at + 4) return 0;
    unsigned v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

}  // namespace

std::string Errmsg(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

// The check of one row: the store's id, the key, and the type and value as stored (the storage
// class and its eight bytes), so that a row of another store, a renamed key or a changed byte of
// the value all fail it.
uint32_t RowCheck(unsigned storeId, const std::string& key, sqlite3_int64 type, int storage,
                  sqlite3_int64 bits) {
    unsigned char head[4];
    for (int i = 0; i < 4; ++i) head[i] = static_cast<unsigned char>(storeId >> (8 * i));
    uint32_t crc = Crc32(head, 4);
    crc = Crc32(reinterpret_cast<const unsigned char*>(key.data()), key.size(), crc);
    unsigned char tail[18] = {0};
    for (int i = 0; i < 8; ++i)
        tail[1 + i] = static_cast<unsigned char>(static_cast<uint64_t>(type) >> (8 * i));
    tail[9] = static_cast<unsigned char>(storage);
    for (int i = 0; i < 8; ++i)
        tail[10 + i] = static_cast<unsigned char>(static_cast<uint64_t>(bits) >> (8 * i));
    return Crc32(tail, sizeof tail, crc);
}

sqlite3_int64 DoubleBits(double v) {
    sqlite3_int64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The value of a column as (storage class, its eight bytes), as RowCheck takes it.
std::pair<int, sqlite3_int64> StoredBits(sqlite3_stmt* row, int column) {
    const int storage = sqlite3_column_type(row, column);
    if (storage == SQLITE_INTEGER) return {storage, sqlite3_column_int64(row, column)};
    if (storage == SQLITE_FLOAT) return {storage, DoubleBits(sqlite3_column_double(row, column))};
    return {storage, 0};
}

std::pair<int, sqlite3_int64> BitsOf(const SettingValue& value) {
    if (const int* i = std::get_if<int>(&value)) return {SQLITE_INTEGER, *i};
    return {SQLITE_FLOAT, DoubleBits(static_cast<double>(std::get<float>(value)))};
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

uint32_t SummaryOf(const std::map<std::string, uint32_t>& checks) {
    uint32_t x = 0;
    for (const auto& entry : checks) x ^= entry.second;
    return x;
}

// Reads the table; with `checked`, every row's check is verified against `storeId`.
Rows ReadRows(sqlite3* db, bool checked, unsigned storeId) {
    Rows rows;
    sqlite3_stmt* all = nullptr;
    const char* sql =
        checked ? "SELECT key, type, value, crc FROM settings;" : "SELECT key, type, value FROM settings;";
    if (sqlite3_prepare_v2(db, sql, -1, &all, nullptr) != SQLITE_OK) {
        rows.complete = false;
        rows.error = Errmsg(db);
        return rows;
    }
    int rc;
    std::optional<std::pair<sqlite3_int64, sqlite3_int64>> summary;  // (count, xor) as stored
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
        std::string key = ColumnText(all, 0);
        if (checked && key == kSummaryKey) {
            auto [storage, bits] = StoredBits(all, 2);
            if (sqlite3_column_type(all, 3) == SQLITE_INTEGER && storage == SQLITE_INTEGER &&
                sqlite3_column_int64(all, 1) == kTypeSummary &&
                static_cast<uint32_t>(sqlite3_column_int64(all, 3)) ==
                    RowCheck(storeId, key, kTypeSummary, storage, bits))
                summary = std::make_pair(bits >> 32, bits & 0xffffffff);
            continue;
        }
        if (checked) {
            if (sqlite3_column_type(all, 3) == SQLITE_INTEGER)
                rows.checks[key] = static_cast<uint32_t>(sqlite3_column_int64(all, 3));
            auto [storage, bits] = StoredBits(all, 2);
            const bool ok = sqlite3_column_type(all, 3) == SQLITE_INTEGER &&
                            static_cast<uint32_t>(sqlite3_column_int64(all, 3)) ==
                                RowCheck(storeId, key, sqlite3_column_int64(all, 1), storage, bits) &&
                            sqlite3_column_type(all, 1) == SQLITE_INTEGER;
            if (!ok && (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)) {
                rows.damaged.push_back(key);
                continue;
            }
        }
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
    if (checked)
        rows.summaryFits = summary && summary->first == static_cast<sqlite3_int64>(rows.checks.size()) &&
                           static_cast<uint32_t>(summary->second) == SummaryOf(rows.checks);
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

bool IsFull(sqlite3* db) {
    return db && ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_FULL ||
                  sqlite3_system_errno(db) == ENOSPC || sqlite3_system_errno(db) == EFBIG);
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

// A key as a message may show it: bytes that are not printable ASCII as \xNN.
std::string Printable(const std::string& key) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : key) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The page size in a database file's header (0 when there is none).
unsigned PageSizeOf(const std::string& bytes) {
    if (bytes.size() < 18) return 0;
    const unsigned v = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    return v == 1 ? 65536 : v;
}

// The store's id as the file on disk keeps it (user_version and application_id), not as a
// write-ahead log beside it may show it.
std::vector<unsigned> HeaderIds(const std::string& bytes) {
    std::vector<unsigned> ids;
    for (size_t at : {60u, 68u}) {
        const unsigned id = HeaderWord(bytes, at);
        if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}

unsigned NewStoreId() {
    std::random_device rd;
    unsigned id = 0;
    while (id == 0) id = rd() & 0x7fffffffu;
    return id;
}

bool IsGameKey(const std::string& key) {
    if (key.empty() || key.size() > 64 || std::isdigit(static_cast<unsigned char>(key[0]))) return false;
    for (unsigned char c : key)
        if (!(std::isalnum(c) || c == '_') || c >= 0x80) return false;
    return true;
}

}  // namespace sk::storerows
