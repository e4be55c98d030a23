/*
 * Holds the figures of a balance run against the bands of a targets file. LoadTargets parses the
 * file and CheckForm tests its structure; CheckBands tests it again and hands each check to an
 * Evaluator built over the run's JSON data. The Evaluator picks a path by the figure's scope,
 * computes values for the selected levels, models or campaigns, and appends judged BandCheck
 * records. ToJson and PrintBandSummary then turn those records into output. The form check has to
 * come first, because the evaluation reads the targets' fields without testing their types.
 */
#include "app/BalanceBands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>

#include "app/BalanceTable.h"
#include "platform/core/TextFile.h"

using nlohmann::json;

namespace app {
namespace {

// What one result covers: a level, a block of neighbouring levels, a model's whole set of levels,
// one campaign (a model with one seed), or the single-level experiments together. Evaluator::Run
// chooses its method by this, and CheckForm uses it to decide which fields a check needs or may
// have.
enum class Scope { Level, Block, Model, Campaign, Preset };

// Name is what a targets file writes in "figure". For most Level figures it is also the field read
// from a row of the data, so the two must stay the same; Label is the text put into results.
struct Figure {
    const char* Name;
    const char* Label;
    Scope Of;
    const char* DefaultKind;  // the levels it looks at unless the check says: fight, bonus or any
};

// A new Level figure needs no code if the rows hold a number under its name. Model figures need a
// branch in ModelFigure, and RunCampaigns treats every name other than stallPosition as
// endMoneyOverLastPay, so a new Campaign figure needs a branch as well.
const Figure kFigures[] = {
    {"firstTryWinShare", "first-try win share", Scope::Level, "fight"},
    {"triesMedian", "median tries", Scope::Level, "fight"},
    {"lossBuys", "upgrade levels the money after a loss buys", Scope::Level, "fight"},
    {"lossBuysMedian", "median upgrade levels the money after a loss buys", Scope::Level, "fight"},
    {"releaseToEnd", "median seconds from the release to the end screen", Scope::Level, "fight"},
    {"bonusPayOverBlockFights", "pay over the median fight level's of its block", Scope::Level, "bonus"},
    {"firstTryLossShareBlock", "first-try loss share, mean over the block's fight levels", Scope::Block,
     "fight"},
    {"finishedShare", "share of campaigns finished", Scope::Model, "any"},
    {"meanTriesMedian", "mean of the median tries per fight level", Scope::Model, "fight"},
    {"firstTryWinShareAll", "first-try win share over fight levels and seeds", Scope::Model, "fight"},
    {"medianPlayTime", "median over levels of the median seconds from the start tap to the end screen",
     Scope::Model, "any"},
    {"stallPosition", "level where the campaign stalled", Scope::Campaign, "any"},
    {"endMoneyOverLastPay", "money at the end over the last level's pay", Scope::Campaign, "any"},
    {"presetTurnsLoss", "levels where the track alone turns a loss into a win", Scope::Preset, "fight"},
};

// Gives a pointer into the static table, or null for an unknown name. CheckForm turns null into an
// error, which lets Run dereference the result directly.
const Figure* FindFigure(const std::string& name) {
    for (const Figure& f : kFigures)
        if (name == f.Name) return &f;
    return nullptr;
}

// Prints at most three decimals and cuts the zeros at the end: 0.25 is formatted as "0.250" and
// becomes "0.25", and 60 goes from "60.000" over "60." to "60". The zeros before the point are
// kept because the cut stops at the point.
std::string Number(double v) {
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", v);
    std::string s = b;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A small negative value such as -0.0004 rounds to "-0.000" and is cut down to "-0"; it is
    // shown as plain 0.
    return s == "-0" ? "0" : s;
}

// A level as listed in the data. Index counts from 0 and links to rows and presets, Position
// counts from 1 over all levels, and Fight counts the fight levels alone and is empty on a bonus
// level.
struct Level {
    int Index, Position;
    std::string Scene;
    bool Bonus;
    std::optional<int> Fight;
};

// Chooses levels by kind and by two optional ranges, inclusive at both ends; a level has to meet
// all the conditions given. Positions 10-20 with kind "fight" takes position 12 unless it is a
// bonus level. A Fight range shuts out bonus levels whatever the kind, as they have no fight
// number.
struct Selector {
    std::optional<std::pair<int, int>> Positions, Fight;
    std::string Kind;
    bool Takes(const Level& l) const {
        if (Kind == "fight" && l.Bonus) return false;
        if (Kind == "bonus" && !l.Bonus) return false;
        if (Positions && (l.Position < Positions->first || l.Position > Positions->second)) return false;
        if (Fight && (!l.Fight || *l.Fight < Fight->first || *l.Fight > Fight->second)) return false;
        return true;
    }
    // "levels 10-60", "fight levels 1-2", "fight levels"
    std::string Describe() const {
        std::string s;
        if (Fight) s = "fight levels " + std::to_string(Fight->first) + "-" + std::to_string(Fight->second);
        if (Positions)
            s += (s.empty() ? "levels " : ", levels ") + std::to_string(Positions->first) + "-" +
                 std::to_string(Positions->second);
        // The kind is named only when neither range was given; a range takes its place in the
        // text.
        if (s.empty()) s = Kind == "bonus" ? "bonus levels" : Kind == "fight" ? "fight levels" : "all levels";
        return s;
    }
};

// A missing key and a value that is not a number both give an empty result, which Judge reads as
// no limit on that side.
std::optional<double> Num(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// --- the form of a targets file

bool CheckPair(const json& v, std::string& why) {
    // The array and size tests stand before v[0] and v[1], so a shorter list is turned down before
    // its elements are touched.
    if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer()) {
        why = "expected [from, to], two whole numbers";
        return false;
    }
    // [3, 3] is a valid range of one level; [0, 5] and [5, 4] are refused.
    if (v[0].get<int>() < 1 || v[1].get<int>() < v[0].get<int>()) {
        why = "expected 1 <= from <= to";
        return false;
    }
    return true;
}

// Returns an empty string for a good file, else the first problem found, as a path and a message
// such as ".bands[0].what: expected a title". The text starts with "." or ":" so that a caller can
// put a name in front. Unknown fields are errors, so a misspelled "max" is reported and does not
// silently leave a band open.
std::string CheckForm(const json& t) {
    if (!t.is_object()) return ": expected an object with \"bands\"";
    for (auto it = t.begin(); it != t.end(); ++it)
        if (it.key() != "bands" && it.key() != "about") return "." + it.key() + ": unknown field";
    if (!t.contains("bands") || !t["bands"].is_array()) return ".bands: expected a list of bands";
    std::string known;
    for (const Figure& f : kFigures) known += (known.empty() ? "" : ", ") + std::string(f.Name);
    for (size_t b = 0; b < t["bands"].size(); ++b) {
        const json& band = t["bands"][b];
        const std::string at = ".bands[" + std::to_string(b) + "]";
        if (!band.is_object()) return at + ": expected an object";
        for (auto it = band.begin(); it != band.end(); ++it)
            if (it.key() != "band" && it.key() != "what" && it.key() != "about" && it.key() != "checks")
                return at + "." + it.key() + ": unknown field";
        if (!band.contains("band") || !band["band"].is_number_integer())
            return at + ".band: expected a number";
        if (!band.contains("what") || !band["what"].is_string()) return at + ".what: expected a title";
        if (!band.contains("checks") || !band["checks"].is_array() || band["checks"].empty())
            return at + ".checks: expected a list of checks";
        for (size_t c = 0; c < band["checks"].size(); ++c) {
            const json& check = band["checks"][c];
            const std::string ca = at + ".checks[" + std::to_string(c) + "]";
            if (!check.is_object()) return ca + ": expected an object";
            static const std::set<std::string> keys = {"figure", "models", "levels", "min",       "max",
                                                       "above",  "block",  "track",  "seedShare", "knownGap"};
            for (auto it = check.begin(); it != check.end(); ++it)
                if (!keys.count(it.key())) return ca + "." + it.key() + ": unknown field";
            if (!check.contains("figure") || !check["figure"].is_string())
                return ca + ".figure: expected one of " + known;
            // The figure has to be known before the rest is tested, since its scope decides about
            // models, above and track.
            const Figure* f = FindFigure(check["figure"]);
            if (!f)
                return ca + ".figure: unknown figure \"" + check["figure"].get<std::string>() +
                       "\" (expected one of " + known + ")";
            // Preset checks need no models: RunPreset reports under "none" by itself.
            if (f->Of != Scope::Preset) {
                if (!check.contains("models") || !check["models"].is_array() || check["models"].empty())
                    return ca + ".models: expected a list of player models";
                for (const json& m : check["models"])
                    if (!m.is_string()) return ca + ".models: expected names";
            }
            // An empty reason is refused because an empty KnownGap means in BandCheck that there
            // is no known gap.
            if (check.contains("knownGap") &&
                (!check["knownGap"].is_string() || check["knownGap"].get<std::string>().empty()))
                return ca + ".knownGap: expected the reason, as text";
            for (const char* k : {"min", "max", "seedShare"})
                if (check.contains(k) && !check[k].is_number()) return ca + "." + k + ": expected a number";
            // Without one of the three limits, a check would pass with whatever value it found.
            if (!check.contains("min") && !check.contains("max") && !check.contains("above"))
                return ca + ": a band needs \"min\", \"max\" or \"above\"";
            if (check.contains("min") && check.contains("max") &&
                check["min"].get<double>() > check["max"].get<double>())
                return ca + ": \"min\" is above \"max\"";
            // Comparing with another model is done in RunModel alone, so "above" on a figure of
            // another scope would have no effect.
            if (check.contains("above") && (!check["above"].is_string() || f->Of != Scope::Model))
                return ca + ".above: expected a model's name, on a figure over a model's levels";
            // The size is a divisor in Evaluator::Block, so zero has to be stopped here.
            if (check.contains("block") &&
                (!check["block"].is_number_integer() || check["block"].get<int>() < 1))
                return ca + ".block: expected a number of levels of 1 or more";
            // The track is used as a key into the preset records, and these two are the names
            // accepted.
            if (f->Of == Scope::Preset && (!check.contains("track") || !check["track"].is_string() ||
                                           (check["track"] != "time" && check["track"] != "size")))
                return ca + ".track: expected \"time\" or \"size\"";
            if (check.contains("seedShare") &&
                (check["seedShare"].get<double>() < 0 || check["seedShare"].get<double>() > 1))
                return ca + ".seedShare: expected a share from 0 to 1";
            if (check.contains("levels")) {
                const json& l = check["levels"];
                if (!l.is_object()) return ca + ".levels: expected an object";
                for (auto it = l.begin(); it != l.end(); ++it) {
                    std::string why;
                    if (it.key() == "positions" || it.key() == "fight") {
                        if (!CheckPair(it.value(), why)) return ca + ".levels." + it.key() + ": " + why;
                    } else if (it.key() == "kind") {
                        if (!it.value().is_string() ||
                            (it.value() != "fight" && it.value() != "bonus" && it.value() != "any"))
                            return ca + ".levels.kind: expected \"fight\", \"bonus\" or \"any\"";
                    } else {
                        return ca + ".levels." + it.key() + ": unknown field";
                    }
                }
            }
        }
    }
    return "";
}

// --- the evaluation

class Evaluator {
public:
    // Copies the levels and the model names, and indexes the rows by level index and model. The
    // at() calls throw a json::exception when a field is missing, which CheckBands turns into its
    // error text.
    explicit Evaluator(const json& data) : m_Data(data) {
        for (const json& l : data.at("levels"))
            m_Levels.push_back(
                {l.at("index").get<int>(), l.at("position").get<int>(), l.at("scene").get<std::string>(),
                 l.at("bonus").get<bool>(),
                 l.at("fight").is_null() ? std::nullopt : std::optional<int>(l.at("fight").get<int>())});
        for (const json& r : data.at("rows"))
            m_Rows[{r.at("level").get<int>(), r.at("model").get<std::string>()}] = &r;
        for (const json& m : data.at("models")) m_Models.insert(m.at("name").get<std::string>());
    }

