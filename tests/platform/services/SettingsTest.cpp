#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Log.h"
#include "platform/services/MemorySettingsStore.h"
#include "platform/services/Settings.h"
#include "platform/services/SqliteFile.h"
#include "platform/services/SqliteSettingsStore.h"

namespace fs = std::filesystem;
using namespace sk;

namespace {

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

std::vector<fs::path> MovedAside(const fs::path& dir) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos &&
            e.path().extension() != ".db-wal" && e.path().string().find("-wal") == std::string::npos &&
            e.path().string().find("-shm") == std::string::npos)
            out.push_back(e.path());
    return out;
}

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
        EXPECT_EQ(std::get<int>(*other.Get("LevelNum")), 3);
    }
    Settings::Use(nullptr);
    Settings::Use(std::make_unique<SqliteSettingsStore>(db()));
    EXPECT_EQ(Settings::GetInt("LevelNum"), 3);
    EXPECT_FLOAT_EQ(Settings::GetFloat("MoneyTotalIncome"), 154.25f);
    EXPECT_FALSE(Settings::HasKey("Gone"));
    EXPECT_EQ(CountWarnings(), 0);
}

TEST_F(SettingsTest, OtherTypeOrMissingGivesDefault) {
    for (bool sqlite : {false, true}) {
        if (sqlite)
            Settings::Use(std::make_unique<SqliteSettingsStore>(db()));
        else
            Settings::Use(std::make_unique<MemorySettingsStore>());
        Settings::SetInt("i", 7);
        Settings::SetFloat("f", 2.5f);
        EXPECT_EQ(Settings::GetInt("f", -1), -1) << sqlite;
        EXPECT_FLOAT_EQ(Settings::GetFloat("i", -1.f), -1.f) << sqlite;
        EXPECT_EQ(Settings::GetInt("missing", 42), 42) << sqlite;
        EXPECT_TRUE(Settings::HasKey("i"));
        // Writing the other type replaces the entry and its type.
        Settings::SetFloat("i", 1.5f);
        EXPECT_EQ(Settings::GetInt("i", -1), -1);
        EXPECT_FLOAT_EQ(Settings::GetFloat("i"), 1.5f);
    }
    Settings::Use(std::make_unique<SqliteSettingsStore>(db()));
    EXPECT_FLOAT_EQ(Settings::GetFloat("i"), 1.5f);
    EXPECT_EQ(Settings::GetInt("f", -1), -1);
}

TEST_F(SettingsTest, UnusualKeysAreStoredAsGiven) {
    const std::vector<std::string> keys = {"Price_TimeUpgrade",
                                           "it's \"quoted\"",
                                           "with spaces  and\ttabs",
                                           "ключ ünïcödé 鍵 🎯",
                                           "'); DROP TABLE settings;--",
                                           "a%b_c*",
                                           "",
                                           std::string("nul\0inside", 10)};
    Settings::Use(std::make_unique<SqliteSettingsStore>(db()));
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
    EXPECT_EQ(Settings::Entries().size(), 1u);
    EXPECT_EQ(Settings::GetInt("After"), 1);
}

TEST_F(SettingsTest, BrokenFileIsMovedAsideAndDefaultsUsed) {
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
             fs::resize_file(p, 1500);
         }},
        {"foreign schema",
         [](const fs::path& p) {
             std::string error;
             EXPECT_TRUE(ExecSqlOnFile(p, "CREATE TABLE settings (other INTEGER);", &error)) << error;
         }},
    };
    for (auto& c : cases) {
        TempDir d;
        fs::path p = d.path / "settings.db";
        c.spoil(p);
        auto size = fs::file_size(p);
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
        store.reset();
        SqliteSettingsStore again(p);
        EXPECT_TRUE(again.MovedAsideTo().empty()) << c.what;
        EXPECT_EQ(std::get<int>(*again.Get("LevelNum")), 5) << c.what;
        EXPECT_EQ(MovedAside(d.path).size(), 1u) << c.what;
    }
}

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
