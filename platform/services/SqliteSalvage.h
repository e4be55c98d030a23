#pragma once
// Salvage of a damaged settings file: SQLite's own recovery (sqlite3_recover) walks every page and
// takes each intact cell, whatever else is damaged (the header, the schema, an index, a
// neighbour); what it cannot reach is looked for byte by byte as rows of the game's shape, and a
// row is kept only when its key is one the game writes and its check holds.
// Offers: Salvage, DescribeSalvage, OpenMainFileAlone. Depends on SQLite with its recovery
// extension (cmake/Sqlite.cmake), SqliteRows, SafeFile.
// Cannot: bring back a row whose bytes are gone, or tell which of two intact rows of one key is
// the newer (neither is used).
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "platform/services/SqliteRows.h"

namespace sk::storerows {

// The file alone, without its write-ahead log, as an in-memory database (never written back);
// a damaged magic text or page size in its header is mended in the copy. `bytes`: the file.
sqlite3* OpenMainFileAlone(const std::filesystem::path& path, std::string& bytes, std::string& error);

// Reads what can still be read from a broken file with SQLite's recovery, which walks every page
// and takes each intact cell, whatever else is damaged (the header, the schema, an index, a
// neighbour). With `alone`, the file is read without the write-ahead log beside it.
Rows Salvage(const std::filesystem::path& path, bool alone);

// "kept "a", "b"; lost "c", every entry that could not be read (reason)".
std::string DescribeSalvage(const Rows& saved);

}  // namespace sk::storerows