    // Evaluates one check and appends its results to `out`, as many as there are levels, blocks or
    // campaigns to judge. It relies on CheckForm having passed: the figure is dereferenced without
    // a null test, and optional fields are looked up with contains() first because reading a
    // missing key of a const json with [] is not allowed.
    void Run(const json& band, const json& check, std::vector<BandCheck>& out) {
        const Figure& f = *FindFigure(check["figure"]);
        BandCheck base;
        base.Band = band["band"];
        base.What = band["what"];
        base.Figure = f.Label;
        base.Min = Num(check, "min");
        base.Max = Num(check, "max");
        if (check.contains("knownGap")) base.KnownGap = check["knownGap"];
        Selector sel;
        // The figure's own kind applies until the check names one, so a lone "positions" range on
        // a fight figure still leaves out the bonus levels.
        sel.Kind = f.DefaultKind;
        if (check.contains("levels")) {
            const json& l = check["levels"];
            if (l.contains("kind")) sel.Kind = l["kind"];
            if (l.contains("positions"))
                sel.Positions = {l["positions"][0].get<int>(), l["positions"][1].get<int>()};
            if (l.contains("fight")) sel.Fight = {l["fight"][0].get<int>(), l["fight"][1].get<int>()};
        }
        // Must return before the loop below, which reads "models", a field that a preset check may
        // leave out.
        if (f.Of == Scope::Preset) {
            RunPreset(base, check, sel, out);
            return;
        }
        for (const json& mj : check["models"]) {
            BandCheck b = base;
            b.Model = mj.get<std::string>();
            // A model that was not played in this run gives one skipped result for the check. Ok
            // is set as well, so it does not appear among the checks out of band.
            if (!m_Models.count(b.Model)) {
                b.Where = sel.Describe();
                b.Skipped = b.Ok = true;
                out.push_back(b);
                continue;
            }
            switch (f.Of) {
                case Scope::Level:
                    RunLevels(b, f, check, sel, out);
                    break;
                case Scope::Block:
                    RunBlocks(b, check, sel, out);
                    break;
                case Scope::Model:
                    RunModel(b, f, check, sel, out);
                    break;
                case Scope::Campaign:
                    RunCampaigns(b, f, out);
                    break;
                case Scope::Preset:
                    break;
            }
        }
    }

private:
    // A check without a value is out of band, even when one side is open. The small eps absorbs
    // rounding: with Min 0.6 a computed 0.5999999999 still passes. An exclusive Min turns this
    // round and asks for more than the limit, so with Min 0.5 the value 0.5 fails and 0.51 passes.
    static void Judge(BandCheck& b) {
        const double eps = 1e-9;
        b.Ok = b.Value.has_value() &&
               (!b.Min || (b.MinExclusive ? *b.Value > *b.Min + eps : *b.Value >= *b.Min - eps)) &&
               (!b.Max || *b.Value <= *b.Max + eps);
    }
    // Null means that the data has no row for this model on this level.
    const json* Row(int level, const std::string& model) const {
        auto it = m_Rows.find({level, model});
        return it == m_Rows.end() ? nullptr : it->second;
    }
    static std::string Where(const Level& l) {
        return "level " + std::to_string(l.Position) + " (" + l.Scene + ")";
    }
    // Blocks are cut by position, bonus levels included. With size 10, positions 1 to 10 give
    // block 0 and position 11 gives (11 - 1) / 10 = 1.
    int Block(const Level& l, int size) const { return (l.Position - 1) / size; }

