// Writes the level checks the page ships with its levels: this build checks every level of the
// game's build list, as a start does, and writes what it found valid to the file named, so that
// a first visit need not check them again (the page runs the same sources, hence the same build
// id). Run under node when the site is built.
// Usage: sinkhole_level_checks OUT_FILE LEVELS_DIR. Exits 1 naming the file and the fault when a
// level is broken, or when the file cannot be written.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "app/ContentHash.h"
#include "content/BuildList.h"
#include "content/LevelCheckCache.h"
#include "content/LevelFileError.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: sinkhole_level_checks OUT_FILE LEVELS_DIR\n";
        return 2;
    }
    const std::filesystem::path out = argv[1], levels = argv[2];
    // Only this build's checks: nothing another build left at the path.
    std::error_code ec;
    std::filesystem::remove(out, ec);
    try {
        LevelCheckCache cache(out, app::BuildId());
        LoadBuildList(levels, &cache);
    } catch (const LevelFileError& e) {
        std::cerr << "sinkhole_level_checks: " << e.what() << "\n";
        return 1;
    }
    if (!std::filesystem::is_regular_file(out, ec)) {
        std::cerr << "sinkhole_level_checks: " << out.string() << " was not written\n";
        return 1;
    }
    return 0;
}
