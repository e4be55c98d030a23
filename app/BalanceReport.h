#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace app {

// Draws share.png, tries.png and money.png into `outDir` from its balance.json with
// tools/balance_plots.py (Debian's matplotlib). Empty when done, else the reason it was not.
std::string DrawPlots(const std::filesystem::path& outDir);

// The report as one page that needs nothing else: the models, the plots of `outDir` embedded
// (or `plotError` when there are none), the table per level and model, and the campaigns.
std::string ReportPage(const nlohmann::json& data, const std::filesystem::path& outDir,
                       const std::string& plotError);

}  // namespace app
