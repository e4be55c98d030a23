// The store under kill -9: a game that earns and buys upgrades as fast as it can is killed at
// random moments, tens of times, and restarted on the same file each time. The file must stay
// sound, the money earned never go back, and every track's price match its level. And a game
// killed while its boss walks to a death already decided keeps the upgrades it paid for.
#include "tests/ChildProcess.h"
#if SK_HAS_CHILD_PROCESSES
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "game/army/SoldiersController.h"
#include "platform/services/SqliteSettingsStore.h"
#include "tests/game/flow/FlowTestScene.h"

using namespace flowtest;
namespace fs = std::filesystem;

namespace {

// Prices that grow slowly, so that thousands of purchases stay in a float's range.
LevelFile KillLevel() {
    LevelFile level = MakeLevel("Kill");
    for (LevelTrack* t : {&level.TimeTrack, &level.SizeTrack, &level.SpeedTrack}) t->Multiplier = 1.001f;
    return level;
}

// The price a track shows after `level` purchases, computed the way the track grows it.
float PriceAt(const IncrementSystem& track, int level) {
    float price = track.Price;
    for (int i = 0; i < level; ++i) price *= track.Multiplier;
    return price;
}

// Plays for ever on the file: earns the price of the cheapest upgrade and buys it, so that most
// writes belong to a purchase.
// Says on `ready` when the level is up.
[[noreturn]] void PlayUntilKilled(const fs::path& file, int ready) {
    sk::Log::SetEcho(false);
    sk::Settings::Use(std::make_unique<sk::SqliteSettingsStore>(file));
    sk::Engine engine;
    engine.LoadSceneNow(MakeLevelScene(KillLevel()));
    engine.Frame(1.f / 60.f);
    const char up = 'y';
    if (::write(ready, &up, 1) != 1) std::_Exit(2);
    GameController& gc = *GameController::Instance;
    for (;;) {
        struct Buy {
            IncrementSystem* track;
            void (GameController::*upgrade)();
        };
        const Buy buys[] = {{gc.TimeIncrementSystem, &GameController::UpgradeTime},
                            {gc.SizeIncrementSystem, &GameController::UpgradeSize},
                            {gc.SpeedIncrementSystem, &GameController::UpgradeSpeed}};
        const Buy* cheapest = &buys[0];
        for (const Buy& b : buys)
            if (b.track->GetPrice() < cheapest->track->GetPrice()) cheapest = &b;
        gc.AddMoney(cheapest->track->GetPrice());
        (gc.*cheapest->upgrade)();
    }
}

// A fresh folder for one test's store, removed at the end.
struct StoreFolder {
    explicit StoreFolder(const std::string& name)
        : dir(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~StoreFolder() { fs::remove_all(dir); }
    fs::path file() const { return dir / "settings.db"; }
    fs::path dir;
};

// A game in a child process, running `play` with the write end of a pipe it reports on; `ready`
// is the read end.
struct ChildGame {
    pid_t pid = -1;
    int ready = -1;
};
template <class Play>
ChildGame StartChild(Play play) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) play(fds[1]);
    ::close(fds[1]);
    return {pid, fds[0]};
}

}  // namespace