    // Adds one result per selected level that has a row and a usable figure. Levels without a
    // number are left out, not failed, so the number of results can differ between models.
    void RunLevels(BandCheck b, const Figure& f, const json& check, const Selector& sel,
                   std::vector<BandCheck>& out) {
        const int blockSize = check.value("block", 10);
        for (const Level& l : m_Levels) {
            if (!sel.Takes(l)) continue;
            const json* row = Row(l.Index, b.Model);
            if (!row) continue;  // not reached: the campaign checks speak for it
            BandCheck c = b;
            c.Where = Where(l);
            c.Level = l.Index;
            const std::string name = f.Name;
            // Several loss menus must be judged through one value, so the most telling end of
            // their range is used: the lowest if it falls under Min, else the highest. With a band
            // of 1 to 4, the buys 0, 2, 3 report 0 and the buys 1, 3, 5 report 5, both out of
            // band; the buys 1, 2, 3 report 3 and pass.
            if (name == "lossBuys") {
                std::vector<double> buys;
                for (const json& m : row->at("lossMenus")) buys.push_back(m.at("buys").get<double>());
                if (buys.empty()) continue;
                double lo = *std::min_element(buys.begin(), buys.end());
                double hi = *std::max_element(buys.begin(), buys.end());
                c.Value = c.Min && lo < *c.Min ? lo : hi;
            } else if (name == "bonusPayOverBlockFights") {
                // Collects what the fight levels of the same block pay on a win, for this model.
                // Block pays of 100, 200 and 300 have the median 200, so a bonus level paying 500
                // gets the value 2.5.
                std::vector<double> pays;
                for (const Level& o : m_Levels)
                    if (!o.Bonus && Block(o, blockSize) == Block(l, blockSize))
                        if (const json* r = Row(o.Index, b.Model); r && r->at("winPays").is_number())
                            pays.push_back(r->at("winPays").get<double>());
                json median = Median(pays);
                // Leaves the level out when there is no median to compare with, when dividing by
                // it makes no sense, or when the bonus level itself has no pay.
                if (!median.is_number() || median.get<double>() <= 0.0 || !row->at("winPays").is_number())
                    continue;
                c.Value = row->at("winPays").get<double>() / median.get<double>();
            } else {
                // The figure's name doubles as the row's field. A field that is absent throws and
                // ends the whole evaluation, while one that is present but not a number just drops
                // this level.
                const json& v = row->at(name);
                if (!v.is_number()) continue;
                c.Value = v.get<double>();
            }
            Judge(c);
            out.push_back(c);
        }
    }

