#include "platform/services/SqliteSalvage.h"

#include <sqlite3recover.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/core/SafeFile.h"

namespace sk::storerows {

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

namespace {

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
        if (!IsGameKey(key)) continue;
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

}  // namespace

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
    bool misreadNames = false;  // a row failed its check: its name may be damaged as well
    for (const Candidate& c : found) {
        if (c.key == kSummaryKey) continue;
        const bool usable = IsGameKey(c.key) && c.value && (c.passes || (!anyChecked && !c.checked));
        if (!usable) {
            // A damaged key is not a name the game knows: it is shown as it reads, never stored.
            lost.insert(IsGameKey(c.key) ? c.key : Printable(c.key));
            misreadNames = misreadNames || (c.checked && !c.passes);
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
    std::set<std::string> rowKeys;
    for (const Candidate& c : found) rowKeys.insert(c.key);
    bool accounted = indexWhole;
    for (const std::string& key : indexKeys) {
        if (rows.values.count(key) || key == kSummaryKey) continue;
        if (!IsGameKey(key)) {
            accounted = false;  // a damaged name in the index: its row may be any of them
            continue;
        }
        lost.insert(key);
        // A name only the index holds has no check to vouch for it: it may be a damaged one.
        misreadNames = misreadNames || !rowKeys.count(key);
    }
    rows.unreadable.assign(lost.begin(), lost.end());
    // Without a whole index to count by, the rows on damaged pages cannot be named.
    if (!accounted && rows.complete) {
        rows.complete = false;
        rows.error = "the key index could not be read to count them";
    }
    // The check covers the key with the value: a row that fails it may carry another key's name,
    // so the names of what was lost are as read, and the list may miss the real one.
    if (misreadNames && rows.complete) {
        rows.complete = false;
        rows.error = "a damaged row's name may be misread";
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

}  // namespace sk::storerows
