/*
 * Runs the balance tool from start to exit code. RunBalance first proves that the output
 * directories, the levels and the targets file are usable, then turns the chosen player models,
 * seeds and fight levels into pool jobs. The jobs run in processes of their own, so their results
 * come back as JSON files in the campaigns and experiments directories, not through memory. Once
 * the pool is done those files are read, sorted and gathered into one JSON document, which feeds
 * the band check, balance.json and the report page.
 */
#include "app/Balance.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "app/BalanceBands.h"
#include "app/BalanceCampaign.h"
#include "app/BalancePool.h"
#include "app/BalanceReport.h"
#include "app/BalanceTable.h"
#include "app/Game.h"
#include "app/PlayerModels.h"
#include "content/BuildList.h"
#include "content/LevelFile.h"
#include "platform/core/Log.h"
#include "platform/core/TextFile.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace app {
namespace {

// The balance files are written whole or not at all.
bool WriteFileAtomically(const fs::path& p, const std::string& text, std::ostream& err) {
    std::string error;
    if (sk::WriteTextFile(p, text, error)) return true;
    err << "sinkhole: " << p.string() << ": cannot write: " << error << "\n";
    return false;
}

// Draws over its own line with "\r" and ends without a newline, so the caller has to end the line
// after the last update. With 7 of 40 runs done, 30 * 7 / 40 gives 5 filled places and 25 dots; a
// total of zero shows a full bar. `done` must not pass `total`, or the number of dots would turn
// negative.
void Progress(std::ostream& err, size_t done, size_t total, double seconds) {
    const int width = 30;
    int filled = total ? static_cast<int>(width * done / total) : width;
    err << "\rbalance [" << std::string(filled, '#') << std::string(width - filled, '.') << "] " << done
        << "/" << total << " runs, " << static_cast<int>(seconds) << " s" << std::flush;
}

// The levels of the run, in build-list order.
struct LevelInfo {
    // Counts from 0 and is the number handed to RunExperiment; the position shown to people is one
    // more.
    int Index;
    std::string Scene;
    bool Bonus;
};

// A single level file yields a list of one, with index 0. A LevelFileError from loading is left to
// the caller, which turns it into exit code 2.
std::vector<LevelInfo> ListLevels(const Options& options) {
    std::vector<LevelFile> files = options.LevelFile
                                       ? std::vector<LevelFile>{LoadLevelFile(*options.LevelFile)}
                                       : LoadLevelFiles(options.BuildListDir() / "buildlist.json");
    std::vector<LevelInfo> levels;
    for (size_t i = 0; i < files.size(); ++i)
        levels.push_back({static_cast<int>(i), files[i].Path.stem().string(), files[i].IsBonusLevel});
    return levels;
}

// Bonus levels take up a position but no fight number: a fight, a bonus and another fight level
// get positions 1, 2, 3 and fight numbers 1, null, 2. The counter moves only when the conditional
// picks the fight branch.
json LevelsJson(const std::vector<LevelInfo>& levels) {
    json out = json::array();
    int fight = 0;
    for (const LevelInfo& l : levels)
        out.push_back({{"index", l.Index},
                       {"position", l.Index + 1},
                       {"scene", l.Scene},
                       {"bonus", l.Bonus},
                       {"fight", l.Bonus ? json(nullptr) : json(++fight)}});
    return out;
}

// Appends to `out`, so one list can be filled from many files. A campaign file holds a single
// object and an experiment file an array with one record per seed; both forms are taken. Broken
// JSON and a field missing from a record both arrive as json::exception and are reported with the
// file's name.
template <class Record>
bool ReadRecords(const fs::path& file, std::vector<Record>& out, std::ostream& err) {
    std::string text, error;
    if (!sk::ReadTextFile(file, text, error)) {
        err << "sinkhole: " << file.string() << ": " << error << "\n";
        return false;
    }
    try {
        json j = json::parse(text);
        if (j.is_array())
            for (const json& x : j) FromJson(x, out.emplace_back());
        else
            FromJson(j, out.emplace_back());
    } catch (const json::exception& e) {
        err << "sinkhole: " << file.string() << ": " << e.what() << "\n";
        return false;
    }
    return true;
}

}  // namespace

