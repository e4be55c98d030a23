// The data folder as the program meets it: held by another copy, out of reach, read-only or
// holding values of the wrong type.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Game.h"
#include "app/Headless.h"
#include "platform/services/DataFolderLock.h"
#include "platform/services/SqliteFile.h"
#include "platform/services/SqliteSettingsStore.h"
#include "tests/ChildProcess.h"
#include "tests/e2e/AppRun.h"

namespace fs = std::filesystem;
using sk::DataFolderLock;

namespace {

// Gives each test its own folder, with an empty data folder inside. The process id and the test
// name are both in the path, so tests running side by side do not touch each other's files.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("sk-data-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by a run that died before TearDown may carry
        // the same name.
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string data() const { return (dir / "data").string(); }
    fs::path dir;
};

// Counts the log lines of the last dump that begin with the warning prefix, so the run must have
// produced a dump.
int Warnings(const AppRun& r) {
    int n = 0;
    for (auto& line : r.last()["log"])
        if (line.get<std::string>().rfind("warning: ", 0) == 0) ++n;
    return n;
}

}  // namespace

TEST_F(DataFolderTest, SecondCopyIsTurnedAwayAndNamesTheFirst) {
    {
        // The inner scope closes the store before the lock is taken and the other copies start.
        sk::SqliteSettingsStore first(dir / "data" / "settings.db");
        first.Set("MoneyTotalIncome", 2154.f);
    }
    // This process plays the first copy and keeps the lock until the test ends, which is why the
    // expected message carries its own pid.
    DataFolderLock holder(dir / "data", app::kLockFileName);
    ASSERT_EQ(holder.GetState(), DataFolderLock::State::Held) << holder.Error();
    const std::string pid = "pid " + std::to_string(::getpid());
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // The headless run reports the refusal with exit code 2, the windowed and screenshot runs with
    // 1.
    const std::vector<Case> cases = {
        {{"--headless", "--frames", "5", "--data-dir", data()}, 2},
        {{"--data-dir", data()}, 1},  // the windowed game: stopped before any window opens
        {{"--screenshot", (dir / "shot.png").string(), "--data-dir", data()}, 1},
    };
    for (auto& c : cases) {
        AppRun r = RunApp(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
        EXPECT_NE(r.err.find("another copy of the game (" + pid + ")"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(data()), std::string::npos) << r.err;
        EXPECT_TRUE(r.dumps.empty());
    }
    EXPECT_FALSE(fs::exists(dir / "shot.png"));
    // The stored money is read back to show that the refused copies left it as it was.
    sk::SqliteSettingsStore after(dir / "data" / "settings.db");
    EXPECT_FLOAT_EQ(std::get<float>(*after.Get("MoneyTotalIncome")), 2154.f);
}

TEST_F(DataFolderTest, RunHoldsTheFolderAndLetsGoAtTheEnd) {
    AppRun r = RunApp({"--headless", "--frames", "5", "--data-dir", data()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The lock can be taken again straight after a normal run, so the run must have released it.
    DataFolderLock next(dir / "data", app::kLockFileName);
    EXPECT_EQ(next.GetState(), DataFolderLock::State::Held) << next.Error();
}

TEST_F(DataFolderTest, KilledHolderLeavesNoStaleLock) {
    // The child reports through this pipe once it has tried the lock, so the parent does not test
    // the lock too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DataFolderLock lock(dir / "data", app::kLockFileName);
        char state = lock.GetState() == DataFolderLock::State::Held ? 'y' : 'n';
        // The child must not return into gtest, where it would run TearDown and delete the folder
        // under the parent. It leaves through _Exit or stays in the loop below.
        if (::write(ready[1], &state, 1) != 1) std::_Exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char state = 0;
    // The parent has closed its own write end, so if the child dies before writing, read returns 0
    // and the test fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(state, 'y');
    {
        DataFolderLock second(dir / "data", app::kLockFileName);
        EXPECT_EQ(second.GetState(), DataFolderLock::State::Taken);
        EXPECT_EQ(second.HolderPid(), child);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    // Waiting for the child makes sure it is gone, and its lock with it, before the folder is
    // tried again.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    DataFolderLock after(dir / "data", app::kLockFileName);
    EXPECT_EQ(after.GetState(), DataFolderLock::State::Held) << "the kernel let go of the dead holder's lock";
    // The lock file outlives its holder, so the file's presence alone must not be taken for a held
    // lock.
    EXPECT_TRUE(fs::exists(dir / "data" / app::kLockFileName));
}

TEST_F(DataFolderTest, FolderOutOfReachStartsTheGameWithOneWarning) {
    // The two links point at each other, so no path through them can be resolved. Unlike
    // permission bits, this stops root as well.
    fs::create_directory_symlink(dir / "b", dir / "a");
    fs::create_directory_symlink(dir / "a", dir / "b");
    AppRun r = RunApp({"--headless", "--frames", "30", "--data-dir", (dir / "a" / "game").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.last()["money"], 154.0);
    EXPECT_EQ(r.last()["settings"]["LevelNum"], 1) << "kept in memory";
    EXPECT_EQ(Warnings(r), 1) << r.last()["log"].dump();
}

// A stored zero must be told apart from a missing value: only a missing one gives the starting
// money.
TEST_F(DataFolderTest, StoredBalanceOfZeroReopensAsZero) {
    {
        sk::SqliteSettingsStore s(dir / "data" / "settings.db");
        s.Set("MoneyTotalIncome", 0.f);
        s.Set("LevelNum", 3);
    }
    AppRun r = RunApp({"--headless", "--frames", "30", "--data-dir", data()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.last()["money"], 0.0) << "not the starting 154";
    EXPECT_EQ(r.last()["labels"]["MoneyText"], "0");
    EXPECT_EQ(r.last()["settings"]["MoneyTotalIncome"], 0.0);
    EXPECT_EQ(Warnings(r), 0);
}

TEST_F(DataFolderTest, WrongTypedProgressIsShownOrLeftAlone) {
    // Money written as an int by some other tool, and a level number that is text.
    std::string error;
    // The value column has no declared type, so SQLite keeps 'five' as text although its row is
    // marked with the same type as the money.
    ASSERT_TRUE(sk::ExecSqlOnFile(
        dir / "data" / "settings.db",
        "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
        "value NOT NULL);"
        "INSERT INTO settings VALUES ('MoneyTotalIncome', 0, 2154), ('LevelNum', 0, 'five');",
        &error))
        << error;
    AppRun r = RunApp({"--headless", "--frames", "30", "--data-dir", data()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.last()["money"], 2154.0);
    // The money is a usable number and raises no warning; the single one is for LevelNum.
    EXPECT_EQ(Warnings(r), 1) << r.last()["log"].dump();
    EXPECT_NE(r.last()["log"].dump().find("LevelNum"), std::string::npos);
    sk::SqliteSettingsStore after(dir / "data" / "settings.db");
    EXPECT_TRUE(after.IsUnreadable("LevelNum")) << "not overwritten by the start of a run";
    // The money is still an int after the run, so the game did not write it back as a float.
    EXPECT_TRUE(std::holds_alternative<int>(*after.Get("MoneyTotalIncome")));
}

TEST_F(DataFolderTest, ReadOnlyFolderShowsTheStoredProgress) {
    {
        // The progress is written before the switch to the other user, who could not create it.
        sk::SqliteSettingsStore s(dir / "data" / "settings.db");
        s.Set("MoneyTotalIncome", 2154.f);
        s.Set("LevelNum", 4);
    }
    // The folder and the file belong to another user: this run may read them, not write.
    InChildWithoutRoot([&] {
        // Run directly: the child's stderr is already taken by the death test.
        app::ParseResult parsed =
            app::ParseCommandLine({"--headless", "--frames", "30", "--data-dir", data()});
        std::string error;
        auto game = app::Game::Create(parsed.options, error);
        CHILD_CHECK(game != nullptr);
        std::ostringstream out, err;
        CHILD_CHECK(app::RunHeadless(*game, {}, out, err) == 0);
        AppRun r;
        // parse accepts exactly one JSON value, so this also requires the run to print a single
        // dump and nothing else.
        r.dumps.push_back(nlohmann::json::parse(out.str()));
        CHILD_CHECK(r.last()["money"] == 2154.0);
        CHILD_CHECK(r.last()["labels"]["m_LevelNumText"] == "4");
        CHILD_CHECK(Warnings(r) == 1);
        CHILD_CHECK(r.last()["log"].dump().find("kept in memory") != std::string::npos);
    });
    sk::SqliteSettingsStore after(dir / "data" / "settings.db");
    EXPECT_FLOAT_EQ(std::get<float>(*after.Get("MoneyTotalIncome")), 2154.f);
}

// Text that is not valid UTF-8 reaching a dump (a stored key, a data folder's name) is written
// with U+FFFD, never an abort, and said once.
TEST_F(DataFolderTest, InvalidUtf8InADumpIsReplacedAndSaidOnce) {
    // The bytes FF and FE occur nowhere in valid UTF-8.
    const fs::path odd = dir / "data\xff\xfe";
    {
        sk::SqliteSettingsStore store(odd / "settings.db");
        // C3 opens a two-byte sequence, but the bracket after it is no continuation byte, so the
        // key is invalid as well.
        store.Set("bad\xc3(key", 3);
        store.Set("LevelNum", 2);
    }
    AppRun r = RunApp({"--headless", "--frames", "3", "--data-dir", odd.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_FALSE(r.dumps.empty());
    EXPECT_EQ(r.last()["settings"]["LevelNum"], 2);
    size_t said = 0;
    // Counts every occurrence in the error output. The folder's name and the key are both invalid,
    // yet the message must appear once.
    for (size_t at = r.err.find("not valid UTF-8"); at != std::string::npos;
         at = r.err.find("not valid UTF-8", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << r.err;
}

// Without HOME and XDG_DATA_HOME there is no data folder: the game does not make one in the
// current folder (it plays in memory, with one warning).
TEST(DefaultDataDirTest, NoneWithoutHomeOrXdg) {
    const char* home = std::getenv("HOME");
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The values are copied because unsetenv may invalidate what getenv returned. Afterwards the
    // pointers only tell whether a variable was set, so one that was set but empty comes back as
    // empty.
    const std::string savedHome = home ? home : "", savedXdg = xdg ? xdg : "";
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    // A failure here does not end the test, so the environment is restored for later tests in
    // either case.
    EXPECT_TRUE(app::DefaultDataDir().empty());
    if (home) ::setenv("HOME", savedHome.c_str(), 1);
    if (xdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
}
