#pragma once
// The difficulty bands: a targets file (content/levels/targets.json; its format is in
// content/levels/README.md) names figures of a balance run and the band each must lie in, and
// CheckBands holds a run's balance.json against them. It judges figures only; it runs nothing.
#include <filesystem>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace app {

// One figure held against its band.
struct BandCheck {
    int Band = 0;                 // the band's number in the targets file
    std::string What;             // the band's title, e.g. "onboarding"
    std::string Where;            // "level 3 (level03)", "levels 10-60", "seed 2", "fight levels"
    std::string Model;            // the player model the figure is of
    std::string Figure;           // e.g. "first-try win share"
    std::optional<double> Value;  // none: the figure could not be had (e.g. a campaign finished)
    std::string ValueText;        // how the value reads when it is not a number ("finished")
    std::optional<double> Min, Max;
    bool MinExclusive = false;  // the value must be above Min
    int Level = -1;             // the build-list index, for checks of one level
    bool Ok = false;
    bool Skipped = false;  // the run has no data for it (its model was not played)
    // Why the shipped campaign is known to miss this band (the check's "knownGap" in the
    // targets file); such a check out of band is reported, and the bands test lets it pass.
    std::string KnownGap;
    // "level 3 (level03), model casual: first-try win share = 0.6, band [0.8, 1]"
    std::string Message() const;
};

// Reads and checks the form of a targets file. False with `error` naming the file, the field and
// the reason.
bool LoadTargets(const std::filesystem::path& file, nlohmann::json& targets, std::string& error);

// Every check of `targets` on `data` (a balance.json). `error` is set, and nothing checked, when
// the targets ask for something the evaluator does not know.
std::vector<BandCheck> CheckBands(const nlohmann::json& data, const nlohmann::json& targets,
                                  std::string& error);

nlohmann::json ToJson(const BandCheck& check);

// The checks out of their band, one line each, and a count of those in band, on `err`.
void PrintBandSummary(const std::vector<BandCheck>& checks, std::ostream& err, size_t maxLines = 60);

}  // namespace app