    // Groups the selected levels into blocks and averages their first-try loss shares, each level
    // weighing the same however many seeds reached it. Win shares of 0.9 and 0.5 are losses of 0.1
    // and 0.5 and give 0.3. A block without rows gets no entry in the map and so no result, which
    // also keeps the division away from zero.
    void RunBlocks(BandCheck b, const json& check, const Selector& sel, std::vector<BandCheck>& out) {
        const int size = check.value("block", 10);
        std::map<int, std::vector<double>> blocks;
        for (const Level& l : m_Levels) {
            if (!sel.Takes(l)) continue;
            if (const json* row = Row(l.Index, b.Model))
                blocks[Block(l, size)].push_back(1.0 - row->at("firstTryWinShare").get<double>());
        }
        for (const auto& [block, losses] : blocks) {
            BandCheck c = b;
            // Turns the block number back into positions: block 1 of size 10 is "levels 11-20".
            c.Where =
                "levels " + std::to_string(block * size + 1) + "-" + std::to_string(block * size + size);
            double s = 0.0;
            for (double x : losses) s += x;
            c.Value = s / static_cast<double>(losses.size());
            Judge(c);
            out.push_back(c);
        }
    }

    // Computes one Model figure for one model, or nothing if there is no data for it. It takes the
    // model as a parameter because RunModel also calls it for the model named in "above", so both
    // sides are measured over the same levels.
    std::optional<double> ModelFigure(const std::string& name, const std::string& model,
                                      const Selector& sel) const {
        // Counts campaigns and not levels, so the selector has no say in this figure.
        if (name == "finishedShare") {
            int n = 0, finished = 0;
            for (const json& c : m_Data.at("campaigns"))
                if (c.at("model") == model) {
                    ++n;
                    finished += c.at("finished").get<bool>();
                }
            if (!n) return std::nullopt;
            return static_cast<double>(finished) / n;
        }
        std::vector<double> values;
        double wins = 0.0, reached = 0.0;
        for (const Level& l : m_Levels) {
            if (!sel.Takes(l)) continue;
            const json* row = Row(l.Index, model);
            if (!row) continue;
            if (name == "meanTriesMedian" && row->at("triesMedian").is_number())
                values.push_back(row->at("triesMedian").get<double>());
            if (name == "medianPlayTime" && row->at("playTime").is_number())
                values.push_back(row->at("playTime").get<double>());
            if (name == "firstTryWinShareAll") {
                // Weighs each level by the seeds that reached it. A share of 0.8 over 5 seeds is 4
                // wins and 0.5 over 2 seeds is 1 win, together 5 / 7 or about 0.714; a plain mean
                // of the shares would give 0.65.
                const double seeds = row->at("seedsReached").get<double>();
                reached += seeds;
                wins += row->at("firstTryWinShare").get<double>() * seeds;
            }
        }
        if (name == "firstTryWinShareAll")
            return reached > 0 ? std::optional<double>(wins / reached) : std::nullopt;
        if (values.empty()) return std::nullopt;
        // The empty list was returned just before, so there is at least one value to take the
        // median of.
        if (name == "medianPlayTime") return Median(values).get<double>();
        double s = 0.0;
        for (double x : values) s += x;
        return s / static_cast<double>(values.size());
    }

