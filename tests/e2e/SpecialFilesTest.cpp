// A FIFO, a symbolic link and a device node at each path the game reads or writes: no hang, no
// write through the link or into the device, a message naming the path, and the planted thing
// left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/Game.h"
#include "app/ReplayRun.h"
#include "platform/core/Log.h"
#include "tests/e2e/AppRun.h"

namespace fs = std::filesystem;

namespace {

enum class Kind { Fifo, Link, Device };
const char* Name(Kind k) {
    return k == Kind::Fifo ? "a FIFO" : k == Kind::Link ? "a symbolic link" : "a device node";
}

std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PlantedPath {
    const char* what;
    // The path in the scratch folder `dir`, and the command line that meets it.
    std::function<fs::path(const fs::path& dir)> path;
    std::function<std::vector<std::string>(const fs::path& dir, const fs::path& path)> args;
    bool written;  // the game writes it (a link must not be written through); else only reads
    // The message comes in the dump or on standard error; the level-check cache says it in the
    // log before the run starts, which the dump does not cover.
    bool saidInOutput = true;
};

}  // namespace

TEST(SpecialFilesTest, NoHangNoWriteThroughAndAMessage) {
    const fs::path levels = fs::path(SK_SOURCE_DIR) / "content" / "levels";
    const std::vector<PlantedPath> paths = {
        {"the settings database", [](const fs::path& d) { return d / "data" / "settings.db"; },
         [](const fs::path& d, const fs::path&) {
             return std::vector<std::string>{"--headless", "--frames", "2", "--data-dir",
                                             (d / "data").string()};
         },
         true},
        {"its write-ahead log", [](const fs::path& d) { return d / "data" / "settings.db-wal"; },
         [](const fs::path& d, const fs::path&) {
             return std::vector<std::string>{"--headless", "--frames", "2", "--data-dir",
                                             (d / "data").string()};
         },
         true},
        {"the analytics file", [](const fs::path& d) { return d / "data" / "analytics.jsonl"; },
         [](const fs::path& d, const fs::path&) {
             return std::vector<std::string>{"--headless", "--frames", "2", "--data-dir",
                                             (d / "data").string()};
         },
         true},
        {"the lock file", [](const fs::path& d) { return d / "data" / app::kLockFileName; },
         [](const fs::path& d, const fs::path&) {
             return std::vector<std::string>{"--headless", "--frames", "2", "--data-dir",
                                             (d / "data").string()};
         },
         true},
        {"the level checks kept",
         [](const fs::path& d) { return d / "cache" / "sinkhole-siege" / "checked-levels"; },
         [](const fs::path&, const fs::path&) {
             return std::vector<std::string>{"--headless", "--frames", "2"};
         },
         true, false},
        {"a recording", [](const fs::path& d) { return d / "out.replay"; },
         [](const fs::path&, const fs::path& p) {
             return std::vector<std::string>{"--headless", "--frames", "2", "--record", p.string()};
         },
         true},
        {"a screenshot", [](const fs::path& d) { return d / "shot.png"; },
         [](const fs::path& d, const fs::path& p) {
             return std::vector<std::string>{"--screenshot", p.string(), "--frames", "2", "--data-dir",
                                             (d / "data").string()};
         },
         true},
        {"a script", [](const fs::path& d) { return d / "in.script"; },
         [](const fs::path&, const fs::path& p) {
             return std::vector<std::string>{"--headless", "--frames", "2", "--script", p.string()};
         },
         false},
        {"a level file", [](const fs::path& d) { return d / "level.json"; },
         [](const fs::path&, const fs::path& p) {
             return std::vector<std::string>{"--headless", "--frames", "2", "--level-file", p.string()};
         },
         false},
        {"a replay", [](const fs::path& d) { return d / "in.replay"; },
         [](const fs::path&, const fs::path& p) {
             return std::vector<std::string>{"--headless", "--replay", p.string()};
         },
         false},
        {"the level file a replay names", [](const fs::path& d) { return d / "named.json"; },
         [](const fs::path& d, const fs::path& p) {
             std::ofstream(d / "names.replay")
                 << app::kReplayFormat << "\nbuild x\nseed 1\nlevels file " << p.string()
                 << "\nlevel 0 abc named.json\nstart-scene 0 L\nframes 0\nend\n";
             return std::vector<std::string>{"--headless", "--replay", (d / "names.replay").string()};
         },
         false},
    };
    const char* cacheBefore = std::getenv("XDG_CACHE_HOME");
    const std::string savedCache = cacheBefore ? cacheBefore : "";
    for (const PlantedPath& planted : paths) {
        for (Kind kind : {Kind::Fifo, Kind::Link, Kind::Device}) {
            const fs::path dir = fs::temp_directory_path() / ("sk-special-" + std::to_string(::getpid()));
            fs::remove_all(dir);
            fs::create_directories(dir / "data");
            fs::create_directories(dir / "cache" / "sinkhole-siege");
            ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
            const fs::path p = planted.path(dir);
            fs::create_directories(p.parent_path());
            const fs::path victim = dir / "victim.txt";
            std::ofstream(victim) << "not the game's";
            if (kind == Kind::Fifo) {
                ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p;
            } else if (kind == Kind::Link) {
                fs::create_symlink(victim, p);
            } else if (::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                continue;  // not allowed to make device nodes here
            }
            const std::string label = std::string(planted.what) + " as " + Name(kind);
            // A hang would stop the whole test program here: the alarm turns it into a failure.
            ::alarm(60);
            sk::Log::ClearLines();
            AppRun r = RunApp(planted.args(dir, p));
            ::alarm(0);
            EXPECT_EQ(Contents(victim), "not the game's") << label << ": written through the link";
            struct stat st {};
            ASSERT_EQ(::lstat(p.c_str(), &st), 0) << label << ": removed or renamed";
            EXPECT_EQ(kind == Kind::Fifo   ? S_ISFIFO(st.st_mode)
                      : kind == Kind::Link ? S_ISLNK(st.st_mode)
                                           : S_ISCHR(st.st_mode),
                      true)
                << label << ": replaced";
            // A read through a link to a regular file is an ordinary read; everything else is said.
            if ((planted.written || kind != Kind::Link) && planted.saidInOutput) {
                // Out, err, and the log (a window or screenshot run says its errors there).
                std::string all = r.out + r.err;
                for (const std::string& line : sk::Log::Lines()) all += line + "\n";
                EXPECT_NE(all.find(p.filename().string()), std::string::npos)
                    << label << ": no message naming it\n"
                    << r.err << r.out.substr(0, 2000);
            }
            fs::remove_all(dir);
        }
    }
    if (cacheBefore)
        ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}
