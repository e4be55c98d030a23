/*
 * Folds the records of played campaigns and of single-track experiments into JSON arrays of rows.
 * BalanceTable first gathers which levels and models occur, then scans the campaigns again for
 * each pair and collects samples in vectors, which Mean, Max and Median turn into one figure each.
 * PresetTable also takes two passes: it files the outcomes by level, track and seed, then holds
 * each track against the "none" runs of the same seeds. Nothing is kept between calls.
 */
#include "app/BalanceTable.h"

#include <algorithm>
#include <map>
#include <string>

using nlohmann::json;

namespace app {
namespace {

// Null for no samples, so that a level nobody won shows no figure instead of a zero.
json Mean(const std::vector<double>& v) {
    if (v.empty()) return nullptr;
    double s = 0.0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

json Max(const std::vector<double>& v) {
    if (v.empty()) return nullptr;
    return *std::max_element(v.begin(), v.end());
}

}  // namespace

// Takes a copy because it sorts. {3, 1, 2} gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
json Median(std::vector<double> v) {
    if (v.empty()) return nullptr;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

json BalanceTable(const std::vector<BalanceCampaign>& campaigns) {
    // The map sorts the rows by level number, and emplace keeps the first scene name seen for a
    // level.
    std::map<int, std::string> levels;
    std::vector<std::string> models;
    for (const BalanceCampaign& c : campaigns) {
        // A search in a vector keeps the models in the order they were played; a set would sort
        // them by name.
        if (std::find(models.begin(), models.end(), c.Model) == models.end()) models.push_back(c.Model);
        for (const BalanceAttempt& a : c.Attempts) levels.emplace(a.Level, a.Scene);
    }
    json rows = json::array();
    for (const auto& [level, scene] : levels) {
        for (const std::string& model : models) {
            std::vector<double> shares, walks, swallowed, triesToWin, triesSpent, earned, spent, wonPays;
            std::vector<double> playTimes, releaseTimes;
            json lossMenus = json::array();
            std::vector<double> lossBuys;
            int attempts = 0, wins = 0, reached = 0, won = 0, firstWins = 0, total = 0;
            float threshold = 0.f;
            bool bonus = false;
            for (const BalanceCampaign& c : campaigns) {
                if (c.Model != model) continue;
                // Tries of this campaign at this level. The records must be in play order, since
                // the first one found counts as the first try.
                int mine = 0;
                double e = 0.0, s = 0.0;
                bool wonHere = false;
                for (const BalanceAttempt& a : c.Attempts) {
                    if (a.Level != level) continue;
                    ++mine;
                    ++attempts;
                    shares.push_back(a.Share);
                    swallowed.push_back(a.Swallowed);
                    // These three are overwritten by each try, so the row shows those of the last
                    // one.
                    threshold = a.Threshold;
                    total = a.Total;
                    bonus = a.Bonus;
                    // With 100 on the menu, 60 at the start and 90 at the end, a try adds 30 to
                    // the earned sum and 40 to the spent sum.
                    e += a.MoneyEnd - a.MoneyStart;
                    s += a.MoneyMenu - a.MoneyStart;
                    if (a.PlayTime) playTimes.push_back(*a.PlayTime);
                    if (a.ReleaseToEnd) releaseTimes.push_back(*a.ReleaseToEnd);
                    // A try after a loss: its menu shows what the lost one left.
                    if (mine > 1) {
                        lossMenus.push_back({{"seed", c.Seed}, {"money", a.MoneyMenu}, {"buys", a.MenuBuys}});
                        lossBuys.push_back(a.MenuBuys);
                    }
                    if (a.Win) {
                        ++wins;
                        wonHere = true;
                        if (mine == 1) ++firstWins;
                        wonPays.push_back(a.MoneyEnd - a.MoneyStart);
                        if (a.WalkTime) walks.push_back(*a.WalkTime);
                    }
                }
                // A campaign that never got to this level must not enter the averages as a zero.
                if (!mine) continue;
                ++reached;
                earned.push_back(e);
                spent.push_back(s);
                triesSpent.push_back(mine);
                // Only campaigns that won count here, while triesSpent has the losers too. One
                // that won with 3 tries and one that gave 5 without a win make tries 3,
                // triesMedian 4 and triesMax 5.
                if (wonHere) {
                    ++won;
                    triesToWin.push_back(mine);
                }
            }
            // Needed before the row is built: min_element would have nothing to point at and the
            // rates would divide by zero. One attempt also means that reached is at least 1.
            if (!attempts) continue;
            json share = {{"mean", Mean(shares)},
                          {"min", *std::min_element(shares.begin(), shares.end())},
                          {"max", *std::max_element(shares.begin(), shares.end())}};
            // The two rates have different bases: tries for winRate, campaigns for
            // firstTryWinShare. If one campaign wins at once and another at its fourth try, they
            // are 2 / 5 = 0.4 and 1 / 2 = 0.5.
            rows.push_back({{"level", level},
                            {"scene", scene},
                            {"model", model},
                            {"bonus", bonus},
                            {"attempts", attempts},
                            {"seedsReached", reached},
                            {"seedsWon", won},
                            {"winRate", static_cast<double>(wins) / attempts},
                            {"firstTryWinShare", static_cast<double>(firstWins) / reached},
                            {"share", share},
                            {"threshold", threshold},
                            {"tries", Mean(triesToWin)},
                            {"triesMedian", Median(triesSpent)},
                            {"triesMax", Max(triesSpent)},
                            {"moneyEarned", Mean(earned)},
                            {"moneySpent", Mean(spent)},
                            {"winPays", Median(wonPays)},
                            {"lossMenus", lossMenus},
                            {"lossBuysMedian", Median(lossBuys)},
                            {"playTime", Median(playTimes)},
                            {"releaseToEnd", Median(releaseTimes)},
                            {"walkTime", Mean(walks)},
                            {"swallowed", Mean(swallowed)},
                            {"total", total}});
        }
    }
    return rows;
}

json PresetTable(const std::vector<BalanceExperiment>& experiments) {
    // level -> track -> seed -> won
    std::map<int, std::map<std::string, std::map<uint64_t, bool>>> won;
    std::map<int, std::string> scenes;
    std::map<std::string, int> trackLevels;
    for (const BalanceExperiment& e : experiments) {
        // An experiment with a stop reason has no outcome to compare.
        if (!e.Stopped.empty()) continue;
        // A later record of the same level, track and seed replaces the earlier one, so a seed
        // counts once.
        won[e.Level][e.Track][e.Seed] = e.Win;
        scenes[e.Level] = e.Scene;
        if (e.Track != "none") trackLevels[e.Track] = e.TrackLevel;
    }
    json rows = json::array();
    for (const auto& [level, tracks] : won) {
        auto base = tracks.find("none");
        json row = {{"level", level}, {"scene", scenes[level]}};
        // Counts the seeds of the bare runs only; a track may have been played with others.
        row["seeds"] = base == tracks.end() ? 0 : base->second.size();
        row["noneWins"] = 0;
        if (base != tracks.end())
            for (const auto& [seed, w] : base->second)
                row["noneWins"] = row["noneWins"].get<int>() + (w ? 1 : 0);
        for (const auto& [track, seeds] : tracks) {
            if (track == "none") continue;
            int wins = 0, turned = 0;
            for (const auto& [seed, w] : seeds) {
                wins += w;
                // A win counts as turned only if the same seed was played bare and lost. With seed
                // 1 won bare and seed 2 lost, a track that wins both has wins 2 and turned 1.
                bool lostBare = base != tracks.end() && base->second.count(seed) && !base->second.at(seed);
                turned += w && lostBare;
            }
            row[track] = {{"trackLevel", trackLevels[track]}, {"wins", wins}, {"turned", turned}};
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace app