    // Gives one result per model. "above" raises the lower limit to the other model's figure and
    // makes it exclusive, but does not lower a Min that is already higher. With Min 0.5 and the
    // other model at 0.6 the value must exceed 0.6; with the other at 0.4 the limit stays at 0.5,
    // inclusive.
    void RunModel(BandCheck b, const Figure& f, const json& check, const Selector& sel,
                  std::vector<BandCheck>& out) {
        b.Where = std::string(f.Name) == "finishedShare" ? "campaigns" : sel.Describe();
        b.Value = ModelFigure(f.Name, b.Model, sel);
        // With no value Judge leaves Ok false, so a model without data is reported as out of band
        // with this text.
        if (!b.Value) b.ValueText = "no level reached";
        if (check.contains("above")) {
            const std::string other = check["above"];
            // There is nothing to compare with if the other model was not played, so the whole
            // check is skipped, its own min and max included.
            if (!m_Models.count(other)) {
                b.Skipped = b.Ok = true;
                out.push_back(b);
                return;
            }
            std::optional<double> theirs = ModelFigure(f.Name, other, sel);
            // If the other model has no figure, the check falls back on its own limits.
            if (theirs && (!b.Min || *theirs >= *b.Min)) {
                b.Min = theirs;
                b.MinExclusive = true;
            }
        }
        Judge(b);
        out.push_back(b);
    }

