// The store under kill -9: a game that earns and buys upgrades as fast as it can is killed at
// random moments, tens of times, and restarted on the same file each time. The file must stay
// sound, the money earned never go back, and every track's price match its level.
#include "tests/ChildProcess.h"
#if SK_HAS_CHILD_PROCESSES
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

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

}  // namespace

TEST_F(FlowTest, KilledAtRandomMomentsTheStoreKeepsEveryEarningAndPurchase) {
    const fs::path dir = fs::temp_directory_path() / ("sk-kill-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct Cleanup {
        fs::path dir;
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup{dir};
    const fs::path file = dir / "settings.db";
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
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) PlayUntilKilled(file, ready[1]);
        ::close(ready[1]);
        // Every fifth kill may come while the game is still opening the file; the others come
        // while it plays, however slow the machine is to start it.
        char up = 0;
        if (kill % 5 != 0 && ::read(ready[0], &up, 1) != 1) ADD_FAILURE() << "the game did not start";
        ::close(ready[0]);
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
#endif
