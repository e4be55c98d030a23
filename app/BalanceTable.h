#pragma once
// The balance report's figures: per level and player model over all seeds, and per fight level
// what one track alone changes for the player who never buys. Pure functions of the records.
#include <nlohmann/json.hpp>
#include <vector>

#include "app/BalanceRecords.h"

namespace app {

// One row per level and model, levels in build-list order and models in the order they were
// played: win rate, first-try win share, tries (median and maximum of the tries a seed spent at
// the level, mean of the tries to a win), share against threshold, money earned and spent, money
// at the menu after each loss with the upgrade levels it buys, play time from the start tap and
// from the release to the end screen, the boss's walk in won fights, units swallowed.
nlohmann::json BalanceTable(const std::vector<BalanceCampaign>& campaigns);

// One row per level of the experiments: per track, the seeds it won and the seeds in which it won
// where the level without any track was lost.
nlohmann::json PresetTable(const std::vector<BalanceExperiment>& experiments);

// The median of `v` (the mean of the two middle values for an even count); null when empty.
nlohmann::json Median(std::vector<double> v);

}  // namespace app
