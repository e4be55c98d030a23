#pragma once
// The balance report: the build list played as the player models (app/PlayerModels.h), each over
// seeds (app/BalanceCampaign.h), in processes of their own (app/BalancePool.h), kept as records
// (app/BalanceRecords.h), turned into figures (app/BalanceTable.h), held against the difficulty
// bands of the levels' targets file (app/BalanceBands.h) and written as a page
// (app/BalanceReport.h). Headless only; a desktop tool (the page has no processes to fork).
#include <iosfwd>

#include "app/Options.h"

namespace app {

// --balance OUT_DIR: the models of --balance-models (all by default) over seeds
// 1..--balance-seeds, and, when `none` is among them, every fight level alone with time or size
// at kExperimentTrackLevel and without; a progress bar on `err`; writes OUT_DIR/balance.json, the
// plots and OUT_DIR/report.html, and prints the band check on `err`. Returns the exit code: 1 when
// a job failed to run or the plots could not be drawn (levels out of their bands are reported,
// not failed), 2 for levels or a targets file that cannot be used.
int RunBalance(const Options& options, std::ostream& err);

}  // namespace app