TEST_F(FlowTest, KilledAtRandomMomentsTheStoreKeepsEveryEarningAndPurchase) {
    const StoreFolder folder("sk-kill");
    const fs::path file = folder.file();
    // The tracks' names and base prices, as the level has them.
    Start(KillLevel());
    Frames(1);
    std::vector<IncrementSystem*> tracks = {controller().TimeIncrementSystem,
                                            controller().SizeIncrementSystem,
                                            controller().SpeedIncrementSystem};
    std::mt19937 random(13);
    double earnedBefore = 0.0;
    int purchases = 0;
    for (int kill = 0; kill < 30; ++kill) {
        const ChildGame game = StartChild([&](int ready) { PlayUntilKilled(file, ready); });
        ASSERT_GE(game.pid, 0);
        const pid_t child = game.pid;
        // Every fifth kill may come while the game is still opening the file; the others come
        // while it plays, however slow the machine is to start it.
        char up = 0;
        if (kill % 5 != 0 && ::read(game.ready, &up, 1) != 1) ADD_FAILURE() << "the game did not start";
        ::close(game.ready);
        ::usleep(std::uniform_int_distribution<int>(0, 20000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the game ended by itself (status " << status << ")";

        sk::Log::ClearLines();
        sk::SqliteSettingsStore store(file);
        ASSERT_TRUE(store.MovedAsideTo().empty()) << "kill " << kill << ": " << sk::Log::Lines().back();
        ASSERT_TRUE(store.IsPersistent()) << "kill " << kill;
        ASSERT_EQ(CountLog("warning: "), 0) << "kill " << kill << ": " << sk::Log::Lines().back();
        if (!store.Get("MoneyTotalIncome")) continue;  // killed before its first change
        double earned = std::get<float>(*store.Get("MoneyTotalIncome"));
        int levels = 0;
        for (IncrementSystem* t : tracks) {
            const std::string name = t->gameObject().Name();
            const int level = std::get<int>(store.Get("Level_" + name).value_or(0));
            const float price = std::get<float>(store.Get("Price_" + name).value_or(t->Price));
            ASSERT_FLOAT_EQ(price, PriceAt(*t, level))
                << "kill " << kill << ": " << name << " at level " << level;
            for (int i = 0; i < level; ++i) earned += PriceAt(*t, i);
            levels += level;
        }
        EXPECT_GE(earned, earnedBefore - 1e-3 * earnedBefore) << "kill " << kill << ": money went back";
        earnedBefore = earned;
        purchases = levels;
    }
    EXPECT_GT(purchases, 10) << "the runs got somewhere";
}

namespace {

// Buys two time upgrades and one size upgrade, starts the level and releases the whole army
// (a won fight: the tracks go back to level 0 in memory), lets the boss walk a while, says so on
// `ready` and waits to be killed.
[[noreturn]] void WinFightThenWaitInTheWalk(const fs::path& file, int ready) {
    sk::Log::SetEcho(false);
    sk::Settings::Use(std::make_unique<sk::SqliteSettingsStore>(file));
    sk::Engine engine;
    engine.SetBuildList({MakeLevelScene(MakeLevel("Walk")), MakeLevelScene(MakeLevel("Next", 1))});
    engine.LoadSceneNow(0);
    engine.Frame(1.f / 60.f);
    GameController& gc = *GameController::Instance;
    gc.AddMoney(1000.f);
    gc.UpgradeTime();
    gc.UpgradeTime();
    gc.UpgradeSize();
    MainGameManager::Instance()->StartGame();
    engine.Module<sk::Input>().PressKey(sk::Key::P);
    for (int f = 0; f < 150; ++f) engine.Frame(1.f / 60.f);
    const bool walking = gc.IsPlayerWins && gc.TimeIncrementSystem->GetLevel() == 0 &&
                         MainGameManager::Instance()->GameScreen() == EGameScreen::GAME;
    const char state = walking ? 'w' : 'x';
    if (::write(ready, &state, 1) != 1) std::_Exit(2);
    for (;;) ::pause();
}

}  // namespace

TEST_F(FlowTest, KilledDuringTheBossWalkTheLevelIsPlayedAgainWithItsUpgrades) {
    const StoreFolder folder("sk-kill-walk");
    const fs::path file = folder.file();
    const ChildGame game = StartChild([&](int ready) { WinFightThenWaitInTheWalk(file, ready); });
    ASSERT_GE(game.pid, 0);
    const pid_t child = game.pid;
    char state = 0;
    const bool told = ::read(game.ready, &state, 1) == 1;
    ::close(game.ready);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(told) << "the game ended before the walk (status " << status << ")";
    ASSERT_EQ(state, 'w') << "the fight was not won, or the walk was over, when the game was killed";

    // The win never reached the store: the paid levels and the level number are as they were.
    sk::Settings::Use(std::make_unique<sk::SqliteSettingsStore>(file));
    const LevelFile walk = MakeLevel("Walk");
    EXPECT_EQ(sk::Settings::GetInt("Level_" + walk.TimeTrack.ObjectName, -1), 2);
    EXPECT_EQ(sk::Settings::GetInt("Level_" + walk.SizeTrack.ObjectName, -1), 1);
    EXPECT_EQ(sk::Settings::GetInt("LevelNum", -1), 1);
    EXPECT_FALSE(sk::Settings::HasKey("LevelIndex"));

    // Started again, the same level comes with its upgrades; won this time, the win is stored
    // whole.
    Start({walk, MakeLevel("Next", 1)}, MainGameManager::LevelReached(2));
    Frames(1);
    EXPECT_EQ(scene().Name(), "Walk");
    EXPECT_EQ(controller().TimeIncrementSystem->GetLevel(), 2);
    EXPECT_EQ(controller().SizeIncrementSystem->GetLevel(), 1);
    manager().StartGame();
    PressKey(sk::Key::P);
    for (int f = 0; f < 60 * 30 && manager().GameScreen() != EGameScreen::OVER; ++f) Frames(1);
    ASSERT_TRUE(manager().GameWin());
    EXPECT_EQ(sk::Settings::GetInt("Level_" + walk.TimeTrack.ObjectName, -1), 0);
    EXPECT_EQ(sk::Settings::GetInt("Level_" + walk.SizeTrack.ObjectName, -1), 0);
    EXPECT_EQ(sk::Settings::GetInt("LevelNum", -1), 2);
    EXPECT_EQ(sk::Settings::GetInt("LevelIndex", -1), 1);
    engine.reset();
    sk::Settings::Use(nullptr);
}
#endif
