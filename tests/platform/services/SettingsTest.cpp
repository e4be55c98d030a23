/*
 * Checks the process-wide Settings and the stores behind it: one in memory, one in an SQLite file.
 * Most tests write through one store, open a second on the same path and compare, which shows what
 * really reached the file. The others first spoil the file, lock it or take away the room or the
 * rights to write, and look at how the store carries on: whether it is persistent, whether the old
 * file was moved aside, and how many warnings were logged. The fixture gives each test its own
 * folder and an empty log, and puts a memory store back at the end.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/core/Log.h"
#include "platform/services/MemorySettingsStore.h"
#include "platform/services/Settings.h"
#include "platform/services/SqliteFile.h"
#include "platform/services/SqliteSettingsStore.h"
#include "tests/ChildProcess.h"

namespace fs = std::filesystem;
using namespace sk;

namespace {

// A folder that lasts as long as the object. The process id keeps parallel runs apart and the
// counter keeps apart the several folders one test may make. Anything in it must be closed and
// deletable by the time the destructor runs.
class TempDir {
public:
    TempDir() {
        path = fs::temp_directory_path() /
               ("sk-settings-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
    static inline int counter = 0;
};

// Lists the databases that were moved aside, one per database: the -wal and -shm files SQLite may
// keep beside each are left out. Those two words are looked for in the whole path, so the test
// folder's own name must not contain them.
std::vector<fs::path> MovedAside(const fs::path& dir) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos &&
            e.path().extension() != ".db-wal" && e.path().string().find("-wal") == std::string::npos &&
            e.path().string().find("-shm") == std::string::npos)
            out.push_back(e.path());
    return out;
}

// Counts the lines logged since the last ClearLines that begin with "warning: "; the same words
// further along in a line do not count.
int CountWarnings() {
    int n = 0;
    for (auto& l : Log::Lines())
        if (l.rfind("warning: ", 0) == 0) ++n;
    return n;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetEcho(false);
        Log::ClearLines();
    }
    // Runs before the members are destroyed, so a SQLite store still installed is replaced before
    // `dir` deletes its folder, and the next test does not inherit it.
    void TearDown() override { Settings::Use(std::make_unique<MemorySettingsStore>()); }
    TempDir dir;
    fs::path db() const { return dir.path / "settings.db"; }
};

}  // namespace

TEST_F(SettingsTest, ValuesSurviveReopening) {
    Settings::Use(std::make_unique<SqliteSettingsStore>(db()));
    Settings::SetInt("LevelNum", 3);
    Settings::SetFloat("MoneyTotalIncome", 154.25f);
    Settings::SetInt("Gone", 1);
    Settings::DeleteKey("Gone");
    // A second process opening the file while the first still runs sees every write made so far.
    {
        SqliteSettingsStore other(db());
        // std::get throws if the entry holds the other type, so this checks the type along with
        // the value. The first store is still installed, so its writes must reach the file as they
        // are made and not only on closing.
        EXPECT_EQ(std::get<int>(*other.Get("LevelNum")), 3);
    }
    // The new store is built as an argument, before Use is entered. Without this line it would
    // open the file while the old store was still there, and the test would not show a plain
    // reopening.
    Settings::Use(nullptr);
    Settings::Use(std::make_unique<SqliteSettingsStore>(db()));
    EXPECT_EQ(Settings::GetInt("LevelNum"), 3);
    EXPECT_FLOAT_EQ(Settings::GetFloat("MoneyTotalIncome"), 154.25f);
    EXPECT_FALSE(Settings::HasKey("Gone"));
    EXPECT_EQ(CountWarnings(), 0);
}

TEST_F(SettingsTest, OtherNumericTypeIsConvertedAndMissingGivesDefault) {
    for (bool sqlite : {false, true}) {
        if (sqlite)
            Settings::Use(std::make_unique<SqliteSettingsStore>(db()));
        else
            Settings::Use(std::make_unique<MemorySettingsStore>());
        Settings::SetInt("i", 7);
        Settings::SetFloat("f", 2.5f);
        Settings::SetFloat("huge", 1e20f);
        // 2.5 becomes 3, so a half is rounded away from zero; cutting off the fraction or rounding
        // to even would both give 2.
        EXPECT_EQ(Settings::GetInt("f", -1), 3) << sqlite;
        EXPECT_FLOAT_EQ(Settings::GetFloat("i", -1.f), 7.f) << sqlite;
        EXPECT_EQ(Settings::GetInt("huge", -1), -1) << sqlite << ": no int holds it";
        EXPECT_EQ(Settings::GetInt("missing", 42), 42) << sqlite;
        EXPECT_TRUE(Settings::HasKey("i"));
        // Writing the other type replaces the entry and its type.
        Settings::SetFloat("i", 1.5f);
        EXPECT_EQ(Settings::GetInt("i", -1), 2);
        EXPECT_FLOAT_EQ(Settings::GetFloat("i"), 1.5f);
    }
    // Opened anew to see that the change of type reached the file and not only the running store.
    Settings::Use(std::make_unique<SqliteSettingsStore>(db()));
    EXPECT_FLOAT_EQ(Settings::GetFloat("i"), 1.5f);
    EXPECT_TRUE(std::holds_alternative<float>(*Settings::Store().Get("i")));
    EXPECT_EQ(CountWarnings(), 0);
}

TEST_F(SettingsTest, UnusualKeysAreStoredAsGiven) {
    // The last key is built with its length of 10, since a plain literal would end at the zero
    // byte. If the store cut it there, "nul" would exist, which the last check rules out.
    const std::vector<std::string> keys = {"Price_TimeUpgrade",
                                           "it's \"quoted\"",
                                           "with spaces  and\ttabs",
                                           "ключ ünïcödé 鍵 🎯",
                                           "'); DROP TABLE settings;--",
                                           "a%b_c*",
                                           "",
                                           std::string("nul\0inside", 10)};
    Settings::Use(std::make_unique<SqliteSettingsStore>(db()));
    // Each key gets its own number, 100 for the first and 107 for the eighth, so keys mixed up or
    // merged into one show up in the values or in the entry count.
    for (size_t i = 0; i < keys.size(); ++i) Settings::SetInt(keys[i], static_cast<int>(i) + 100);
    Settings::Use(std::make_unique<SqliteSettingsStore>(db()));
    auto entries = Settings::Entries();
    EXPECT_EQ(entries.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(Settings::GetInt(keys[i]), static_cast<int>(i) + 100);
    EXPECT_FALSE(Settings::HasKey("nul"));
}

TEST_F(SettingsTest, DeleteAllClearsFileToo) {
    Settings::Use(std::make_unique<SqliteSettingsStore>(db()));
    Settings::SetInt("LevelNum", 2);
    Settings::SetFloat("MoneyTotalIncome", 10.f);
    Settings::DeleteAll();
    EXPECT_TRUE(Settings::Entries().empty());
    Settings::SetInt("After", 1);
    Settings::Use(std::make_unique<SqliteSettingsStore>(db()));
    // Only "After" may be left: either of the two deleted keys still in the file would raise the
    // count.
    EXPECT_EQ(Settings::Entries().size(), 1u);
    EXPECT_EQ(Settings::GetInt("After"), 1);
}

TEST_F(SettingsTest, BrokenFileIsMovedAsideAndDefaultsUsed) {
    // `spoil` gets a path where nothing exists yet and leaves a file there that the store can't
    // use.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
    };
    const std::vector<Case> cases = {
        {"garbage", [](const fs::path& p) { std::ofstream(p) << "this is not a database at all, honestly"; }},
        {"truncated database",
         [](const fs::path& p) {
             {
                 SqliteSettingsStore s(p);
                 for (int i = 0; i < 500; ++i) s.Set("k" + std::to_string(i), i);
             }
             // The store is closed by the block above before the cut. The SQLite header takes the
             // first 100 bytes and survives, so the file still begins like a database while most
             // of its content is gone.
             fs::resize_file(p, 1500);
         }},
        {"foreign schema",
         [](const fs::path& p) {
             // A sound database this time, whose `settings` table lacks the columns the store
             // needs; it must be told apart by its schema and not by a read error.
             std::string error;
             EXPECT_TRUE(ExecSqlOnFile(p, "CREATE TABLE settings (other INTEGER);", &error)) << error;
         }},
    };
    for (auto& c : cases) {
        // A folder for each case, so that exactly one moved-aside file can be expected at the end.
        TempDir d;
        fs::path p = d.path / "settings.db";
        c.spoil(p);
        auto size = fs::file_size(p);
        // Spoiling the file may itself log something; only the opening below is to be counted.
        Log::ClearLines();
        auto store = std::make_unique<SqliteSettingsStore>(p);
        EXPECT_TRUE(store->IsPersistent()) << c.what;
        EXPECT_TRUE(store->Entries().empty()) << c.what;
        ASSERT_FALSE(store->MovedAsideTo().empty()) << c.what;
        EXPECT_TRUE(fs::exists(store->MovedAsideTo())) << c.what;
        EXPECT_EQ(fs::file_size(store->MovedAsideTo()), size) << c.what << ": the old file is kept whole";
        EXPECT_EQ(CountWarnings(), 1) << c.what;
        ASSERT_FALSE(Log::Lines().empty());
        EXPECT_NE(Log::Lines().back().find(store->MovedAsideTo().filename().string()), std::string::npos);
        // The fresh file takes writes and keeps them.
        store->Set("LevelNum", 5);
        // Closes the fresh file, so the next store reads what was kept on disk. It must accept
        // that file as it is: a second move would leave two old files where one is expected.
        store.reset();
        SqliteSettingsStore again(p);
        EXPECT_TRUE(again.MovedAsideTo().empty()) << c.what;
        EXPECT_EQ(std::get<int>(*again.Get("LevelNum")), 5) << c.what;
        EXPECT_EQ(MovedAside(d.path).size(), 1u) << c.what;
    }
}

// Without a file the store still works as a memory store: it reports that it is not persistent,
// warns once, and returns what was set.
TEST_F(SettingsTest, UnusableLocationFallsBackToMemory) {
    // The data directory is a plain file: no database can be made there, and nothing is touched.
    fs::path blocker = dir.path / "not-a-dir";
    std::ofstream(blocker) << "user data";
    SqliteSettingsStore store(blocker / "settings.db");
    EXPECT_FALSE(store.IsPersistent());
    EXPECT_EQ(CountWarnings(), 1);
    store.Set("LevelNum", 2);
    EXPECT_EQ(std::get<int>(*store.Get("LevelNum")), 2);
    std::ifstream in(blocker);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "user data");
}

TEST_F(SettingsTest, FileHeldByAnotherProcessIsLeftAlone) {
    {
        SqliteSettingsStore first(db());
        first.Set("LevelNum", 4);
    }
    {
        // Held in this process but standing for another program. A locked file is not a broken
        // one: the second store has to fall back to memory and leave the file in its place,
        // because moving it aside would take the data from whoever is using it.
        SqliteExclusiveLock holder(db());
        ASSERT_TRUE(holder.Held()) << holder.Error();
        SqliteSettingsStore second(db(), 50);
        EXPECT_FALSE(second.IsPersistent());
        EXPECT_TRUE(second.MovedAsideTo().empty());
        EXPECT_EQ(CountWarnings(), 1);
    }  // `second` closes first, then the holder lets go
    EXPECT_TRUE(MovedAside(dir.path).empty());
    SqliteSettingsStore third(db());
    EXPECT_EQ(std::get<int>(*third.Get("LevelNum")), 4) << "the player's file is intact";
}

namespace {

// In the rows below, type 0 goes with int entries and type 1 with float ones. `value` has no
// declared type, so SQLite keeps whatever kind is inserted, which lets the tests store text, blobs
// or oversized numbers there.
constexpr const char* kGameSchema =
    "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL);";

#if SK_HAS_CHILD_PROCESSES
// A file the game wrote: the level and the money of a player some way into the game (for the
// tests run in a child process, which a web build has not).
void WritePlayerFile(const fs::path& p) {
    // The store is a local, so the file is closed on return, before a test changes its rights or
    // opens it elsewhere.
    SqliteSettingsStore s(p);
    s.Set("LevelNum", 4);
    s.Set("MoneyTotalIncome", 2154.f);
}
#endif

}  // namespace

// Here the rows can be read but not written, so a store that tested only reading would open the
// file and lose later changes. The values are expected to move into a fresh file, with the old one
// set aside.
TEST_F(SettingsTest, DamagedOrForeignFileIsSalvagedIntoAFreshOne) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    // The first table has an `owner` column that must be filled, so an insert of key, type and
    // value alone is refused. The second has the usual columns, but its triggers abort updates and
    // inserts; its 'lots' is text in a float entry and can't be rescued.
    const std::vector<Case> cases = {
        {"a foreign column that refuses the game's rows",
         [](const fs::path& p) {
             ASSERT_TRUE(
                 ExecSqlOnFile(p,
                               "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
                               "value NOT NULL, owner TEXT NOT NULL);"
                               "INSERT INTO settings VALUES ('LevelNum', 0, 4, 'x'), "
                               "('MoneyTotalIncome', 1, 2154.0, 'x');"));
         }},
        {"a trigger that refuses writes",
         [](const fs::path& p) {
             ASSERT_TRUE(ExecSqlOnFile(
                 p, std::string(kGameSchema) +
                        "INSERT INTO settings VALUES ('LevelNum', 0, 4), ('MoneyTotalIncome', 1, 2154.0), "
                        "('Price_SizeUpgrade', 1, 'lots');"
                        "CREATE TRIGGER no_writes BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'no'); "
                        "END;"
                        "CREATE TRIGGER no_inserts BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, "
                        "'no'); END;"));
         }},
    };
    for (auto& c : cases) {
        TempDir d;
        fs::path p = d.path / "settings.db";
        c.make(p);
        // A failed ASSERT inside `make` leaves only that lambda, so the test itself has to stop
        // here.
        if (HasFatalFailure()) return;
        Log::ClearLines();
        {
            SqliteSettingsStore store(p);
            EXPECT_TRUE(store.IsPersistent()) << c.what;
            ASSERT_FALSE(store.MovedAsideTo().empty()) << c.what;
            // value_or turns a missing entry into 0 of the expected type, so it fails the
            // comparison instead of reading an empty optional.
            EXPECT_EQ(std::get<int>(store.Get("LevelNum").value_or(0)), 4) << c.what;
            EXPECT_FLOAT_EQ(std::get<float>(store.Get("MoneyTotalIncome").value_or(0.f)), 2154.f) << c.what;
            ASSERT_EQ(CountWarnings(), 1) << c.what;
            // One warning carries the whole account: the entries kept, the new name of the old
            // file and, for the trigger case, the entry lost.
            const std::string& warning = Log::Lines().back();
            for (const char* named : {"kept", "\"LevelNum\"", "\"MoneyTotalIncome\"", ".corrupt-"})
                EXPECT_NE(warning.find(named), std::string::npos)
                    << c.what << ": " << warning << " lacks " << named;
            if (std::string(c.what).find("trigger") != std::string::npos) {
                EXPECT_NE(warning.find("lost \"Price_SizeUpgrade\""), std::string::npos) << warning;
            }
            store.Set("LevelNum", 5);
        }
        // The fresh file holds the salvaged values and the new write.
        Log::ClearLines();
        SqliteSettingsStore again(p);
        EXPECT_TRUE(again.MovedAsideTo().empty()) << c.what;
        EXPECT_EQ(std::get<int>(again.Get("LevelNum").value_or(0)), 5) << c.what;
        EXPECT_FLOAT_EQ(std::get<float>(again.Get("MoneyTotalIncome").value_or(0.f)), 2154.f) << c.what;
        EXPECT_EQ(CountWarnings(), 0) << c.what;
    }
}

TEST_F(SettingsTest, WrongTypedValuesAreConvertedOrIgnoredByName) {
    // One row for each kind of mismatch. 1099511627781 is 2^40 + 5, so merely cutting it to 32
    // bits would give 5, a believable level; it has to be refused instead. The first three rows
    // convert without loss and are accepted.
    ASSERT_TRUE(ExecSqlOnFile(db(), std::string(kGameSchema) +
                                        "INSERT INTO settings VALUES "
                                        "('MoneyTotalIncome', 0, 2154),"  // money as an int
                                        "('LevelNum', 0, 3.0),"           // an int stored as a real
                                        "('Price_TimeUpgrade', 1, 150),"  // a float stored as an integer
                                        "('Level_TimeUpgrade', 0, 1099511627781),"  // beyond 32 bits
                                        "('Level_SizeUpgrade', 0, 'two'),"          // text
                                        "('Price_SizeUpgrade', 1, x'00ff'),"        // a blob
                                        "('Level_SpeedUpgrade', 7, 1),"         // a type the game never wrote
                                        "('Price_SpeedUpgrade', 1, 1e300);"));  // no float holds it
    {
        Settings::Use(std::make_unique<SqliteSettingsStore>(db()));
        EXPECT_FLOAT_EQ(Settings::GetFloat("MoneyTotalIncome", 154.f), 2154.f);
        EXPECT_EQ(Settings::GetInt("LevelNum"), 3);
        EXPECT_FLOAT_EQ(Settings::GetFloat("Price_TimeUpgrade"), 150.f);
        const std::vector<std::string> ignored = {"Level_TimeUpgrade", "Level_SizeUpgrade",
                                                  "Price_SizeUpgrade", "Level_SpeedUpgrade",
                                                  "Price_SpeedUpgrade"};
        // Five unreadable rows share a single warning that names each of them.
        ASSERT_EQ(CountWarnings(), 1);
        for (auto& key : ignored) {
            EXPECT_FALSE(Settings::HasKey(key)) << key;
            // Unreadable is kept apart from missing: HasKey is false and the default is returned
            // for both, but here the row is still in the file.
            EXPECT_TRUE(Settings::IsUnreadable(key)) << key;
            EXPECT_EQ(Settings::GetInt(key, -1), -1) << key;
            EXPECT_NE(Log::Lines().back().find("\"" + key + "\""), std::string::npos) << Log::Lines().back();
        }
        // Eight rows were inserted and five are ignored.
        EXPECT_EQ(Settings::Entries().size(), 3u);
        // The player changes one of them: that one is written, the others stay as they were.
        Settings::SetInt("Level_SizeUpgrade", 2);
        EXPECT_FALSE(Settings::IsUnreadable("Level_SizeUpgrade"));
        Settings::Use(nullptr);
    }
    Log::ClearLines();
    Settings::Use(std::make_unique<SqliteSettingsStore>(db()));
    EXPECT_EQ(Settings::GetInt("Level_SizeUpgrade"), 2);
    EXPECT_TRUE(Settings::IsUnreadable("Level_TimeUpgrade")) << "rows are not rewritten on opening";
    EXPECT_TRUE(std::holds_alternative<int>(*Settings::Store().Get("MoneyTotalIncome")))
        << "a value only converted on reading keeps its stored type";
    // Four unreadable rows are still in the file, so opening it warns again, once.
    EXPECT_EQ(CountWarnings(), 1);
}

TEST_F(SettingsTest, FolderOutOfReachKeepsValuesInMemoryWithOneWarning) {
    // The two links point at each other, so resolving a path through either one fails instead of
    // reaching a folder.
    fs::create_directory_symlink(dir.path / "loop-b", dir.path / "loop-a");
    fs::create_directory_symlink(dir.path / "loop-a", dir.path / "loop-b");
    fs::path tooLong = dir.path;
    // Twenty names of 250 characters make over 5000, more than the 4096 Linux allows for a path,
    // while each single name stays under the usual limit of 255. So it is the path as a whole that
    // fails.
    for (int i = 0; i < 20; ++i) tooLong /= std::string(250, 'd');
    const std::vector<std::pair<const char*, fs::path>> cases = {
        {"symlink loop", dir.path / "loop-a" / "sinkhole-siege" / "settings.db"},
        {"path too long", tooLong / "settings.db"},
    };
    for (auto& [what, path] : cases) {
        Log::ClearLines();
        SqliteSettingsStore store(path);
        EXPECT_FALSE(store.IsPersistent()) << what;
        EXPECT_EQ(CountWarnings(), 1) << what;
        store.Set("LevelNum", 2);
        EXPECT_EQ(std::get<int>(*store.Get("LevelNum")), 2) << what;
    }
#if SK_HAS_CHILD_PROCESSES
    // A folder without permission, as a player's own account meets it.
    fs::create_directories(dir.path / "locked" / "inner");
    // With no rights on "locked", nothing beneath it can be reached. Root is not held back by
    // this, hence the child process without root below.
    fs::permissions(dir.path / "locked", fs::perms::none);
    fs::path locked = dir.path / "locked" / "inner" / "settings.db";
    InChildWithoutRoot([&] {
        SqliteSettingsStore store(locked);
        CHILD_CHECK(!store.IsPersistent());
        CHILD_CHECK(CountWarnings() == 1);
        store.Set("LevelNum", 2);
        CHILD_CHECK(std::get<int>(*store.Get("LevelNum")) == 2);
    });
    // Gives the rights back, or an ordinary user could not remove the folder at the end of the
    // test.
    fs::permissions(dir.path / "locked", fs::perms::owner_all);
#endif
}

#if SK_HAS_CHILD_PROCESSES
TEST_F(SettingsTest, ReadOnlyFolderShowsTheStoredValues) {
    WritePlayerFile(db());
    // The folder can be read and entered but not written, so SQLite can't create its helper files
    // there, whatever the rights on the database itself.
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                  fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec);
    fs::permissions(db(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    InChildWithoutRoot([&] {
        SqliteSettingsStore store(db());
        // Unlike the plain memory fallback, a read-only store starts from the values in the file.
        // A later Set is seen by Get in the same store, but the file keeps 2154.
        CHILD_CHECK(store.IsReadOnly());
        CHILD_CHECK(!store.IsPersistent());
        CHILD_CHECK(std::get<float>(store.Get("MoneyTotalIncome").value_or(0.f)) == 2154.f);
        CHILD_CHECK(std::get<int>(store.Get("LevelNum").value_or(0)) == 4);
        store.Set("MoneyTotalIncome", 2200.f);
        CHILD_CHECK(std::get<float>(*store.Get("MoneyTotalIncome")) == 2200.f);
        CHILD_CHECK(CountWarnings() == 1);
        CHILD_CHECK(Log::Lines().back().find("kept in memory") != std::string::npos);
    });
    // Restored before the file is opened again, so that this store and the folder's removal work
    // as usual.
    fs::permissions(dir.path, fs::perms::owner_all);
    SqliteSettingsStore after(db());
    EXPECT_FLOAT_EQ(std::get<float>(*after.Get("MoneyTotalIncome")), 2154.f) << "the file is untouched";
    EXPECT_TRUE(MovedAside(dir.path).empty());
}

// A failed write must not lose the change: it waits in the store, a newer value for the same key
// replaces the waiting one, and the next write that succeeds takes all of them along.
TEST_F(SettingsTest, FullDiskKeepsChangesAndWritesThemWhenThereIsRoomAgain) {
    WritePlayerFile(db());
    // The limit would apply to the whole test program, so this runs in a child process. With
    // SIGXFSZ ignored, a write past the limit returns an error instead of killing the child. Only
    // the soft limit is lowered, so it can be raised again. Three changes of the money and one of
    // the level leave 2 pending writes, with the money at 2154 + 10 * 3 = 2184.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            Log::ClearLines();
            SqliteSettingsStore store(db());
            CHILD_CHECK(store.IsPersistent());
            // No file of this process may grow any more: the disk is full.
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            rlimit full = limit;
            full.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &full);
            for (int i = 1; i <= 3; ++i) store.Set("MoneyTotalIncome", 2154.f + 10.f * i);
            store.Set("LevelNum", 5);
            CHILD_CHECK(std::get<float>(*store.Get("MoneyTotalIncome")) == 2184.f);
            CHILD_CHECK(store.PendingWrites() == 2);
            CHILD_CHECK(CountWarnings() == 1);
            // Room again: the next change takes the held-back ones with it.
            setrlimit(RLIMIT_FSIZE, &limit);
            store.Set("IsTutorialFinished", 1);
            CHILD_CHECK(store.PendingWrites() == 0);
            CHILD_CHECK(CountWarnings() == 1);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The child left through std::_Exit, which runs no destructors. What is read here was
    // therefore written by the last Set and not by closing the store.
    SqliteSettingsStore after(db());
    EXPECT_FLOAT_EQ(std::get<float>(*after.Get("MoneyTotalIncome")), 2184.f);
    EXPECT_EQ(std::get<int>(*after.Get("LevelNum")), 5);
    EXPECT_EQ(std::get<int>(*after.Get("IsTutorialFinished")), 1);
}
#endif
