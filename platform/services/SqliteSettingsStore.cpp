#include "platform/services/SqliteSettingsStore.h"

#include <sqlite3.h>
#include <sqlite3recover.h>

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
#include "platform/services/UtcTime.h"

namespace sk {
namespace {
constexpr int kTypeInt = 0;
constexpr int kTypeFloat = 1;
// The summary row: how many rows carry a check and the XOR of their checks, under a key no game
// key can be (it starts with a control character). A page emptied by damage takes its rows and
// maybe this one with it; either way the summary no longer fits, and the loss is said.
constexpr int kTypeSummary = 2;
const std::string kSummaryKey = "\x1fstore";

// The table as the game makes it, and as stores from before the checks have it. The schema
// check compares these texts exactly: a CHECK, a default or another column is a foreign table.
constexpr const char* kTableOld =
    "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL)";
constexpr const char* kTable =
    "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL, crc "
    "INTEGER)";

// A store is a few KB; a file far beyond it is not one of the game's.
constexpr std::size_t kMaxStoreBytes = 16u << 20;
constexpr std::size_t kMaxJournalBytes = 64u << 20;

std::string Errmsg(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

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

unsigned HeaderWord(const std::string& bytes, size_t at) {
    if (bytes.size() < at + 4) return 0;
    unsigned v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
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

// The file alone, without its write-ahead log, as an in-memory database (never written back).
sqlite3* OpenMainFileAlone(const std::filesystem::path& path, std::string& bytes, std::string& error) {
    if (!ReadBoundedFile(path, bytes, error, kMaxStoreBytes)) return nullptr;
    std::string image = bytes;
    if (image.size() >= 100) {
        // A header whose magic text or page size is damaged, over pages that are intact: the
        // page size is the one at which the second page starts as a b-tree page.
        image.replace(0, 16, std::string("SQLite format 3\0", 16));
        const unsigned field =
            (static_cast<unsigned char>(image[16]) << 8) | static_cast<unsigned char>(image[17]);
        const unsigned pageSize = field == 1 ? 65536 : field;
        if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || image.size() % pageSize != 0) {
            for (unsigned size = 512; size <= 65536; size *= 2) {
                const unsigned char kind = image.size() > size ? static_cast<unsigned char>(image[size]) : 0;
                if (image.size() % size == 0 &&
                    (kind == 0x02 || kind == 0x05 || kind == 0x0a || kind == 0x0d)) {
                    image[16] = static_cast<char>(size == 65536 ? 0 : size >> 8);
                    image[17] = static_cast<char>(size == 65536 ? 1 : size & 0xff);
                    break;
                }
            }
        }
        // A WAL file's header says so; in memory it is read as a plain one.
        image[18] = image[19] = 1;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = Errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    const auto size = static_cast<sqlite3_int64>(image.size());
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size ? size : 1)));
    if (!copy) {
        sqlite3_close(db);
        error = "out of memory";
        return nullptr;
    }
    std::memcpy(copy, image.data(), image.size());
    if (sqlite3_deserialize(db, "main", copy, size, size,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK) {
        error = Errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// One row salvaged from the recovered copy: whether its key and check let the game use it.
struct Candidate {
    std::string key;
    std::optional<SettingValue> value;
    bool checked = false;  // the row carries a check
    bool passes = false;   // ... and it holds
};

void CollectRows(sqlite3* out, const char* sql, std::vector<Candidate>& found,
                 const std::vector<unsigned>& ids) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(out, sql, -1, &s, nullptr) != SQLITE_OK) return;
    while (sqlite3_step(s) == SQLITE_ROW) {
        Candidate c;
        if (sqlite3_column_type(s, 0) != SQLITE_TEXT) continue;
        c.key = ColumnText(s, 0);
        c.value = RowValue(s, 1, 2);
        c.checked = sqlite3_column_type(s, 3) == SQLITE_INTEGER;
        if (c.checked) {
            auto [storage, bits] = StoredBits(s, 2);
            for (unsigned id : ids)
                if (static_cast<uint32_t>(sqlite3_column_int64(s, 3)) ==
                    RowCheck(id, c.key, sqlite3_column_int64(s, 1), storage, bits))
                    c.passes = true;
        }
        found.push_back(std::move(c));
    }
    sqlite3_finalize(s);
}

// SQLite's varint at `at`, or false past `end`.
bool Varint(const std::string& b, size_t& at, size_t end, uint64_t& out) {
    out = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= end) return false;
        const unsigned char c = static_cast<unsigned char>(b[at++]);
        if (i == 8) {
            out = (out << 8) | c;
            return true;
        }
        out = (out << 7) | (c & 0x7f);
        if (!(c & 0x80)) return true;
    }
    return true;
}

