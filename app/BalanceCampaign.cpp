/*
 * Plays the game without a window through a bot and turns what happens into records. Both plays
 * build a Game from RunOptions, let the bot act and then run one engine frame, over and over,
 * reading the game's state through its controllers. In RunCampaign the bot's own counters drive
 * the bookkeeping: a changed Attempt() opens a record, a longer Results() closes it, and the code
 * after each frame sets the time marks in between. RunExperiment raises its track on the menu
 * before the bot's first step, then keeps just the last outcome. A play that cannot go on puts the
 * reason in Stopped and returns what it has.
 */
#include "app/BalanceCampaign.h"

#include <map>

#include "app/Bot.h"
#include "app/Game.h"
#include "app/Headless.h"
#include "game/army/Boss.h"
#include "game/army/BossController.h"
#include "game/army/SoldiersController.h"
#include "game/flow/GameController.h"
#include "game/flow/IncrementSystem.h"
#include "game/flow/MainGameManager.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"

namespace app {
namespace {

// An attempt that has not ended after this long has hung.
constexpr long long kAttemptFrameCap = 60LL * 60 * 5;

// Upgrade levels `money` buys on this menu, the cheapest track first each time, at the prices
// the buttons show and rising by each track's factor.
int UpgradeLevelsFor(float money, const GameController& gc) {
    // Copies of the tracks' figures, so that the reckoning spends no real money and raises no real
    // level.
    struct Track {
        float price, multiplier;
        int level, max;
    };
    std::vector<Track> tracks;
    for (IncrementSystem* t : {gc.TimeIncrementSystem, gc.SizeIncrementSystem, gc.SpeedIncrementSystem})
        if (t && t->GetIsUpgradable())
            tracks.push_back({t->GetPrice(), t->Multiplier, t->GetLevel(), t->MaxLevel});
    // With 100 money and tracks at 30 (factor 2) and 40 (factor 1.5), it buys the first (70 left,
    // price now 60), then the second (30 left, price now 60), and returns 2. The cap ends the loop
    // when a price is zero or does not rise enough to exhaust the money.
    int bought = 0;
    for (; bought < 1000; ++bought) {
        Track* best = nullptr;
        // A negative max means no limit. On equal prices the earlier track wins, in the order
        // time, size, speed.
        for (Track& t : tracks)
            if ((t.max < 0 || t.level < t.max) && t.price <= money && (!best || t.price < best->price))
                best = &t;
        if (!best) break;
        money -= best->price;
        best->price *= best->multiplier;
        ++best->level;
    }
    return bought;
}

// Fields not set here carry over from `base` into the play.
Options RunOptions(const Options& base, uint64_t seed) {
    Options o = base;
    o.Headless = true;
    o.Seed = seed;
    o.DataDir.reset();  // a fresh store in memory
    o.Balance.reset();
    return o;
}

}  // namespace

BalanceCampaign RunCampaign(const Options& base, const PlayerModel& model, uint64_t seed) {
    BalanceCampaign c;
    c.Model = model.Name;
    c.Seed = seed;
    std::string error;
    auto game = Game::Create(RunOptions(base, seed), error);
    if (!game) {
        c.Stopped = error;
        return c;
    }
    sk::Engine& engine = game->engine();
    engine.Module<sk::Input>();
    // The bot holds a bare pointer to the style, so the style is declared first and destroyed
    // after the bot.
    std::unique_ptr<BotStyle> style = model.MakeStyle(seed);
    Bot bot(1 << 20, model.BuysUpgrades, style.get());
    const int lastLevel = engine.SceneCount() - 1;

    // Finished tries by build-list index; the try under way is this count plus one.
    std::map<int, int> tries;
    int attempt = 0;
    // How many of the bot's results are already recorded. The comparison below closes a try once,
    // however many frames its end screen stays up.
    size_t outcomes = 0;
    // Marks on the clock that counts from the level's load; -1 means not reached yet. Each is set
    // at most once a try.
    double startAt = -1.0, releaseAt = -1.0, walkStart = -1.0;
    long long attemptFrames = 0;
    BalanceAttempt cur;
    for (;;) {
        // The try under way is not recorded in this case: a record is stored only once its outcome
        // is known.
        if (!bot.Step()) {
            c.Stopped = "the bot stopped at " + cur.Scene;
            break;
        }
        const double t = engine.TimeSinceLevelLoad();
        GameController* gc = GameController::Instance;
        if (bot.Attempt() != attempt) {
            // A level (or the same one again) has been loaded: its menu shows.
            attempt = bot.Attempt();
            const sk::Scene* scene = engine.ActiveScene();
            cur = BalanceAttempt{};
            cur.Level = scene ? scene->BuildIndex() : -1;
            cur.Scene = scene ? scene->Name() : "";
            cur.Try = tries[cur.Level] + 1;
            cur.MoneyMenu = gc ? gc->MoneyTotalIncome : 0.f;
            cur.MenuBuys = gc ? UpgradeLevelsFor(cur.MoneyMenu, *gc) : 0;
            startAt = releaseAt = walkStart = -1.0;
            attemptFrames = 0;
        }
        if (bot.Results().size() != outcomes) {
            // The end screen shows: the try is over.
            outcomes = bot.Results().size();
            const LevelOutcome& o = bot.LastOutcome();
            cur.Win = o.Win;
            cur.Bonus = o.Bonus;
            cur.Share = o.Share;
            cur.Threshold = o.Threshold;
            cur.Total = o.Total;
            cur.Swallowed = o.Swallowed;
            cur.MoneyEnd = o.Money;
            // A start mark at 4.0 s and an end screen at 52.5 s give a PlayTime of 48.5 s. Without
            // a start mark the field stays empty rather than wrong.
            if (startAt >= 0.0) cur.PlayTime = t - startAt;
            if (o.Fight && releaseAt >= 0.0) cur.ReleaseToEnd = t - releaseAt;
            // The boss may have been seen dead in a try that was still lost; the record keeps the
            // walk of won fights only.
            if (!cur.Win) cur.WalkTime.reset();
            // Stored before the two checks below, so the try that ends the campaign is in the list
            // too.
            c.Attempts.push_back(cur);
            const int n = ++tries[cur.Level];
            if (cur.Win && cur.Level >= lastLevel) {
                c.Finished = true;
                break;
            }
            // With a limit of 6, the fifth loss at a level lets the bot go on and the sixth ends
            // the campaign.
            if (!cur.Win && n >= kBalanceMaxTries) {
                c.Stopped = "lost " + cur.Scene + " " + std::to_string(n) + " times";
                break;
            }
        }
        engine.Frame(kHeadlessFrame);
        const double now = engine.TimeSinceLevelLoad();
        // Fetched again, because the frame may have replaced the controller read before it.
        gc = GameController::Instance;
        MainGameManager* mgm = MainGameManager::Instance();
        // The first frame on the game screen counts as the start, so MoneyStart is read after the
        // menu's purchases.
        if (startAt < 0.0 && mgm && gc && mgm->GameScreen() == EGameScreen::GAME) {
            startAt = now;
            cur.MoneyStart = gc->MoneyTotalIncome;
        }
        // The release: the hole at its fight position hands its army over and the fight is decided.
        if (SoldiersController* army = SoldiersController::Instance;
            startAt >= 0.0 && releaseAt < 0.0 && army && army->IsFightDecided())
            releaseAt = now;
        if (BossController* bc = BossController::Instance; bc && bc->BossComp) {
            // The state is polled once a frame, so the walk is measured to the nearest frame, from
            // the first "walking" seen to the first "dead".
            const std::string state = bc->BossComp->GetStateName();
            if (state == "walking" && walkStart < 0.0) walkStart = now;
            if (state == "dead" && walkStart >= 0.0 && !cur.WalkTime) cur.WalkTime = now - walkStart;
        }
        // The count starts over with each attempt and includes its menu and end screen.
        if (++attemptFrames > kAttemptFrameCap) {
            c.Stopped = "a try at " + cur.Scene + " did not end";
            break;
        }
    }
    return c;
}

// Each early return leaves Win, Share and Threshold at their defaults, which look like a loss;
// Stopped must be read first.
BalanceExperiment RunExperiment(const Options& base, int level, const std::string& track, int trackLevel,
                                uint64_t seed) {
    BalanceExperiment e;
    e.Level = level;
    e.Track = track;
    e.TrackLevel = track == "none" ? 0 : trackLevel;
    e.Seed = seed;
    Options o = RunOptions(base, seed);
    // The option counts levels from 1, the build list from 0: index 0 becomes level 1.
    o.Level = level + 1;
    std::string error;
    std::unique_ptr<Game> game = Game::Create(o, error);
    if (!game) {
        e.Stopped = error;
        return e;
    }
    sk::Engine& engine = game->engine();
    engine.Module<sk::Input>();
    if (const sk::Scene* scene = engine.ActiveScene()) e.Scene = scene->Name();
    // The track's level goes into the store on the menu before anything is tapped, as if bought
    // for nothing: the hole shows it from then on, as after a purchase.
    engine.Frame(kHeadlessFrame);
    if (GameController* gc = GameController::Instance; gc && track != "none") {
        IncrementSystem* t = track == "time"   ? gc->TimeIncrementSystem
                             : track == "size" ? gc->SizeIncrementSystem
                                               : gc->SpeedIncrementSystem;
        if (!t) {
            e.Stopped = "the level has no " + track + " track";
            return e;
        }
        while (t->GetLevel() < trackLevel) t->Upgrade();
        // Read back from the track, since one that already stands higher than `trackLevel` is not
        // lowered.
        e.TrackLevel = t->GetLevel();
    }
    std::unique_ptr<BotStyle> style = FindPlayerModel("none")->MakeStyle(seed);
    Bot bot(1, false, style.get());
    // Here Step() returning false is the normal end of the play, unlike in RunCampaign.
    for (long long frames = 0; bot.Step(); ++frames) {
        if (frames > kAttemptFrameCap) {
            e.Stopped = "the try did not end";
            return e;
        }
        engine.Frame(kHeadlessFrame);
    }
    if (bot.Results().empty()) {
        e.Stopped = "the bot saw no outcome";
        return e;
    }
    const LevelOutcome& out = bot.LastOutcome();
    e.Win = out.Win;
    e.Share = out.Share;
    e.Threshold = out.Threshold;
    return e;
}

}  // namespace app
