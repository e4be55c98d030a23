#include "app/Balance.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <thread>

#include "app/BalanceReport.h"
#include "app/Game.h"
#include "app/Headless.h"
#include "game/army/Boss.h"
#include "game/army/BossController.h"
#include "game/army/SoldiersController.h"
#include "game/flow/GameController.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayerController.h"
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

json Mean(const std::vector<double>& v) {
    if (v.empty()) return nullptr;
    double s = 0.0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

// The balance files are written whole or not at all; their callers say which one failed.
bool WriteFileAtomically(const fs::path& p, const std::string& text) {
    std::string error;
    return sk::WriteTextFile(p, text, error);
}

void Progress(std::ostream& err, size_t done, size_t total, double seconds) {
    const int width = 30;
    int filled = total ? static_cast<int>(width * done / total) : width;
    err << "\rbalance [" << std::string(filled, '#') << std::string(width - filled, '.') << "] " << done
        << "/" << total << " campaigns, " << static_cast<int>(seconds) << " s" << std::flush;
}

}  // namespace

BalanceCampaign RunCampaign(const Options& base, const PlayerModel& model, uint64_t seed) {
    BalanceCampaign c;
    c.Model = model.Name;
    c.Seed = seed;
    Options o = base;
    o.Headless = true;
    o.Seed = seed;
    o.DataDir.reset();  // a fresh store in memory
    o.Balance.reset();
    std::string error;
    auto game = Game::Create(o, error);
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
    const sk::Scene* scene = nullptr;
    double lastTime = -1.0, walkStart = -1.0;
    bool started = false;
    size_t outcomes = 0;
    long long attemptFrames = 0;
    BalanceAttempt cur;
    for (;;) {
        if (!bot.Step()) {
            c.Stopped = "the bot stopped at " + cur.Scene;
            break;
        }
        engine.Frame(kHeadlessFrame);
        sk::Scene* now = engine.ActiveScene();
        GameController* gc = GameController::Instance;
        MainGameManager* mgm = MainGameManager::Instance();
        double t = engine.TimeSinceLevelLoad();
        if (now != scene || t < lastTime) {
            scene = now;
            cur = BalanceAttempt{};
            cur.Level = now ? now->BuildIndex() : -1;
            cur.Scene = now ? now->Name() : "";
            cur.MoneyMenu = gc ? gc->MoneyTotalIncome : 0.f;
            started = false;
            walkStart = -1.0;
            attemptFrames = 0;
        }
        lastTime = t;
        if (!started && mgm && gc && mgm->GameScreen() == EGameScreen::GAME) {
            started = true;
            cur.MoneyStart = gc->MoneyTotalIncome;
        }
        if (BossController* bc = BossController::Instance; bc && bc->BossComp) {
            std::string state = bc->BossComp->GetStateName();
            if (state == "walking" && walkStart < 0.0) walkStart = t;
            if (state == "dead" && walkStart >= 0.0 && cur.WalkTime < 0.0) cur.WalkTime = t - walkStart;
        }
        if (bot.Results().size() != outcomes) {
            outcomes = bot.Results().size();
            cur.Win = mgm && mgm->GameWin();
            cur.Bonus = gc && gc->IsBonusLevel;
            if (SoldiersController* sc = SoldiersController::Instance) {
                cur.Share = sc->GetFightShare();
                cur.Threshold = sc->GetFightThreshold();
                cur.Total = static_cast<int>(sc->SoldiersArray.size());
            }
            if (PlayerController* hole = PlayerController::Instance; hole && hole->GetCollectedSoldiersList())
                cur.Swallowed = static_cast<int>(hole->GetCollectedSoldiersList()->size());
            cur.MoneyEnd = gc ? gc->MoneyTotalIncome : 0.f;
            if (!cur.Win) cur.WalkTime = -1.0;
            c.Attempts.push_back(cur);
            int n = ++tries[cur.Level];
            if (cur.Win && cur.Level >= lastLevel) {
                c.Finished = true;
                break;
            }
            if (!cur.Win && n >= kBalanceMaxTries) {
                c.Stopped = "lost " + cur.Scene + " " + std::to_string(n) + " times";
                break;
            }
        }
        if (++attemptFrames > kAttemptFrameCap) {
            c.Stopped = "a try at " + cur.Scene + " did not end";
            break;
        }
    }
    return c;
}

