#pragma once
// The balance run's plays, each in the calling process from a fresh store in memory: a player
// model's whole campaign, and one level alone with one track raised. They report what happened
// as records (app/BalanceRecords.h); they judge nothing.
#include <cstdint>
#include <string>

#include "app/BalanceRecords.h"
#include "app/Options.h"
#include "app/PlayerModels.h"

namespace app {

// Every level of the build list in order from the first, as `model` with `seed`: tried again
// after a loss, at most kBalanceMaxTries times, the model's upgrades bought on the menus.
BalanceCampaign RunCampaign(const Options& base, const PlayerModel& model, uint64_t seed);

// The level at build-list index `level` alone, from a fresh store, played once by the `none`
// model with `seed` after `track` ("time", "size" or "speed"; "none" for no track) was raised to
// `trackLevel` on the menu without money.
BalanceExperiment RunExperiment(const Options& base, int level, const std::string& track, int trackLevel,
                                uint64_t seed);

// The track level the experiments raise: what three purchases of one track alone change.
inline constexpr int kExperimentTrackLevel = 3;

}  // namespace app