    // Gives one result per campaign of the model, named by its seed, in the order of the data.
    void RunCampaigns(BandCheck b, const Figure& f, std::vector<BandCheck>& out) {
        std::map<std::string, int> positions;
        for (const Level& l : m_Levels) positions[l.Scene] = l.Position;
        const int maxTries = m_Data.value("maxTries", 6);
        for (const json& camp : m_Data.at("campaigns")) {
            if (camp.at("model") != b.Model) continue;
            BandCheck c = b;
            c.Where = "seed " + std::to_string(camp.at("seed").get<uint64_t>());
            const json& attempts = camp.at("attempts");
            // A stall means that the last attempt was lost with the tries used up. The level index
            // is raised by one to give a position: index 11 lost on try 6 of 6 is reported as 12.
            // A campaign that finished or stopped for another reason has text in place of a value,
            // and Judge then counts it as out of band.
            if (std::string(f.Name) == "stallPosition") {
                if (camp.at("finished").get<bool>()) {
                    c.ValueText = "finished";
                } else if (!attempts.empty() && !attempts.back().at("win").get<bool>() &&
                           attempts.back().at("try").get<int>() >= maxTries) {
                    c.Value = attempts.back().at("level").get<int>() + 1;
                } else {
                    c.ValueText = "stopped: " + camp.at("stopped").get<std::string>();
                }
            } else {  // endMoneyOverLastPay
                // Unfinished campaigns are left out here and give no result.
                if (!camp.at("finished").get<bool>() || attempts.empty()) continue;
                const json& last = attempts.back();
                // The pay is what the last attempt added to the money. Going from 800 to 1000 is a
                // pay of 200, and 1000 / 200 gives the value 5.
                const double pay = last.at("moneyEnd").get<double>() - last.at("moneyStart").get<double>();
                if (pay <= 0.0) {
                    c.ValueText = "the last level paid nothing";
                } else {
                    c.Value = last.at("moneyEnd").get<double>() / pay;
                }
            }
            Judge(c);
            out.push_back(c);
        }
    }

