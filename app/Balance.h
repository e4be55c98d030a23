#pragma once
// The balance report: the build list played as the player models (app/PlayerModels.h), each over
// seeds, in processes of their own (app/BalancePool.h), kept as records (app/BalanceRecords.h),
// turned into figures (app/BalanceTable.h), held against the difficulty bands of the levels'
// targets file (app/BalanceBands.h) and written as a page (app/BalanceReport.h). Headless only.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "app/BalanceRecords.h"
#include "app/Options.h"
#include "app/PlayerModels.h"

namespace app {

BalanceCampaign RunCampaign(const Options& base, const PlayerModel& model, uint64_t seed);

// The level at build-list index `level` alone, from a fresh store, played once by the `none`
// model with `seed` after `track` ("time", "size" or "speed"; "none" for no track) was raised to
// `trackLevel` on the menu without money.
BalanceExperiment RunExperiment(const Options& base, int level, const std::string& track, int trackLevel,
                                uint64_t seed);

// The track level the experiments store: what three purchases of one track alone change.
inline constexpr int kExperimentTrackLevel = 3;

// --balance OUT_DIR: the models of --balance-models (all by default) over seeds
// 1..--balance-seeds, and, when `none` is among them, every fight level alone with time or size
// at kExperimentTrackLevel and without; a progress bar on `err`; writes OUT_DIR/balance.json, the
// plots and OUT_DIR/report.html, and prints the band check on `err`. Returns the exit code: 1 when
// a job failed to run or the plots could not be drawn (levels out of their bands are reported,
// not failed), 2 for levels or a targets file that cannot be used.
int RunBalance(const Options& options, std::ostream& err);

}  // namespace app