json CampaignToJson(const BalanceCampaign& c) {
    json attempts = json::array();
    for (const BalanceAttempt& a : c.Attempts)
        attempts.push_back({{"level", a.Level},
                            {"scene", a.Scene},
                            {"bonus", a.Bonus},
                            {"win", a.Win},
                            {"share", a.Share},
                            {"threshold", a.Threshold},
                            {"swallowed", a.Swallowed},
                            {"total", a.Total},
                            {"moneyMenu", a.MoneyMenu},
                            {"moneyStart", a.MoneyStart},
                            {"moneyEnd", a.MoneyEnd},
                            {"walkTime", a.WalkTime >= 0.0 ? json(a.WalkTime) : json(nullptr)}});
    return {{"model", c.Model},
            {"seed", c.Seed},
            {"finished", c.Finished},
            {"stopped", c.Stopped},
            {"attempts", attempts}};
}

json BalanceTable(const std::vector<BalanceCampaign>& campaigns) {
    // Levels in build-list order, models in the order they were played.
    std::map<int, std::string> levels;
    std::vector<std::string> models;
    for (const BalanceCampaign& c : campaigns) {
        if (std::find(models.begin(), models.end(), c.Model) == models.end()) models.push_back(c.Model);
        for (const BalanceAttempt& a : c.Attempts) levels.emplace(a.Level, a.Scene);
    }
    json rows = json::array();
    for (const auto& [level, scene] : levels) {
        for (const std::string& model : models) {
            std::vector<double> shares, walks, swallowed, triesToWin, earned, spent;
            int attempts = 0, wins = 0, reached = 0, won = 0, total = 0;
            float threshold = 0.f;
            bool bonus = false;
            for (const BalanceCampaign& c : campaigns) {
                if (c.Model != model) continue;
                int mine = 0;
                double e = 0.0, s = 0.0;
                bool wonHere = false;
                for (const BalanceAttempt& a : c.Attempts) {
                    if (a.Level != level) continue;
                    ++mine;
                    ++attempts;
                    shares.push_back(a.Share);
                    swallowed.push_back(a.Swallowed);
                    threshold = a.Threshold;
                    total = a.Total;
                    bonus = a.Bonus;
                    e += a.MoneyEnd - a.MoneyStart;
                    s += a.MoneyMenu - a.MoneyStart;
                    if (a.Win) {
                        ++wins;
                        wonHere = true;
                        if (a.WalkTime >= 0.0) walks.push_back(a.WalkTime);
                    }
                }
                if (!mine) continue;
                ++reached;
                earned.push_back(e);
                spent.push_back(s);
                if (wonHere) {
                    ++won;
                    triesToWin.push_back(mine);
                }
            }
            if (!attempts) continue;
            json share = {{"mean", Mean(shares)},
                          {"min", *std::min_element(shares.begin(), shares.end())},
                          {"max", *std::max_element(shares.begin(), shares.end())}};
            rows.push_back({{"level", level},
                            {"scene", scene},
                            {"model", model},
                            {"bonus", bonus},
                            {"attempts", attempts},
                            {"seedsReached", reached},
                            {"seedsWon", won},
                            {"winRate", static_cast<double>(wins) / attempts},
                            {"share", share},
                            {"threshold", threshold},
                            {"tries", Mean(triesToWin)},
                            {"moneyEarned", Mean(earned)},
                            {"moneySpent", Mean(spent)},
                            {"walkTime", Mean(walks)},
                            {"swallowed", Mean(swallowed)},
                            {"total", total}});
        }
    }
    return rows;
}

