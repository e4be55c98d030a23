#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace app {

// The plots of a balance run, each a PNG in the run's folder (the report embeds them).
inline constexpr const char* kBalancePlots[] = {"firsttry", "tries", "buys", "pacing",
                                                "presets",  "share", "money"};

// Draws the plots into `outDir` from its balance.json with tools/balance_plots.py (Debian's
// matplotlib), the bands of its band check drawn in; the plots of an earlier run are removed
// first. Empty when done, else the reason it was not.
std::string DrawPlots(const std::filesystem::path& outDir);

// The report as one page that needs nothing else: the models, the plots of `outDir` embedded
// (or `plotError` when there are none), the band check (each level against its bands, out of
// band in red, and every check), the table per level and model, and the campaigns.
std::string ReportPage(const nlohmann::json& data, const std::filesystem::path& outDir,
                       const std::string& plotError);

}  // namespace app
