// The shipped campaign against its difficulty bands (content/levels/targets.json): the whole
// balance run, every model over seeds 1-5 and the single-level runs, as `make balance` plays it.
// Each figure out of its band fails the test with its level, model and figure.
// A check the targets file marks with "knownGap" (and its reason) is reported but does not
// fail: the campaign is known to miss it, and the report shows it in red. BALANCE_TARGETS
// names another targets file (to try bands out); BALANCE_JOBS the processes at once (2 unless
// set; ctest reserves two job slots for this test).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "content/BuildList.h"
#include "content/LevelFile.h"
#include "tests/balance/BalanceFixture.h"

namespace {

TEST_F(BalanceRunTest, ShippedCampaignMeetsItsBands) {
    const char* env = std::getenv("BALANCE_TARGETS");
    const std::filesystem::path targets =
        env && *env ? std::filesystem::path(env) : DefaultLevelsDir() / "targets.json";
    AppRun r = Balance({"--balance-targets", targets.string()});
    ASSERT_LE(r.exitCode, 1) << r.err;
    nlohmann::json data = Data();
    ASSERT_TRUE(data.contains("bands")) << r.err;
    size_t checked = 0;
    for (const nlohmann::json& b : data["bands"]) {
        if (b["skipped"].get<bool>()) continue;
        ++checked;
        const std::string known = b.value("knownGap", "");
        if (!b["ok"].get<bool>() && !known.empty()) {
            std::cout << "known gap, band " << b["band"].get<int>() << ": " << b["message"].get<std::string>()
                      << "\n";
            continue;
        }
        if (!b["ok"].get<bool>())
            ADD_FAILURE() << "band " << b["band"].get<int>() << " (" << b["what"].get<std::string>()
                          << "): " << b["message"].get<std::string>();
    }
    EXPECT_GT(checked, 0u) << "no band was checked";
    EXPECT_EQ(checked, data["bands"].size()) << "every model is played, so every band is checked";
}

}  // namespace