int RunBalance(const Options& options, std::ostream& err) {
    const fs::path outDir = *options.Balance;
    std::error_code ec;
    fs::create_directories(outDir / "campaigns", ec);
    if (!ec) fs::create_directories(outDir / "experiments", ec);
    // The second directory is tried only if the first succeeded, so `ec` still holds the first
    // error here.
    if (ec) {
        err << "sinkhole: " << outDir.string() << ": " << ec.message() << "\n";
        return 2;
    }
    // The levels must load before any campaign starts: one clear message instead of many.
    std::vector<LevelInfo> levels;
    {
        std::string error;
        Options check = options;
        // The trial game is created from the same options but without the balance request. The
        // game itself is dropped at once; what matters is whether creating it succeeds.
        check.Balance.reset();
        sk::Log::SetEcho(false);
        if (!Game::Create(check, error)) {
            err << "sinkhole: " << error << "\n";
            return 2;
        }
        try {
            levels = ListLevels(options);
        } catch (const LevelFileError& e) {
            err << "sinkhole: " << e.what() << "\n";
            return 2;
        }
    }
    // The bands, before anything runs: a broken targets file costs no run.
    json targets;
    std::optional<fs::path> targetsFile = options.BalanceTargets;
    // The targets file beside the build list is a fallback for runs of the whole list. With a
    // single level file it is not picked up, since bands choose levels by their place in the list;
    // a targets file named in the options is used in either case.
    if (!targetsFile && !options.LevelFile) {
        fs::path beside = options.BuildListDir() / "targets.json";
        if (fs::exists(beside)) targetsFile = beside;
    }
    if (targetsFile) {
        std::string error;
        if (!LoadTargets(*targetsFile, targets, error)) {
            err << "sinkhole: " << error << "\n";
            return 2;
        }
    }

    // Pointers into PlayerModels() are kept for the rest of the function, so that list has to
    // outlive the loop. Their order here is also the order of the models in the results.
    std::vector<const PlayerModel*> models;
    for (const PlayerModel& m : PlayerModels())
        if (options.BalanceModels.empty() ||
            std::find(options.BalanceModels.begin(), options.BalanceModels.end(), m.Name) !=
                options.BalanceModels.end())
            models.push_back(&m);

    // Players who buy upgrades get furthest and grow the biggest armies: theirs are the long
    // campaigns, started first; the short single-level runs fill the gaps at the end.
    std::vector<PoolJob> jobs;
    std::vector<fs::path> campaignFiles, experimentFiles;
    auto addCampaigns = [&](bool buyers) {
        for (const PlayerModel* m : models) {
            if (m->BuysUpgrades != buyers) continue;
            for (int s = 1; s <= options.BalanceSeeds; ++s) {
                fs::path file = outDir / "campaigns" / (m->Name + "-" + std::to_string(s) + ".json");
                campaignFiles.push_back(file);
                // The job runs long after this loop has moved on, so the model pointer, seed and
                // path are captured by value. `options` may be a reference because the pool
                // finishes before RunBalance returns.
                jobs.push_back(
                    {"the campaign " + m->Name + " seed " + std::to_string(s), [&options, m, s, file] {
                         sk::Log::SetEcho(false);
                         BalanceCampaign c = RunCampaign(options, *m, static_cast<uint64_t>(s));
                         // A failed write makes the job return false. The message goes to
                         // std::cerr since the job does not have `err`.
                         return WriteFileAtomically(file, ToJson(c).dump(), std::cerr);
                     }});
            }
        }
    };
    addCampaigns(true);
    addCampaigns(false);
    const bool experiments = std::find_if(models.begin(), models.end(), [](const PlayerModel* m) {
                                 return m->Name == "none";
                             }) != models.end();
    // The experiments belong to the model "none". Each fight level gets three jobs, one per track,
    // and each job plays all seeds and writes them as one array: 40 fight levels make 120 jobs,
    // however many seeds there are.
    if (experiments) {
        for (const LevelInfo& l : levels) {
            if (l.Bonus) continue;
            for (const char* track : {"none", "time", "size"}) {
                fs::path file = outDir / "experiments" / (l.Scene + "-" + track + ".json");
                experimentFiles.push_back(file);
                std::string name = "the single-level run of " + l.Scene + " with " + track;
                int index = l.Index;
                std::string t = track;
                jobs.push_back({name, [&options, index, t, file] {
                                    sk::Log::SetEcho(false);
                                    json out = json::array();
                                    for (int s = 1; s <= options.BalanceSeeds; ++s)
                                        out.push_back(
                                            ToJson(RunExperiment(options, index, t, kExperimentTrackLevel,
                                                                 static_cast<uint64_t>(s))));
                                    return WriteFileAtomically(file, out.dump(), std::cerr);
                                }});
            }
        }
    }
    // Files from an earlier run in the same directory go first. Otherwise a job that fails now
    // would leave its old file behind, and it would be read below as a result of this run. The
    // error code is ignored, as a missing file is the normal case.
    for (const fs::path& f : campaignFiles) fs::remove(f, ec);
    for (const fs::path& f : experimentFiles) fs::remove(f, ec);

    auto began = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    };
    Progress(err, 0, jobs.size(), 0.0);
    size_t failures = RunInProcesses(jobs, BalanceParallelism(), err,
                                     [&](size_t done) { Progress(err, done, jobs.size(), seconds()); });
    // Ends the progress bar's line, so later messages start on a fresh one.
    err << "\n";

    std::vector<BalanceCampaign> campaigns;
    std::vector<BalanceExperiment> runs;
    // A missing file is passed over without being counted; only a file that is there and cannot be
    // read adds a failure at this point.
    for (const fs::path& f : campaignFiles)
        if (fs::exists(f) && !ReadRecords(f, campaigns, err)) ++failures;
    // The models in their own order, each by seed.
    auto rank = [&](const BalanceCampaign& c) {
        return std::find_if(models.begin(), models.end(),
                            [&](const PlayerModel* m) { return m->Name == c.Model; }) -
               models.begin();
    };
    // The files were read in job order, with the models that buy upgrades first. With models A (no
    // upgrades) and B (buys upgrades) the records arrive as B, A and leave this sort as A, B, each
    // by rising seed.
    std::stable_sort(campaigns.begin(), campaigns.end(),
                     [&](const BalanceCampaign& a, const BalanceCampaign& b) {
                         return rank(a) != rank(b) ? rank(a) < rank(b) : a.Seed < b.Seed;
                     });
    for (const fs::path& f : experimentFiles)
        if (fs::exists(f) && !ReadRecords(f, runs, err)) ++failures;
    // A campaign that ended before its first attempt has nothing to measure and counts as a
    // failure. One that stopped after some attempts stays a valid result.
    for (const BalanceCampaign& c : campaigns)
        if (c.Attempts.empty() && !c.Stopped.empty()) {
            err << "sinkhole: the campaign " << c.Model << " seed " << c.Seed << ": " << c.Stopped << "\n";
            ++failures;
        }

    // The key names below are a contract with the Evaluator in app/BalanceBands.cpp, which looks
    // up levels, rows, models, campaigns, presets, maxTries and experimentTrackLevel by name.
    // Renaming one here means changing it there.
    json data;
    json modelsJson = json::array();
    for (const PlayerModel* m : models)
        modelsJson.push_back({{"name", m->Name}, {"description", m->Description}});
    json seeds = json::array();
    for (int s = 1; s <= options.BalanceSeeds; ++s) seeds.push_back(s);
    json campaignJson = json::array(), runJson = json::array();
    for (const BalanceCampaign& c : campaigns) campaignJson.push_back(ToJson(c));
    for (const BalanceExperiment& e : runs) runJson.push_back(ToJson(e));
    data["models"] = modelsJson;
    data["seeds"] = seeds;
    data["levels"] = LevelsJson(levels);
    data["maxTries"] = kBalanceMaxTries;
    data["experimentTrackLevel"] = kExperimentTrackLevel;
    data["rows"] = BalanceTable(campaigns);
    data["presets"] = PresetTable(runs);
    data["campaigns"] = campaignJson;
    data["experiments"] = runJson;
    data["seconds"] = seconds();
    std::vector<BandCheck> checks;
    if (targetsFile) {
        std::string error;
        checks = CheckBands(data, targets, error);
        // Leaves before balance.json and the report are written; the record files of the jobs stay
        // on disk.
        if (!error.empty()) {
            err << "sinkhole: " << targetsFile->string() << ": " << error << "\n";
            return 2;
        }
        data["targets"] = targetsFile->string();
        json bands = json::array();
        for (const BandCheck& b : checks) bands.push_back(ToJson(b));
        data["bands"] = bands;
    }
    // Goes to disk before the plots, because DrawPlots is handed only the directory and not the
    // data.
    if (!WriteFileAtomically(outDir / "balance.json", data.dump(1), err)) return 1;
    std::string plotError = DrawPlots(outDir);
    if (!plotError.empty()) err << "sinkhole: warning: plots left out of the report: " << plotError << "\n";
    if (!WriteFileAtomically(outDir / "report.html", ReportPage(data, outDir, plotError), err)) return 1;
    if (targetsFile)
        PrintBandSummary(checks, err);
    else
        err << "balance: no targets file beside the build list; no bands checked\n";
    err << "balance: wrote " << (outDir / "report.html").string() << " and balance.json in "
        << static_cast<int>(seconds()) << " s\n";
    // Missing plots do not stop the report from being written, but they still give exit code 1.
    // Checks out of band play no part in the code.
    return failures || !plotError.empty() ? 1 : 0;
}

}  // namespace app
