// The corruption campaign: a store with known values, damaged in a table of ways, opened each
// time. Whatever the damage, every value the game then reads is the one it stored or it is absent
// and named in the warning as lost or damaged: never a wrong value used silently.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "platform/core/Log.h"
#include "platform/services/SqliteFile.h"
#include "platform/services/SqliteSettingsStore.h"

namespace fs = std::filesystem;
using namespace sk;

namespace {

struct Scratch {
    Scratch() {
        static int n = 0;
        path = fs::temp_directory_path() /
               ("sk-corrupt-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Scratch() { fs::remove_all(path); }
    fs::path path;
};

const std::map<std::string, SettingValue> kValues = {
    {"LevelNum", 7},           {"MoneyTotalIncome", 5000.5f},
    {"IsTutorialFinished", 1}, {"Price_TimeUpgrade", 150.f},
    {"Level_TimeUpgrade", 3},  {"Price_SizeUpgrade", 275.5f},
    {"Level_SizeUpgrade", 4},  {"UpgradeTutorialComplete", 1},
};

void WriteStore(const fs::path& p, const std::map<std::string, SettingValue>& values = kValues) {
    SqliteSettingsStore s(p);
    for (auto& [k, v] : values) s.Set(k, v);
}

std::vector<char> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void Put(const fs::path& p, const std::vector<char>& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(b.data(), static_cast<std::streamsize>(b.size()));
}
int PageSize(const std::vector<char>& b) {
    const int v = (static_cast<unsigned char>(b[16]) << 8) | static_cast<unsigned char>(b[17]);
    return v == 1 ? 65536 : v;
}
// Where `text` starts on page `page` (1-based), or -1.
long Find(const std::vector<char>& b, int page, const std::string& text) {
    const long size = PageSize(b);
    auto from = b.begin() + (page - 1) * size, to = from + size;
    auto at = std::search(from, to, text.begin(), text.end());
    return at == to ? -1 : static_cast<long>(at - b.begin());
}
void Damage(const fs::path& p, const std::function<void(std::vector<char>&)>& change) {
    auto b = Bytes(p);
    change(b);
    Put(p, b);
}

int Warnings() {
    int n = 0;
    for (auto& l : Log::Lines())
        if (l.rfind("warning: ", 0) == 0) ++n;
    return n;
}
std::string AllWarnings() {
    std::string out;
    for (auto& l : Log::Lines())
        if (l.rfind("warning: ", 0) == 0) out += l + "\n";
    return out;
}

struct Way {
    const char* what;
    std::function<void(const fs::path&)> damage;
    size_t atLeastKept;      // values of kValues that must come back
    bool wholeStore = true;  // the file held every value of kValues before the damage
};

// Every kind of damage the store is tried on, each a change to a whole store's file.
std::vector<Way> DamageWays() {
    return {
        {"header: page size bytes changed",
         [](const fs::path& p) { Damage(p, [](auto& b) { b[16] = 0x12, b[17] = 0x34; }); }, 8},
        {"header: the magic text", [](const fs::path& p) { Damage(p, [](auto& b) { b[3] ^= 0x20; }); }, 8},
        {"header: the page count", [](const fs::path& p) { Damage(p, [](auto& b) { b[31] ^= 0x7f; }); }, 8},
        {"header: one copy of the store id",
         [](const fs::path& p) { Damage(p, [](auto& b) { b[62] ^= 0x5a; }); }, 8},
        {"schema page: a byte of the table's text",
         [](const fs::path& p) { Damage(p, [](auto& b) { b[Find(b, 1, "PRIMARY")] = 'Q'; }); }, 0},
        {"table page: a byte of a stored value (money)",
         [](const fs::path& p) {
             Damage(p, [](auto& b) { b[Find(b, 2, "MoneyTotalIncome") + 16 + 2] ^= 0x40; });
         },
         7},
        {"table page: a key made invalid UTF-8",
         [](const fs::path& p) { Damage(p, [](auto& b) { b[Find(b, 2, "LevelNum") + 2] = '\xff'; }); }, 7},
        {"table page: a row header byte",
         [](const fs::path& p) {
             Damage(p, [](auto& b) { b[Find(b, 2, "Level_SizeUpgrade") - 2] ^= 0x0f; });
         },
         7},
        {"table page: a cell pointer",
         [](const fs::path& p) { Damage(p, [](auto& b) { b[PageSize(b) + 8 + 3] ^= 0x11; }); }, 7},
        {"index page: a key in the index",
         [](const fs::path& p) { Damage(p, [](auto& b) { b[Find(b, 3, "MoneyTotalIncome") + 3] ^= 0x01; }); },
         8},
        {"truncated after the table page (the index is gone)",
         [](const fs::path& p) { fs::resize_file(p, static_cast<uintmax_t>(2 * PageSize(Bytes(p)))); }, 8},
        {"truncated in the middle of the table page",
         [](const fs::path& p) { fs::resize_file(p, static_cast<uintmax_t>(PageSize(Bytes(p)) * 3 / 2)); },
         0},
        {"truncated after the first page",
         [](const fs::path& p) { fs::resize_file(p, static_cast<uintmax_t>(PageSize(Bytes(p)))); }, 0},
        {"a write-ahead log of another store beside it",
         [](const fs::path& p) {
             // Taken while the other game runs: its last changes are still in its log.
             Scratch other;
             SqliteSettingsStore running(other.path / "settings.db");
             running.Set("LevelNum", 1);
             running.Set("MoneyTotalIncome", 57.07f);
             ASSERT_GT(fs::file_size(other.path / "settings.db-wal"), 32u);
             fs::copy_file(other.path / "settings.db-wal", p.string() + "-wal",
                           fs::copy_options::overwrite_existing);
         },
         8},
        {"the table with a CHECK on its values",
         [](const fs::path& p) {
             fs::remove(p);
             std::string sql =
                 "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT "
                 "NULL "
                 "CHECK (value < 100));"
                 "INSERT INTO settings VALUES ('LevelNum', 0, 7), ('Level_TimeUpgrade', 0, 3);";
             ASSERT_TRUE(ExecSqlOnFile(p, sql));
         },
         2, false},
    };
}

}  // namespace

TEST(StoreCorruptionTest, NoDamageGivesAWrongValueAndEveryIntactValueIsKept) {
    const std::vector<Way> ways = DamageWays();
    std::printf("%-55s %5s %5s %5s\n", "damage", "kept", "lost", "wrong");
    int wrongTotal = 0;
    for (const Way& way : ways) {
        Scratch dir;
        const fs::path p = dir.path / "settings.db";
        WriteStore(p);
        way.damage(p);
        if (::testing::Test::HasFatalFailure()) return;
        Log::SetEcho(false);
        Log::ClearLines();
        size_t kept = 0, lost = 0, wrong = 0;
        {
            SqliteSettingsStore store(p);
            const std::string warnings = AllWarnings();
            if (std::string(way.what).find("write-ahead log") != std::string::npos) {
                EXPECT_NE(warnings.find("belongs to another database"), std::string::npos) << warnings;
            }
            for (auto& [key, value] : kValues) {
                auto got = store.Get(key);
                if (!got) {
                    ++lost;
                    // Absent from the file is fine only when the warning names it (or says so).
                    EXPECT_TRUE(warnings.find("\"" + key + "\"") != std::string::npos ||
                                warnings.find("lost") != std::string::npos ||
                                warnings.find("kept nothing") != std::string::npos)
                        << way.what << ": " << key << " is gone without a word: " << warnings;
                } else if (*got == value) {
                    ++kept;
                } else {
                    ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0u) << way.what;
            EXPECT_GE(kept, way.atLeastKept) << way.what << ": " << warnings;
            EXPECT_LE(Warnings(), 1) << way.what << ": " << warnings;
            if (kept < kValues.size() && way.wholeStore) {
                EXPECT_EQ(warnings.find("nothing lost"), std::string::npos) << way.what << ": " << warnings;
            }
            if (Warnings() == 1 && kept > 0 && !store.MovedAsideTo().empty()) {
                for (auto& [key, value] : kValues) {
                    if (store.Get(key)) {
                        EXPECT_NE(warnings.find("\"" + key + "\""), std::string::npos) << way.what;
                    }
                }
            }
        }
        // The salvaged values are in the fresh file at once, not only after the next change.
        {
            Log::ClearLines();
            SqliteSettingsStore again(p);
            size_t keptAgain = 0;
            for (auto& [key, value] : kValues) {
                auto got = again.Get(key);
                if (got && *got == value) ++keptAgain;
                if (got) {
                    EXPECT_EQ(*got, value) << way.what << ": " << key;
                }
            }
            EXPECT_EQ(keptAgain, kept) << way.what << ": reopened";
            EXPECT_TRUE(again.MovedAsideTo().empty()) << way.what << ": " << AllWarnings();
        }
        wrongTotal += static_cast<int>(wrong);
        std::printf("%-55s %5zu %5zu %5zu\n", way.what, kept, lost, wrong);
    }
    std::printf("silent wrong values: %d\n", wrongTotal);
}

// A second broken file in the same second is moved aside under a name of its own.
TEST(StoreCorruptionTest, EachBrokenFileKeepsItsOwnMovedAsideCopy) {
    Scratch dir;
    const fs::path p = dir.path / "settings.db";
    std::vector<fs::path> moved;
    for (int i = 0; i < 2; ++i) {
        Put(p, std::vector<char>(4096, static_cast<char>('a' + i)));
        Log::SetEcho(false);
        SqliteSettingsStore store(p);
        ASSERT_FALSE(store.MovedAsideTo().empty());
        moved.push_back(store.MovedAsideTo());
    }
    ASSERT_NE(moved[0], moved[1]);
    EXPECT_EQ(Bytes(moved[0]), std::vector<char>(4096, 'a'));
    EXPECT_EQ(Bytes(moved[1]), std::vector<char>(4096, 'b'));
}

// The commits of the write-ahead log: a group of changes is one of them.
TEST(StoreCorruptionTest, AGroupIsOneCommit) {
    Scratch dir;
    const fs::path p = dir.path / "settings.db";
    SqliteSettingsStore store(p);
    auto commits = [&] {
        auto w = Bytes(p.string() + "-wal");
        if (w.size() < 32) return 0;
        const size_t page = (static_cast<unsigned char>(w[8]) << 24) |
                            (static_cast<unsigned char>(w[9]) << 16) |
                            (static_cast<unsigned char>(w[10]) << 8) | static_cast<unsigned char>(w[11]);
        int n = 0;
        for (size_t at = 32; at + 24 + page <= w.size(); at += 24 + page)
            if (w[at + 4] || w[at + 5] || w[at + 6] || w[at + 7]) ++n;
        return n;
    };
    const int before = commits();
    store.BeginGroup();
    store.Set("MoneyTotalIncome", 10.f);
    store.Set("LevelNum", 2);
    store.EndGroup();
    EXPECT_EQ(commits(), before + 1);
}

// Small disks: the store and its log stay a few KB however many writes it takes.
TEST(StoreCorruptionTest, TheStoreWithItsLogStaysSmall) {
    Scratch dir;
    const fs::path p = dir.path / "settings.db";
    SqliteSettingsStore store(p);
    uintmax_t most = 0;
    for (int i = 0; i < 400; ++i) {
        store.Set("MoneyTotalIncome", static_cast<float>(i));
        store.Set("Key" + std::to_string(i % 20), i);
        uintmax_t total = 0;
        for (auto& e : fs::directory_iterator(dir.path)) {
#ifdef __EMSCRIPTEN__
            // The log's index is a mapped page of memory there (64 KB), not a file of a disk.
            if (e.path().string().ends_with("-shm")) continue;
#endif
            total += e.file_size();
        }
        most = std::max(most, total);
    }
    std::string files;
    for (auto& e : fs::directory_iterator(dir.path))
        files += e.path().filename().string() + " " + std::to_string(e.file_size()) + "; ";
    EXPECT_LT(most, 56u * 1024) << "the store, its log and its index file must fit a 64 KB disk: " << files;
}

#ifndef __EMSCRIPTEN__
// Salvaged values reach the fresh file at opening: a game killed before its first change keeps
// them.
TEST(StoreCorruptionTest, SalvagedValuesAreWrittenBeforeAnyChange) {
    Scratch dir;
    const fs::path p = dir.path / "settings.db";
    WriteStore(p);
    Damage(p, [](auto& b) { b[16] = 0x12, b[17] = 0x34; });
    EXPECT_EXIT(
        {
            Log::SetEcho(false);
            SqliteSettingsStore store(p);
            std::_Exit(store.Get("LevelNum") ? 0 : 3);  // killed: no destructor runs
        },
        ::testing::ExitedWithCode(0), "");
    Log::SetEcho(false);
    SqliteSettingsStore again(p);
    EXPECT_TRUE(again.MovedAsideTo().empty());
    for (auto& [key, value] : kValues) EXPECT_EQ(again.Get(key), std::optional<SettingValue>(value)) << key;
}
#endif

// A store from before rows had checks opens as it is and gains them at its next write: from then
// on a changed byte of a value is caught.
TEST(StoreCorruptionTest, AStoreWithoutChecksGainsThemAtItsNextWrite) {
    Scratch dir;
    const fs::path p = dir.path / "settings.db";
    ASSERT_TRUE(
        ExecSqlOnFile(p,
                      "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value "
                      "NOT NULL); INSERT INTO settings VALUES ('MoneyTotalIncome', 1, 5000.5), "
                      "('LevelNum', 0, 7);"));
    Log::SetEcho(false);
    {
        Log::ClearLines();
        SqliteSettingsStore store(p);
        EXPECT_EQ(Warnings(), 0) << AllWarnings();
        EXPECT_EQ(store.Get("MoneyTotalIncome"), std::optional<SettingValue>(5000.5f));
    }
    EXPECT_FALSE(ExecSqlOnFile(p, "SELECT crc FROM settings;")) << "opening leaves the table as it is";
    {
        SqliteSettingsStore store(p);
        store.Set("IsTutorialFinished", 1);
    }
    EXPECT_TRUE(ExecSqlOnFile(p, "SELECT crc FROM settings;"));
    Damage(p, [](auto& b) { b[Find(b, 2, "MoneyTotalIncome") + 16 + 2] ^= 0x40; });
    Log::ClearLines();
    SqliteSettingsStore after(p);
    EXPECT_FALSE(after.Get("MoneyTotalIncome").has_value());
    EXPECT_EQ(after.Damaged(), std::set<std::string>{"MoneyTotalIncome"});
    EXPECT_NE(AllWarnings().find("\"MoneyTotalIncome\""), std::string::npos) << AllWarnings();
    EXPECT_EQ(after.Get("LevelNum"), std::optional<SettingValue>(7));
}

#ifndef __EMSCRIPTEN__
// A disk full at opening: the game plays on in memory, opens the file at the next change once
// there is room, and writes what changed meanwhile.
TEST(StoreCorruptionTest, ADiskFullAtOpeningIsTriedAgainAtTheNextChange) {
    Scratch dir;
    const fs::path p = dir.path / "settings.db";
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            Log::SetEcho(false);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            rlimit full = limit;
            full.rlim_cur = 0;  // no file of this process may grow: the disk is full
            setrlimit(RLIMIT_FSIZE, &full);
            SqliteSettingsStore store(p);
            if (store.IsPersistent() && store.PendingWrites() == 0) std::_Exit(3);
            store.Set("MoneyTotalIncome", 10.f);
            setrlimit(RLIMIT_FSIZE, &limit);
            store.Set("LevelNum", 2);
            std::_Exit(store.IsPersistent() && store.PendingWrites() == 0 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    Log::SetEcho(false);
    SqliteSettingsStore again(p);
    EXPECT_EQ(again.Get("MoneyTotalIncome"), std::optional<SettingValue>(10.f));
    EXPECT_EQ(again.Get("LevelNum"), std::optional<SettingValue>(2));
}

// Changes that never reached the file are named at closing.
TEST(StoreCorruptionTest, ChangesNeverWrittenAreSaidAtClosing) {
    Scratch dir;
    const fs::path p = dir.path / "settings.db";
    WriteStore(p);
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            Log::SetEcho(false);
            Log::ClearLines();
            {
                SqliteSettingsStore store(p);
                rlimit full{};
                getrlimit(RLIMIT_FSIZE, &full);
                full.rlim_cur = 0;
                setrlimit(RLIMIT_FSIZE, &full);
                store.Set("MoneyTotalIncome", 9999.f);
            }  // closed with the disk still full
            const std::string& last = Log::Lines().back();
            std::_Exit(last.find("could not be written") != std::string::npos &&
                               last.find("lost: \"MoneyTotalIncome\"") != std::string::npos
                           ? 0
                           : 5);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

// Opened in steps (the web page's start), a store ends as the one-call opening leaves it: the same
// values, the same damaged keys, the same file moved aside and the same warning, for a sound
// store, a new one and every kind of damage.
TEST(StoreCorruptionTest, OpeningInStepsEndsAsTheOneCallOpening) {
    std::vector<Way> ways = DamageWays();
    ways.push_back({"no damage", [](const fs::path&) {}, 8});
    ways.push_back({"no file yet", [](const fs::path& p) { fs::remove(p); }, 0});
    Log::SetEcho(false);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        struct Opened {
            std::map<std::string, SettingValue> entries;
            std::set<std::string> damaged;
            bool persistent = false, movedAside = false;
            std::string warnings;
            int steps = 0;
        };
        // One damaged file, copied for each opening (a store's id, and so its bytes, differ
        // from one store to the next).
        Scratch original;
        WriteStore(original.path / "settings.db");
        way.damage(original.path / "settings.db");
        if (::testing::Test::HasFatalFailure()) return;
        auto open = [&](bool inSteps) {
            Scratch dir;
            const fs::path p = dir.path / "settings.db";
            fs::copy(original.path, dir.path,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            Log::ClearLines();
            Opened o;
            {
                std::unique_ptr<SqliteSettingsStore> store;
                if (inSteps) {
                    store = std::make_unique<SqliteSettingsStore>(p, SqliteSettingsStore::InSteps{});
                    for (o.steps = 1; !store->OpenStep(); ++o.steps) {
                    }
                } else {
                    store = std::make_unique<SqliteSettingsStore>(p);
                }
                o.entries = store->Entries();
                o.damaged = store->Damaged();
                o.persistent = store->IsPersistent();
                o.movedAside = !store->MovedAsideTo().empty();
                std::string dirName = dir.path.string();
                o.warnings = AllWarnings();
                for (size_t at; (at = o.warnings.find(dirName)) != std::string::npos;)
                    o.warnings.replace(at, dirName.size(), "DIR");
                o.warnings =
                    std::regex_replace(o.warnings, std::regex(R"(\.corrupt-[0-9TZ]+)"), ".corrupt-TIME");
            }
            return o;
        };
        const Opened whole = open(false), stepped = open(true);
        EXPECT_GE(whole.entries.size(), way.atLeastKept);
        EXPECT_EQ(stepped.entries, whole.entries);
        EXPECT_EQ(stepped.damaged, whole.damaged);
        EXPECT_EQ(stepped.persistent, whole.persistent);
        EXPECT_EQ(stepped.movedAside, whole.movedAside);
        EXPECT_EQ(stepped.warnings, whole.warnings);
        // A file that opens goes through every phase; a broken one stops at the phase that found it.
        if (!whole.movedAside && whole.persistent) {
            EXPECT_GT(stepped.steps, 4);
        }
    }
}