    // Gives a single result for the check: the number of selected levels where the track alone
    // turns a loss into a win in enough seeds. The Figure text is rebuilt so that it names the
    // track, its level and the share asked for.
    void RunPreset(BandCheck b, const json& check, const Selector& sel, std::vector<BandCheck>& out) {
        const std::string track = check["track"];
        const double share = check.value("seedShare", 0.6);
        const int level = m_Data.value("experimentTrackLevel", 3);
        b.Model = "none";
        b.Where = sel.Describe();
        b.Figure = "levels where " + track + " " + std::to_string(level) +
                   " alone turns a loss into a win in >= " + Number(share * 100.0) + "% of seeds";
        // The experiments are run only when the model "none" is played; without them the check is
        // skipped, not failed with a count of zero.
        if (!m_Data.contains("presets") || m_Data["presets"].empty()) {
            b.Skipped = b.Ok = true;
            out.push_back(b);
            return;
        }
        // Preset records name their level by index, while the selector needs the Level itself. The
        // pointers stay valid because m_Levels does not change after the constructor.
        std::map<int, const Level*> byIndex;
        for (const Level& l : m_Levels) byIndex[l.Index] = &l;
        int count = 0;
        for (const json& p : m_Data["presets"]) {
            auto it = byIndex.find(p.at("level").get<int>());
            if (it == byIndex.end() || !sel.Takes(*it->second) || !p.contains(track)) continue;
            const double seeds = p.at("seeds").get<double>();
            // With 5 seeds and a share of 0.6 a level needs 3 turned seeds; 2 are not enough. The
            // small allowance keeps an exact 3 from failing when share * seeds rounds to slightly
            // more. A record with no seeds does not count.
            if (seeds > 0 && p[track].at("turned").get<double>() >= share * seeds - 1e-9) ++count;
        }
        b.Value = count;
        Judge(b);
        out.push_back(b);
    }