// A stored integer or real of a serial type, big-endian; false for another type.
bool SerialNumber(const std::string& b, size_t at, uint64_t type, int& storage, sqlite3_int64& bits,
                  size_t& size) {
    static const size_t sizes[] = {0, 1, 2, 3, 4, 6, 8, 8};
    if (type == 8 || type == 9) {
        storage = SQLITE_INTEGER;
        bits = type == 9;
        size = 0;
        return true;
    }
    if (type < 1 || type > 7) return false;
    size = sizes[type];
    if (at + size > b.size()) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    if (type == 7) {
        storage = SQLITE_FLOAT;
        bits = static_cast<sqlite3_int64>(v);
        return true;
    }
    const unsigned shift = static_cast<unsigned>(64 - 8 * size);
    storage = SQLITE_INTEGER;
    bits = static_cast<sqlite3_int64>(v << shift) >> shift;  // sign-extended
    return true;
}

// Every row of the game's shape (key, type, value, check) found anywhere in the file's bytes whose
// check holds: the record is looked for at every offset, so a row is found whatever happened to
// the page header, the cell pointers or its neighbours. With secure_delete on, a deleted row's
// bytes are zeroed, so no earlier value of a key is found this way.
void ScanForCheckedRows(const std::string& b, const std::vector<unsigned>& ids,
                        std::vector<Candidate>& found) {
    if (ids.empty()) return;
    for (size_t start = 100; start + 6 < b.size(); ++start) {
        size_t at = start;
        uint64_t header, keyType, typeType, valueType, crcType;
        if (!Varint(b, at, b.size(), header) || header < 5 || header > 12) continue;
        const size_t bodyAt = start + header;
        if (!Varint(b, at, bodyAt, keyType) || keyType < 13 || !(keyType & 1) ||
            !Varint(b, at, bodyAt, typeType) || !Varint(b, at, bodyAt, valueType) ||
            !Varint(b, at, bodyAt, crcType) || at != bodyAt)
            continue;
        const size_t keySize = static_cast<size_t>((keyType - 13) / 2);
        if (keySize == 0 || keySize > 64 || bodyAt + keySize > b.size()) continue;
        const std::string key = b.substr(bodyAt, keySize);
        if (!SqliteSettingsStore::IsGameKey(key)) continue;
        size_t pos = bodyAt + keySize, size = 0;
        int typeStorage, valueStorage, crcStorage;
        sqlite3_int64 type, bits, crc;
        if (!SerialNumber(b, pos, typeType, typeStorage, type, size) || typeStorage != SQLITE_INTEGER)
            continue;
        pos += size;
        if (!SerialNumber(b, pos, valueType, valueStorage, bits, size)) continue;
        pos += size;
        if (!SerialNumber(b, pos, crcType, crcStorage, crc, size) || crcStorage != SQLITE_INTEGER) continue;
        bool passes = false;
        for (unsigned id : ids)
            passes = passes || static_cast<uint32_t>(crc) == RowCheck(id, key, type, valueStorage, bits);
        if (!passes) continue;
        Candidate c;
        c.key = key;
        c.checked = c.passes = true;
        if (type == kTypeInt && valueStorage == SQLITE_INTEGER && bits >= INT_MIN && bits <= INT_MAX)
            c.value = static_cast<int>(bits);
        else if (type == kTypeFloat && valueStorage == SQLITE_FLOAT) {
            double d;
            std::memcpy(&d, &bits, sizeof d);
            if (std::isfinite(static_cast<float>(d))) c.value = static_cast<float>(d);
        }
        if (c.value) found.push_back(std::move(c));
    }
}