int RunBalance(const Options& options, std::ostream& err) {
    const fs::path outDir = *options.Balance;
    std::error_code ec;
    fs::create_directories(outDir / "campaigns", ec);
    if (ec) {
        err << "sinkhole: " << outDir.string() << ": " << ec.message() << "\n";
        return 2;
    }
    // The levels must load before any campaign starts: one clear message instead of 25.
    {
        std::string error;
        Options check = options;
        check.Balance.reset();
        sk::Log::SetEcho(false);
        if (!Game::Create(check, error)) {
            err << "sinkhole: " << error << "\n";
            return 2;
        }
    }
    struct Job {
        const PlayerModel* model;
        uint64_t seed;
        fs::path file;
    };
    std::vector<Job> jobs;
    for (const PlayerModel& m : PlayerModels())
        for (int s = 1; s <= options.BalanceSeeds; ++s)
            jobs.push_back({&m, static_cast<uint64_t>(s),
                            outDir / "campaigns" / (m.Name + "-" + std::to_string(s) + ".json")});
    for (const Job& j : jobs) fs::remove(j.file, ec);

    // Players who buy upgrades get furthest and grow the biggest armies: theirs are the long
    // campaigns, started first. All at once up to twice the cores: the report waits for the
    // longest campaign anyway.
    std::vector<size_t> order(jobs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_partition(order.begin(), order.end(), [&](size_t i) { return jobs[i].model->BuysUpgrades; });
    unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    size_t parallel = std::min<size_t>(jobs.size(), 2 * hw);
    if (const char* env = std::getenv("BALANCE_JOBS"); env && std::atoi(env) > 0)
        parallel = static_cast<size_t>(std::atoi(env));

    auto began = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    };
    std::map<pid_t, size_t> running;
    size_t next = 0, done = 0;
    int failures = 0;
    std::cout.flush();
    std::fflush(nullptr);
    Progress(err, 0, jobs.size(), 0.0);
    while (done < jobs.size()) {
        while (next < jobs.size() && running.size() < parallel) {
            const Job& job = jobs[order[next]];
            pid_t pid = fork();
            if (pid == 0) {
                // The campaign in a process of its own; only its file comes back.
                sk::Log::SetEcho(false);
                BalanceCampaign c = RunCampaign(options, *job.model, job.seed);
                bool ok = WriteFileAtomically(job.file, CampaignToJson(c).dump());
                std::_Exit(ok ? 0 : 1);
            }
            if (pid < 0) {
                err << "\nsinkhole: cannot start a campaign process\n";
                return 1;
            }
            running[pid] = order[next++];
        }
        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) break;
        auto it = running.find(pid);
        if (it == running.end()) continue;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failures;
            err << "\nsinkhole: the campaign " << jobs[it->second].model->Name << " seed "
                << jobs[it->second].seed << " failed\n";
        }
        running.erase(it);
        Progress(err, ++done, jobs.size(), seconds());
    }
    err << "\n";

    std::vector<BalanceCampaign> campaigns;
    json campaignJson = json::array();
    for (const Job& j : jobs) {
        if (!fs::exists(j.file)) continue;
        std::string text, readError;
        if (!sk::ReadTextFile(j.file, text, readError)) continue;
        json cj = json::parse(text, nullptr, false);
        if (cj.is_discarded()) continue;
        BalanceCampaign c;
        c.Model = cj["model"];
        c.Seed = cj["seed"];
        c.Finished = cj["finished"];
        c.Stopped = cj["stopped"];
        for (const json& a : cj["attempts"]) {
            BalanceAttempt x;
            x.Level = a["level"];
            x.Scene = a["scene"];
            x.Bonus = a["bonus"];
            x.Win = a["win"];
            x.Share = a["share"];
            x.Threshold = a["threshold"];
            x.Swallowed = a["swallowed"];
            x.Total = a["total"];
            x.MoneyMenu = a["moneyMenu"];
            x.MoneyStart = a["moneyStart"];
            x.MoneyEnd = a["moneyEnd"];
            x.WalkTime = a["walkTime"].is_null() ? -1.0 : a["walkTime"].get<double>();
            c.Attempts.push_back(x);
        }
        campaigns.push_back(std::move(c));
        campaignJson.push_back(std::move(cj));
    }
    json data;
    json models = json::array();
    for (const PlayerModel& m : PlayerModels())
        models.push_back({{"name", m.Name}, {"description", m.Description}});
    json seeds = json::array();
    for (int s = 1; s <= options.BalanceSeeds; ++s) seeds.push_back(s);
    json levels = json::array();
    {
        std::map<int, std::string> seen;
        for (const BalanceCampaign& c : campaigns)
            for (const BalanceAttempt& a : c.Attempts) seen.emplace(a.Level, a.Scene);
        for (const auto& [i, name] : seen) levels.push_back({{"index", i}, {"scene", name}});
    }
    data["models"] = models;
    data["seeds"] = seeds;
    data["levels"] = levels;
    data["maxTries"] = kBalanceMaxTries;
    data["rows"] = BalanceTable(campaigns);
    data["campaigns"] = campaignJson;
    data["seconds"] = seconds();
    if (!WriteFileAtomically(outDir / "balance.json", data.dump(1))) {
        err << "sinkhole: " << (outDir / "balance.json").string() << ": cannot write\n";
        return 1;
    }
    std::string plotError = DrawPlots(outDir);
    if (!plotError.empty()) err << "sinkhole: warning: plots left out of the report: " << plotError << "\n";
    if (!WriteFileAtomically(outDir / "report.html", ReportPage(data, outDir, plotError))) {
        err << "sinkhole: " << (outDir / "report.html").string() << ": cannot write\n";
        return 1;
    }
    err << "balance: wrote " << (outDir / "report.html").string() << " and balance.json in "
        << static_cast<int>(seconds()) << " s\n";
    return failures || !plotError.empty() ? 1 : 0;
}

}  // namespace app
