#include "app/Balance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>

#include "app/BalanceBands.h"
#include "app/BalancePool.h"
#include "app/BalanceReport.h"
#include "app/BalanceTable.h"
#include "app/Bot.h"
#include "app/Game.h"
#include "app/Headless.h"
#include "content/LevelFile.h"
#include "game/army/Boss.h"
#include "game/army/BossController.h"
#include "game/flow/GameController.h"
#include "game/flow/IncrementSystem.h"
#include "game/flow/MainGameManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/TextFile.h"
#include "platform/input/Input.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace app {
namespace {

// An attempt that has not ended after this long has hung.
constexpr long long kAttemptFrameCap = 60LL * 60 * 5;

// The balance files are written whole or not at all.
bool WriteFileAtomically(const fs::path& p, const std::string& text, std::ostream& err) {
    std::string error;
    if (sk::WriteTextFile(p, text, error)) return true;
    err << "sinkhole: " << p.string() << ": cannot write: " << error << "\n";
    return false;
}

void Progress(std::ostream& err, size_t done, size_t total, double seconds) {
    const int width = 30;
    int filled = total ? static_cast<int>(width * done / total) : width;
    err << "\rbalance [" << std::string(filled, '#') << std::string(width - filled, '.') << "] " << done
        << "/" << total << " runs, " << static_cast<int>(seconds) << " s" << std::flush;
}

// Upgrade levels `money` buys on this menu, the cheapest track first each time, at the prices
// the buttons show and rising by each track's factor.
int UpgradeLevelsFor(float money, const GameController& gc) {
    struct Track {
        float price, multiplier;
        int level, max;
    };
    std::vector<Track> tracks;
    for (IncrementSystem* t : {gc.TimeIncrementSystem, gc.SizeIncrementSystem, gc.SpeedIncrementSystem})
        if (t && t->GetIsUpgradable())
            tracks.push_back({t->GetPrice(), t->Multiplier, t->GetLevel(), t->MaxLevel});
    int bought = 0;
    for (; bought < 1000; ++bought) {
        Track* best = nullptr;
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

Options RunOptions(const Options& base, uint64_t seed) {
    Options o = base;
    o.Headless = true;
    o.Seed = seed;
    o.DataDir.reset();  // a fresh store in memory
    o.Balance.reset();
    return o;
}

// The levels of the run, in build-list order.
struct LevelInfo {
    int Index;
    std::string Scene;
    bool Bonus;
};

std::vector<LevelInfo> ListLevels(const Options& options) {
    std::vector<LevelFile> files =
        options.LevelFile ? std::vector<LevelFile>{LoadLevelFile(*options.LevelFile)}
                          : LoadLevelFiles((options.LevelsDir ? *options.LevelsDir : DefaultLevelsDir()) /
                                           "buildlist.json");
    std::vector<LevelInfo> levels;
    for (size_t i = 0; i < files.size(); ++i)
        levels.push_back({static_cast<int>(i), files[i].Path.stem().string(), files[i].IsBonusLevel});
    return levels;
}

json LevelsJson(const std::vector<LevelInfo>& levels) {
    json out = json::array();
    int fight = 0;
    for (const LevelInfo& l : levels)
        out.push_back({{"index", l.Index},
                       {"position", l.Index + 1},
                       {"scene", l.Scene},
                       {"bonus", l.Bonus},
                       {"fight", l.Bonus ? json(nullptr) : json(++fight)}});
    return out;
}

template <class Record>
bool ReadRecords(const fs::path& file, std::vector<Record>& out, std::ostream& err) {
    std::string text, error;
    if (!sk::ReadTextFile(file, text, error)) {
        err << "sinkhole: " << file.string() << ": " << error << "\n";
        return false;
    }
    try {
        json j = json::parse(text);
        if (j.is_array())
            for (const json& x : j) FromJson(x, out.emplace_back());
        else
            FromJson(j, out.emplace_back());
    } catch (const json::exception& e) {
        err << "sinkhole: " << file.string() << ": " << e.what() << "\n";
        return false;
    }
    return true;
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
    std::unique_ptr<BotStyle> style = model.MakeStyle(seed);
    Bot bot(1 << 20, model.BuysUpgrades, style.get());
    const int lastLevel = engine.SceneCount() - 1;

    std::map<int, int> tries;
    int attempt = 0;
    size_t outcomes = 0;
    double startAt = -1.0, releaseAt = -1.0, walkStart = -1.0;
    long long attemptFrames = 0;
    BalanceAttempt cur;
    for (;;) {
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
            if (startAt >= 0.0) cur.PlayTime = t - startAt;
            if (o.Fight && releaseAt >= 0.0) cur.ReleaseToEnd = t - releaseAt;
            if (!cur.Win) cur.WalkTime.reset();
            c.Attempts.push_back(cur);
            const int n = ++tries[cur.Level];
            if (cur.Win && cur.Level >= lastLevel) {
                c.Finished = true;
                break;
            }
            if (!cur.Win && n >= kBalanceMaxTries) {
                c.Stopped = "lost " + cur.Scene + " " + std::to_string(n) + " times";
                break;
            }
        }
        engine.Frame(kHeadlessFrame);
        const double now = engine.TimeSinceLevelLoad();
        gc = GameController::Instance;
        MainGameManager* mgm = MainGameManager::Instance();
        if (startAt < 0.0 && mgm && gc && mgm->GameScreen() == EGameScreen::GAME) {
            startAt = now;
            cur.MoneyStart = gc->MoneyTotalIncome;
        }
        if (startAt >= 0.0 && releaseAt < 0.0 && gc && !gc->GetIsCollectingSoldiers()) releaseAt = now;
        if (BossController* bc = BossController::Instance; bc && bc->BossComp) {
            const std::string state = bc->BossComp->GetStateName();
            if (state == "walking" && walkStart < 0.0) walkStart = now;
            if (state == "dead" && walkStart >= 0.0 && !cur.WalkTime) cur.WalkTime = now - walkStart;
        }
        if (++attemptFrames > kAttemptFrameCap) {
            c.Stopped = "a try at " + cur.Scene + " did not end";
            break;
        }
    }
    return c;
}

BalanceExperiment RunExperiment(const Options& base, int level, const std::string& track, int trackLevel,
                                uint64_t seed) {
    BalanceExperiment e;
    e.Level = level;
    e.Track = track;
    e.TrackLevel = track == "none" ? 0 : trackLevel;
    e.Seed = seed;
    Options o = RunOptions(base, seed);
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
        while (t->GetLevel() < trackLevel && !t->IsAtMax()) t->Upgrade();
        e.TrackLevel = t->GetLevel();
    }
    std::unique_ptr<BotStyle> style = FindPlayerModel("none")->MakeStyle(seed);
    Bot bot(1, false, style.get());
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

int RunBalance(const Options& options, std::ostream& err) {
    const fs::path outDir = *options.Balance;
    std::error_code ec;
    fs::create_directories(outDir / "campaigns", ec);
    if (!ec) fs::create_directories(outDir / "experiments", ec);
    if (ec) {
        err << "sinkhole: " << outDir.string() << ": " << ec.message() << "\n";
        return 2;
    }
    // The levels must load before any campaign starts: one clear message instead of many.
    std::vector<LevelInfo> levels;
    {
        std::string error;
        Options check = options;
        check.Balance.reset();
        sk::Log::SetEcho(false);
        if (!Game::Create(check, error)) {
            err << "sinkhole: " << error << "\n";
            return 2;
        }
        try {
            levels = ListLevels(options);
        } catch (const LevelFileError& e) {
            err << "sinkhole: " << e.what() << "\n";
            return 2;
        }
    }
    // The bands, before anything runs: a broken targets file costs no run.
    json targets;
    std::optional<fs::path> targetsFile = options.BalanceTargets;
    if (!targetsFile && !options.LevelFile) {
        fs::path beside = (options.LevelsDir ? *options.LevelsDir : DefaultLevelsDir()) / "targets.json";
        if (fs::exists(beside)) targetsFile = beside;
    }
    if (targetsFile) {
        std::string error;
        if (!LoadTargets(*targetsFile, targets, error)) {
            err << "sinkhole: " << error << "\n";
            return 2;
        }
    }

    std::vector<const PlayerModel*> models;
    for (const PlayerModel& m : PlayerModels())
        if (options.BalanceModels.empty() ||
            std::find(options.BalanceModels.begin(), options.BalanceModels.end(), m.Name) !=
                options.BalanceModels.end())
            models.push_back(&m);

    // Players who buy upgrades get furthest and grow the biggest armies: theirs are the long
    // campaigns, started first; the short single-level runs fill the gaps at the end.
    std::vector<PoolJob> jobs;
    std::vector<fs::path> campaignFiles, experimentFiles;
    auto addCampaigns = [&](bool buyers) {
        for (const PlayerModel* m : models) {
            if (m->BuysUpgrades != buyers) continue;
            for (int s = 1; s <= options.BalanceSeeds; ++s) {
                fs::path file = outDir / "campaigns" / (m->Name + "-" + std::to_string(s) + ".json");
                campaignFiles.push_back(file);
                jobs.push_back(
                    {"the campaign " + m->Name + " seed " + std::to_string(s), [&options, m, s, file] {
                         sk::Log::SetEcho(false);
                         BalanceCampaign c = RunCampaign(options, *m, static_cast<uint64_t>(s));
                         return WriteFileAtomically(file, ToJson(c).dump(), std::cerr);
                     }});
            }
        }
    };
    addCampaigns(true);
    addCampaigns(false);
    const bool experiments = std::find_if(models.begin(), models.end(), [](const PlayerModel* m) {
                                 return m->Name == "none";
                             }) != models.end();
    if (experiments) {
        for (const LevelInfo& l : levels) {
            if (l.Bonus) continue;
            for (const char* track : {"none", "time", "size"}) {
                fs::path file = outDir / "experiments" / (l.Scene + "-" + track + ".json");
                experimentFiles.push_back(file);
                std::string name = "the single-level run of " + l.Scene + " with " + track;
                int index = l.Index;
                std::string t = track;
                jobs.push_back({name, [&options, index, t, file] {
                                    sk::Log::SetEcho(false);
                                    json out = json::array();
                                    for (int s = 1; s <= options.BalanceSeeds; ++s)
                                        out.push_back(
                                            ToJson(RunExperiment(options, index, t, kExperimentTrackLevel,
                                                                 static_cast<uint64_t>(s))));
                                    return WriteFileAtomically(file, out.dump(), std::cerr);
                                }});
            }
        }
    }
    for (const fs::path& f : campaignFiles) fs::remove(f, ec);
    for (const fs::path& f : experimentFiles) fs::remove(f, ec);

    auto began = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    };
    Progress(err, 0, jobs.size(), 0.0);
    size_t failures = RunInProcesses(jobs, BalanceParallelism(), err,
                                     [&](size_t done) { Progress(err, done, jobs.size(), seconds()); });
    err << "\n";

    std::vector<BalanceCampaign> campaigns;
    std::vector<BalanceExperiment> runs;
    for (const fs::path& f : campaignFiles)
        if (fs::exists(f) && !ReadRecords(f, campaigns, err)) ++failures;
    // The models in their own order, each by seed.
    auto rank = [&](const BalanceCampaign& c) {
        return std::find_if(models.begin(), models.end(),
                            [&](const PlayerModel* m) { return m->Name == c.Model; }) -
               models.begin();
    };
    std::stable_sort(campaigns.begin(), campaigns.end(),
                     [&](const BalanceCampaign& a, const BalanceCampaign& b) {
                         return rank(a) != rank(b) ? rank(a) < rank(b) : a.Seed < b.Seed;
                     });
    for (const fs::path& f : experimentFiles)
        if (fs::exists(f) && !ReadRecords(f, runs, err)) ++failures;
    for (const BalanceCampaign& c : campaigns)
        if (c.Attempts.empty() && !c.Stopped.empty()) {
            err << "sinkhole: the campaign " << c.Model << " seed " << c.Seed << ": " << c.Stopped << "\n";
            ++failures;
        }

    json data;
    json modelsJson = json::array();
    for (const PlayerModel* m : models)
        modelsJson.push_back({{"name", m->Name}, {"description", m->Description}});
    json seeds = json::array();
    for (int s = 1; s <= options.BalanceSeeds; ++s) seeds.push_back(s);
    json campaignJson = json::array(), runJson = json::array();
    for (const BalanceCampaign& c : campaigns) campaignJson.push_back(ToJson(c));
    for (const BalanceExperiment& e : runs) runJson.push_back(ToJson(e));
    data["models"] = modelsJson;
    data["seeds"] = seeds;
    data["levels"] = LevelsJson(levels);
    data["maxTries"] = kBalanceMaxTries;
    data["experimentTrackLevel"] = kExperimentTrackLevel;
    data["rows"] = BalanceTable(campaigns);
    data["presets"] = PresetTable(runs);
    data["campaigns"] = campaignJson;
    data["experiments"] = runJson;
    data["seconds"] = seconds();
    std::vector<BandCheck> checks;
    if (targetsFile) {
        std::string error;
        checks = CheckBands(data, targets, error);
        if (!error.empty()) {
            err << "sinkhole: " << targetsFile->string() << ": " << error << "\n";
            return 2;
        }
        data["targets"] = targetsFile->string();
        json bands = json::array();
        for (const BandCheck& b : checks) bands.push_back(ToJson(b));
        data["bands"] = bands;
    }
    if (!WriteFileAtomically(outDir / "balance.json", data.dump(1), err)) return 1;
    std::string plotError = DrawPlots(outDir);
    if (!plotError.empty()) err << "sinkhole: warning: plots left out of the report: " << plotError << "\n";
    if (!WriteFileAtomically(outDir / "report.html", ReportPage(data, outDir, plotError), err)) return 1;
    if (targetsFile)
        PrintBandSummary(checks, err);
    else
        err << "balance: no targets file beside the build list; no bands checked\n";
    err << "balance: wrote " << (outDir / "report.html").string() << " and balance.json in "
        << static_cast<int>(seconds()) << " s\n";
    return failures || !plotError.empty() ? 1 : 0;
}

}  // namespace app