// Reads what can still be read from a broken file with SQLite's recovery, which walks every page
// and takes each intact cell, whatever else is damaged (the header, the schema, an index, a
// neighbour). With `alone`, the file is read without the write-ahead log beside it.
Rows Salvage(const std::filesystem::path& path, bool alone) {
    Rows rows;
    std::string bytes, error;
    sqlite3* in = nullptr;
    ReadBoundedFile(path, bytes, error, kMaxStoreBytes);
    // SQLite cannot open a file whose header is damaged: such a file is read from a mended copy.
    if (bytes.size() >= 100 && (bytes.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0 || [&] {
            const unsigned f =
                (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
            const unsigned size = f == 1 ? 65536 : f;
            return size < 512 || (size & (size - 1)) != 0;
        }()))
        alone = true;
    if (alone) {
        in = OpenMainFileAlone(path, bytes, error);
    } else {
        if (sqlite3_open_v2(FileUri(path, "?mode=ro").c_str(), &in, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                            nullptr) != SQLITE_OK) {
            error = Errmsg(in);
            sqlite3_close(in);
            in = nullptr;
        }
    }
    if (!in) {
        rows.complete = false;
        rows.error = error;
        return rows;
    }
    sqlite3_db_config(in, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // The keys as the key index names them, where it can be read: a row the recovery does not
    // find is then named among the lost.
    std::set<std::string> indexKeys;
    bool indexWhole = false;
    {
        sqlite3_stmt* index = nullptr;
        if (sqlite3_prepare_v2(
                in, "SELECT key FROM settings INDEXED BY sqlite_autoindex_settings_1 ORDER BY key;", -1,
                &index, nullptr) == SQLITE_OK) {
            int step;
            while ((step = sqlite3_step(index)) == SQLITE_ROW) indexKeys.insert(ColumnText(index, 0));
            indexWhole = step == SQLITE_DONE;
        }
        sqlite3_finalize(index);
    }
    static int serial = 0;
    const std::string uri = "file:/sk-salvage-" + std::to_string(++serial) + "?vfs=memdb";
    sqlite3* out = nullptr;
    sqlite3_open_v2(uri.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    sqlite3_recover* recover = sqlite3_recover_init(in, "main", uri.c_str());
    sqlite3_recover_config(recover, SQLITE_RECOVER_LOST_AND_FOUND, const_cast<char*>("lost_and_found"));
    sqlite3_recover_run(recover);
    const int rc = sqlite3_recover_finish(recover);
    sqlite3_close(in);
    if (rc != SQLITE_OK) {
        rows.complete = false;
        rows.error = "recovery: " + std::string(sqlite3_errstr(rc));
    }
    std::vector<Candidate> found;
    const std::vector<unsigned> ids = HeaderIds(bytes);
    // The table where the schema could be read; cells of pages no schema names come as rows of
    // the lost-and-found table, their fields as c0, c1 ...
    bool checks = false;
    sqlite3_stmt* cols = nullptr;
    if (sqlite3_prepare_v2(out, "SELECT count(*) FROM pragma_table_info('settings') WHERE name = 'crc';", -1,
                           &cols, nullptr) == SQLITE_OK &&
        sqlite3_step(cols) == SQLITE_ROW)
        checks = sqlite3_column_int(cols, 0) > 0;
    sqlite3_finalize(cols);
    CollectRows(out,
                checks ? "SELECT key, type, value, crc FROM settings;"
                       : "SELECT key, type, value, NULL FROM settings;",
                found, ids);
    bool lostHasC3 = false;
    if (sqlite3_prepare_v2(out, "SELECT count(*) FROM pragma_table_info('lost_and_found') WHERE name = 'c3';",
                           -1, &cols, nullptr) == SQLITE_OK &&
        sqlite3_step(cols) == SQLITE_ROW)
        lostHasC3 = sqlite3_column_int(cols, 0) > 0;
    sqlite3_finalize(cols);
    CollectRows(out,
                lostHasC3 ? "SELECT c0, c1, c2, CASE WHEN nfield = 4 THEN c3 END FROM lost_and_found WHERE "
                            "nfield IN (3, 4);"
                          : "SELECT c0, c1, c2, NULL FROM lost_and_found WHERE nfield = 3;",
                found, ids);
    sqlite3_close(out);
    // What the recovery could not reach (a cell behind a damaged pointer, a page it gave up on)
    // is looked for byte by byte; its check tells a real row from chance.
    ScanForCheckedRows(bytes, ids, found);
    // The file's own log may hold newer rows than its pages: they are looked for too, and a key
    // found with two values is used with neither.
    std::string log, logError;
    if (!alone && ReadBoundedFile(path.string() + "-wal", log, logError, kMaxJournalBytes))
        ScanForCheckedRows(log, ids, found);

    // A store with checks has them on every row; one without its check there is not trusted.
    bool anyChecked = false;
    for (const Candidate& c : found) anyChecked = anyChecked || (c.checked && c.key != kSummaryKey);
    std::map<std::string, std::optional<SettingValue>> kept;
    std::set<std::string> lost;
    for (const Candidate& c : found) {
        if (c.key == kSummaryKey) continue;
        const bool usable =
            SqliteSettingsStore::IsGameKey(c.key) && c.value && (c.passes || (!anyChecked && !c.checked));
        if (!usable) {
            // A damaged key is not a name the game knows: it is shown as it reads, never stored.
            lost.insert(SqliteSettingsStore::IsGameKey(c.key) ? c.key : Printable(c.key));
            continue;
        }
        auto it = kept.find(c.key);
        if (it == kept.end())
            kept[c.key] = c.value;
        else if (it->second != c.value)
            it->second.reset();  // two intact rows disagree: neither is used
    }
    for (auto& [key, value] : kept) {
        if (value) {
            rows.values[key] = *value;
            lost.erase(key);
        } else {
            lost.insert(key);
        }
    }
    bool accounted = indexWhole;
    for (const std::string& key : indexKeys) {
        if (rows.values.count(key) || key == kSummaryKey) continue;
        if (SqliteSettingsStore::IsGameKey(key))
            lost.insert(key);
        else
            accounted = false;  // a damaged name in the index: its row may be any of them
    }
    rows.unreadable.assign(lost.begin(), lost.end());
    // Without a whole index to count by, the rows on damaged pages cannot be named.
    if (!accounted && rows.complete) {
        rows.complete = false;
        rows.error = "the key index could not be read to count them";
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
        lost +=
            (lost.empty() ? "" : ", ") + std::string("whatever the damaged pages held (") + saved.error + ")";
    return out + (lost.empty() ? "; nothing lost" : "; lost " + lost);
}
}  // namespace

bool SqliteSettingsStore::IsGameKey(const std::string& key) {
    if (key.empty() || key.size() > 64 || std::isdigit(static_cast<unsigned char>(key[0]))) return false;
    for (unsigned char c : key)
        if (!(std::isalnum(c) || c == '_') || c >= 0x80) return false;
    return true;
}

SqliteSettingsStore::SqliteSettingsStore(std::filesystem::path path, int busyTimeoutMs)
    : m_Path(std::move(path)), m_BusyTimeoutMs(busyTimeoutMs) {
    std::string error;
    Failure failure = Open(error);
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
    m_Cache.clear();
    m_Unreadable.clear();
    m_Damaged.clear();
    m_ForeignJournal = false;
    m_RetryOpen = false;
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
    std::string fileBytes, readError;
    const bool hadBytes = ReadBoundedFile(m_Path, fileBytes, readError, kMaxStoreBytes) && !fileBytes.empty();
    std::string walBytes;
    const bool walThere = ReadBoundedFile(m_Path.string() + "-wal", walBytes, readError, kMaxJournalBytes) &&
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
    auto fail = [&](Failure f) {
        if (f != Failure::Content) m_RetryOpen = IsFull(m_Db);
        Close();
        m_Cache.clear();
        m_Unreadable.clear();
        m_Damaged.clear();
        return f;
    };
    auto failOnCode = [&]() {
        return fail(IsContentError(sqlite3_extended_errcode(m_Db)) ? Failure::Content : Failure::Unreachable);
    };
    if (sqlite3_db_readonly(m_Db, "main") == 1) {
        error = "the file is read-only";
        return fail(Failure::Unreachable);
    }
    // A new store, or one whose making was cut off before its table: small pages, its id in the
    // header twice and the table, in one transaction written to the file itself before the log is
    // switched on, so that the file alone is a whole store.
    sqlite3_stmt* count = nullptr;
    int objects = -1;
    if (sqlite3_prepare_v2(m_Db, "SELECT count(*) FROM sqlite_master;", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        objects = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    if (objects < 0) {
        error = sqlite3_errmsg(m_Db);
        return failOnCode();
    }
    // No table in a file of more than its first page: the schema is what was damaged, not a store
    // cut off while being made (that is made in one transaction: all of it or nothing).
    if (objects == 0 && PageSizeOf(fileBytes) > 0 && fileBytes.size() > PageSizeOf(fileBytes)) {
        error =
            "its schema lists no table, though the file holds " + std::to_string(fileBytes.size()) + " bytes";
        return fail(Failure::Content);
    }
    bool existed = hadBytes;
    if (objects == 0) {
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
            return failOnCode();
        }
        existed = false;
    }
    // The log is checkpointed every few pages and cut back after it, so the store with its log
    // fits a disk of a few dozen KB. A file that is not a database shows it at the first read.
    if (!Exec("PRAGMA journal_mode=WAL;", error) || !Exec("PRAGMA synchronous=NORMAL;", error) ||
        !Exec("PRAGMA secure_delete=ON;", error) || !Exec("PRAGMA journal_size_limit=8192;", error) ||
        !Exec("PRAGMA wal_autocheckpoint=8;", error))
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

    // The schema must be the game's own, word for word: the table and its key index, nothing
    // else (no trigger, no view, no CHECK acting on writes behind the game's back).
    sqlite3_stmt* shape = nullptr;
    if (sqlite3_prepare_v2(m_Db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name;", -1, &shape,
                           nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(m_Db);
        return failOnCode();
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
        return failOnCode();
    }
    if (!table || !foreign.empty()) {
        error =
            "foreign schema: " + (foreign.empty() ? std::string("no settings table of the game's") : foreign);
        return fail(Failure::Content);
    }

    // The id as the file keeps it; a write-ahead log showing another one is another database's.
    sqlite3_stmt* idRow = nullptr;
    unsigned seenId = 0;
    if (sqlite3_prepare_v2(m_Db, "PRAGMA user_version;", -1, &idRow, nullptr) == SQLITE_OK &&
        sqlite3_step(idRow) == SQLITE_ROW)
        seenId = static_cast<unsigned>(sqlite3_column_int64(idRow, 0));
    sqlite3_finalize(idRow);
    if (existed) {
        const std::vector<unsigned> ids = HeaderIds(fileBytes);
        if (ids.size() > 1) {
            error = "its header is damaged (the store's two ids differ)";
            return fail(Failure::Content);
        }
        if (walThere && ids != std::vector<unsigned>(seenId ? 1 : 0, seenId)) {
            error = "the write-ahead log beside it (" + m_Path.filename().string() +
                    "-wal) belongs to another database";
            m_ForeignJournal = true;
            return fail(Failure::Content);
        }
    }
    m_StoreId = seenId;

    Rows rows = ReadRows(m_Db, m_HasChecks, m_StoreId);
    if (!rows.complete) {
        error = rows.error;
        return failOnCode();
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
                return fail(Failure::Content);
            }
        }
    }
    if (m_HasChecks && !rows.summaryFits) {
        error = "rows are missing from its table (its summary of " + m_Path.filename().string() +
                "'s rows no longer fits them)";
        return fail(Failure::Content);
    }
    m_Cache = std::move(rows.values);
    m_Unreadable.insert(rows.unreadable.begin(), rows.unreadable.end());
    m_Unreadable.insert(rows.damaged.begin(), rows.damaged.end());
    m_Damaged.insert(rows.damaged.begin(), rows.damaged.end());
    m_FileChecks = std::move(rows.checks);

    if (!PrepareUpsert() || sqlite3_prepare_v2(m_Db, "DELETE FROM settings WHERE key = ?1;", -1, &m_Delete,
                                               nullptr) != SQLITE_OK) {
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
        std::string ignored;
        if (!sqlite3_get_autocommit(m_Db)) Exec("ROLLBACK;", ignored);
        if (IsFull(m_Db)) return Failure::Full;
        return failOnCode();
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
