#pragma once
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/PlayerModels.h"

namespace app {

// One try at one level in a campaign.
struct BalanceAttempt {
    int Level = 0;  // build-list index
    std::string Scene;
    bool Bonus = false;
    bool Win = false;
    float Share = 0.f, Threshold = 0.f;
    int Swallowed = 0, Total = 0;
    float MoneyMenu = 0.f;   // on the menu, before buying
    float MoneyStart = 0.f;  // when the level started
    float MoneyEnd = 0.f;    // when its end screen showed
    double WalkTime = -1.0;  // the boss's walk in a won fight, seconds; -1: none
};

// A player model's campaign from a fresh store: every level of the build list in order, tried
// again after a loss, with the model's upgrades bought between tries.
struct BalanceCampaign {
    std::string Model;
    uint64_t Seed = 1;
    std::vector<BalanceAttempt> Attempts;
    bool Finished = false;  // the last level was won
    std::string Stopped;    // why it ended early, when it did
};

// A campaign gives up on a level after this many lost tries.
inline constexpr int kBalanceMaxTries = 6;

BalanceCampaign RunCampaign(const Options& base, const PlayerModel& model, uint64_t seed);

nlohmann::json CampaignToJson(const BalanceCampaign& c);
// Per level and model over all seeds: win rate, share against threshold, tries needed, money
// earned and spent, the boss's walk in won fights, units swallowed against the level's total.
nlohmann::json BalanceTable(const std::vector<BalanceCampaign>& campaigns);

// --balance OUT_DIR: every model over seeds 1..--balance-seeds, one process per campaign, a
// progress bar on `err`; writes OUT_DIR/balance.json, the plots and OUT_DIR/report.html.
// Returns the exit code (1 when a campaign failed to run or the plots could not be drawn).
int RunBalance(const Options& options, std::ostream& err);

}  // namespace app