    // Held by reference, and m_Rows points into it, so the data must outlive the Evaluator and
    // stay unchanged meanwhile.
    const json& m_Data;
    std::vector<Level> m_Levels;
    std::map<std::pair<int, std::string>, const json*> m_Rows;
    // The models played in this run, which decides between evaluating a check and skipping it.
    std::set<std::string> m_Models;
};

}  // namespace

// Writes the place, the model, the figure with its value, and the band as an interval. A round
// bracket at the lower end marks an exclusive limit, as in "(0.6, inf]". Without a value the
// ValueText stands in, or "none" if that is empty too. A known gap is mentioned only on a failed
// check and does not change Ok.
std::string BandCheck::Message() const {
    std::string s = Where;
    if (!Model.empty()) s += ", model " + Model;
    s += ": " + Figure + " = " + (Value ? Number(*Value) : ValueText.empty() ? "none" : ValueText);
    s += ", band " + std::string(MinExclusive ? "(" : "[") + (Min ? Number(*Min) : "-inf") + ", " +
         (Max ? Number(*Max) : "inf") + "]";
    if (!Ok && !KnownGap.empty()) s += " (a known gap: " + KnownGap + ")";
    return s;
}

// `targets` is already assigned when the form is checked, so after a false return its content must
// not be used.
bool LoadTargets(const std::filesystem::path& file, json& targets, std::string& error) {
    std::string text, readError;
    if (!sk::ReadTextFile(file, text, readError)) {
        error = file.string() + ": " + readError;
        return false;
    }
    try {
        targets = json::parse(text);
    } catch (const json::parse_error& e) {
        error = file.string() + ": not valid JSON (" + e.what() + ")";
        return false;
    }
    std::string bad = CheckForm(targets);
    if (!bad.empty()) {
        // Drops the leading dot of the path, as the file's name and a colon come before it.
        error = file.string() + ": " + (bad[0] == '.' ? bad.substr(1) : bad);
        return false;
    }
    return true;
}

// Returns one flat list over all bands and checks. `error` is written only on failure, so the
// caller passes in an empty string and tests it afterwards. The form is checked here too, since
// Evaluator::Run depends on it however the targets were obtained.
std::vector<BandCheck> CheckBands(const json& data, const json& targets, std::string& error) {
    std::vector<BandCheck> out;
    std::string bad = CheckForm(targets);
    if (!bad.empty()) {
        error = "targets" + bad;
        return out;
    }
    try {
        Evaluator e(data);
        for (const json& band : targets["bands"])
            for (const json& check : band["checks"]) e.Run(band, check, out);
    } catch (const json::exception& x) {
        error = std::string("balance data: ") + x.what();
        // Results gathered before the exception are thrown away: the caller gets the full list or
        // none.
        out.clear();
    }
    return out;
}

// An open limit or a missing value is written as null, which keeps it apart from a real 0. The
// finished message is stored beside the raw fields, so a reader need not rebuild it.
json ToJson(const BandCheck& c) {
    return {{"band", c.Band},
            {"what", c.What},
            {"where", c.Where},
            {"model", c.Model},
            {"figure", c.Figure},
            {"value", c.Value ? json(*c.Value) : json(nullptr)},
            {"valueText", c.ValueText},
            {"min", c.Min ? json(*c.Min) : json(nullptr)},
            {"max", c.Max ? json(*c.Max) : json(nullptr)},
            {"minExclusive", c.MinExclusive},
            {"level", c.Level},
            {"ok", c.Ok},
            {"skipped", c.Skipped},
            {"knownGap", c.KnownGap},
            {"message", c.Message()}};
}

// Prints the totals, then the failed checks up to maxLines. A known gap still counts as out of
// band here, with its reason shown in the message.
void PrintBandSummary(const std::vector<BandCheck>& checks, std::ostream& err, size_t maxLines) {
    size_t ok = 0, skipped = 0, out = 0;
    std::set<std::string> notRun;
    for (const BandCheck& c : checks) {
        // Has to be tested before Ok, because a skipped check also has Ok set and would be counted
        // as passed.
        if (c.Skipped) {
            ++skipped;
            notRun.insert(c.Model);
        } else if (c.Ok) {
            ++ok;
        } else {
            ++out;
        }
    }
    // Skipped checks are left out of the total: 18 passed, 2 failed and 3 skipped read "18 of 20",
    // with the 3 mentioned after it.
    err << "bands: " << ok << " of " << ok + out << " checks in band";
    if (skipped) {
        err << ", " << skipped << " not checked (not played:";
        for (const std::string& m : notRun) err << " " << m;
        err << ")";
    }
    err << (out ? ":" : "") << "\n";
    size_t shown = 0;
    for (const BandCheck& c : checks) {
        if (c.Ok || c.Skipped) continue;
        // Reached only when there is one more failure than fits, so the subtraction cannot go
        // below zero. With maxLines 20 and 25 failures, 20 lines are printed and the last one says
        // "5 more".
        if (shown++ == maxLines) {
            err << "  ... and " << out - maxLines << " more (see report.html)\n";
            break;
        }
        err << "  band " << c.Band << " (" << c.What << "): " << c.Message() << "\n";
    }
}

}  // namespace app
