/*
 * Builds the balance report as one HTML page and has a Python script draw its plots. DrawPlots
 * comes first: it leaves PNG files in the output directory and returns an error text, empty on
 * success. ReportPage takes such a text, embeds the plots when it is empty and otherwise prints
 * it. All figures come ready-made from the JSON data; the code here formats and counts but does
 * not judge. Text from the data passes through Html before it enters the page, numbers through
 * Fixed or a stream.
 */
#include "app/BalanceReport.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "app/BalanceRecords.h"
#include "platform/core/TextFile.h"

extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;

namespace app {
namespace {

// Packs three bytes into 24 bits and writes them as four 6-bit letters: "Man" becomes "TWFu". A
// rest of two bytes or one is padded with "=": "Ma" gives "TWE=", "M" gives "TQ==". Empty input
// gives an empty string.
std::string Base64(const std::string& bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for input shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter where char is signed: a byte above 127 would otherwise turn negative
        // and spoil the bits of its neighbours.
        unsigned v =
            (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], abc[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += {abc[v >> 18], abc[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], '='};
    }
    return out;
}

// Works character by character, so the "&" of an entity it has just written is not escaped again.
// Double quotes are covered too, which lets the result stand in a double-quoted attribute.
std::string Html(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

std::string Fixed(const json& v, int digits) {
    if (v.is_null()) return "–";
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", digits, v.get<double>());
    return b;
}

// The band check: a line of counts, the levels against their bands (each level's checks, those
// out of band in red), then every check.
void BandsSection(std::ostringstream& h, const json& data) {
    size_t ok = 0, out = 0, skipped = 0;
    // Points into `data`, which stays unchanged while the section is written.
    std::map<int, std::vector<const json*>> byLevel;
    for (const json& b : data["bands"]) {
        if (b["skipped"].get<bool>())
            ++skipped;
        else if (b["ok"].get<bool>())
            ++ok;
        else
            ++out;
        // Checks that are not about one level carry a negative index and appear only in the full
        // table below.
        if (b["level"].get<int>() >= 0) byLevel[b["level"].get<int>()].push_back(&b);
    }
    // Skipped checks stay out of both numbers: 40 in band, 2 out and 5 skipped read "40 of 42
    // checks in band, 5 not checked". One check out of band is enough to turn the line red.
    h << "<h2>Difficulty bands</h2>\n<p" << (out ? " class=\"bad\"" : " class=\"good\"") << ">" << ok
      << " of " << ok + out << " checks in band";
    if (skipped) h << ", " << skipped << " not checked (their models were not played)";
    h << "; targets from " << Html(data.value("targets", std::string())) << ".</p>\n";
    h << "<h3>Each level against its bands</h3>\n<table><tr><th>level</th><th>kind</th><th>in band</th>"
         "<th>out of band</th></tr>\n";
    // Goes by the list of levels, so a level without checks still gets a row, with 0 in band and
    // no colour.
    for (const json& lv : data["levels"]) {
        const auto it = byLevel.find(lv["index"].get<int>());
        size_t in = 0;
        std::string outs;
        if (it != byLevel.end())
            for (const json* b : it->second) {
                if ((*b)["skipped"].get<bool>()) continue;
                if ((*b)["ok"].get<bool>()) {
                    ++in;
                    continue;
                }
                // "level 3 (level03), model casual: first-try win share = 0.2, band [0.8, inf]"
                const std::string m = (*b)["message"];
                // The part up to the first ": " names the level and the model, which the row shows
                // already. For band 3 the message above becomes "band 3, casual: first-try win
                // share = 0.2, band [0.8, inf]". A message without ": " is shown whole.
                const size_t colon = m.find(": ");
                outs += "band " + std::to_string((*b)["band"].get<int>()) + ", " +
                        Html((*b)["model"].get<std::string>()) + ": " +
                        Html(colon == std::string::npos ? m : m.substr(colon + 2)) + "<br>";
            }
        h << "<tr" << (outs.empty() ? "" : " class=\"bad\"") << "><td class=\"l\">"
          << lv["position"].get<int>() << " " << Html(lv["scene"]) << "</td><td class=\"l\">"
          << (lv["bonus"].get<bool>() ? "bonus" : "fight") << "</td><td>" << in << "</td><td class=\"l\">"
          << outs << "</td></tr>\n";
    }
    h << "</table>\n<h3>Every check</h3>\n<table><tr><th>band</th><th>check</th><th>in band</th></tr>\n";
    for (const json& b : data["bands"]) {
        const bool skip = b["skipped"].get<bool>(), good = b["ok"].get<bool>();
        h << "<tr"
          << (skip   ? ""
              : good ? ""
                     : " class=\"bad\"")
          << "><td class=\"l\">" << b["band"].get<int>() << " " << Html(b["what"]) << "</td><td class=\"l\">"
          << Html(b["message"]) << "</td><td>"
          << (skip   ? "not played"
              : good ? "yes"
                     : "no")
          << "</td></tr>\n";
    }
    h << "</table>\n";
}

}  // namespace

std::string DrawPlots(const fs::path& outDir) {
#ifdef __EMSCRIPTEN__
    // A page has no processes to start: the report is a desktop tool.
    (void)outDir;
    return "the plots need the desktop build (the browser cannot start python3)";
#else
    std::error_code ec;
    // Old plots go first, so a picture that the script does not draw this time cannot pass for a
    // new one. Errors go into `ec`, which is not looked at, instead of being thrown.
    for (const char* name : kBalancePlots) fs::remove(outDir / (std::string(name) + ".png"), ec);
    fs::path script = fs::path(SK_TOOLS_DIR) / "balance_plots.py";
    std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // argv holds bare pointers into these strings, so they need names and must live until the
    // spawn call. The null pointer marks the end of the list.
    std::string scriptArg = script.string(), dirArg = outDir.string();
    std::vector<char*> argv = {python.data(), scriptArg.data(), dirArg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for a name without a slash, which is what makes the plain
    // "python3" fallback work. It returns an error number, not -1, hence the test against 0.
    if (posix_spawnp(&pid, python.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return "cannot start " + python;
    int status = 0;
    // A script ended by a signal lands here too, since it has no exit code to read.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
        return python + " " + scriptArg + " did not finish";
    // Has to come before the general test for a nonzero code, which would hide this more useful
    // message.
    if (WEXITSTATUS(status) == 3)
        return "matplotlib is not installed (make balance installs python3-matplotlib)";
    if (WEXITSTATUS(status) != 0)
        return scriptArg + " failed with exit code " + std::to_string(WEXITSTATUS(status));
    return "";
#endif
}

// `data` is const, and nlohmann's operator[] must not be used on a const object for a key that is
// absent. The keys read that way must therefore be present; "bands" is tested for first, and
// "targets" has a default.
std::string ReportPage(const json& data, const fs::path& outDir, const std::string& plotError) {
    std::ostringstream h;
    h << "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Sinkhole Siege balance</title>\n"
         "<style>body{font-family:sans-serif;margin:2em;max-width:1100px}table{border-collapse:collapse;"
         "font-size:13px}td,th{border:1px solid #ccc;padding:3px 6px;text-align:right}th{background:#eee}"
         "td.l{text-align:left}.bad{background:#fdd}.good{background:#dfd}img{max-width:100%}</style>"
         "</head><body>\n<h1>Sinkhole Siege: balance report</h1>\n";
    h << "<p>" << data["levels"].size() << " levels, " << data["models"].size() << " player models, seeds";
    for (const auto& s : data["seeds"]) h << " " << s.get<int>();
    h << "; each a campaign from a fresh store (tried again after a loss, at most " << kBalanceMaxTries
      << " tries a level). " << Fixed(data["seconds"], 1) << " s.</p>\n<ul>\n";
    for (const auto& m : data["models"])
        h << "<li><b>" << Html(m["name"]) << "</b>: " << Html(m["description"]) << "</li>\n";
    h << "</ul>\n";
    if (!plotError.empty()) h << "<p class=\"bad\">Plots left out: " << Html(plotError) << "</p>\n";
    if (data.contains("bands")) BandsSection(h, data);
    // The pictures are embedded as text, so the page can be moved without the PNG files. A plot
    // that cannot be read is left out without a message.
    for (const char* name : kBalancePlots) {
        fs::path png = outDir / (std::string(name) + ".png");
        std::string bytes, readError;
        if (plotError.empty() && sk::ReadTextFile(png, bytes, readError))
            h << "<p><img alt=\"" << name << "\" src=\"data:image/png;base64," << Base64(bytes)
              << "\"></p>\n";
    }
    h << "<h2>Per level and model</h2>\n<table><tr><th>level</th><th>model</th><th>win "
         "rate</th><th>first try won</th><th>share</th>"
         "<th>threshold</th><th>tries to win</th><th>tries median / max</th><th>won by</th><th>earned</th>"
         "<th>spent</th><th>upgrade levels after a loss (median)</th><th>start to end s</th>"
         "<th>release to end s</th><th>boss walk s</th><th>swallowed</th></tr>\n";
    for (const auto& r : data["rows"]) {
        // Red when some seed got to the level but never won it: reached by 3 and won by 2 is
        // marked, 3 and 3 is not. In bonus rows one cell spans the share and threshold columns,
        // and those two figures are not read.
        bool stuck = r["seedsReached"].get<int>() > r["seedsWon"].get<int>();
        h << "<tr" << (stuck ? " class=\"bad\"" : "") << "><td class=\"l\">" << Html(r["scene"])
          << "</td><td class=\"l\">" << Html(r["model"]) << "</td><td>" << Fixed(r["winRate"], 2)
          << "</td><td>" << Fixed(r["firstTryWinShare"], 2) << "</td>"
          << (r["bonus"].get<bool>()
                  ? "<td colspan=\"2\" class=\"l\">bonus level, no fight</td>"
                  : "<td>" + Fixed(r["share"]["mean"], 3) + "</td><td>" + Fixed(r["threshold"], 3) + "</td>")
          << "<td>" << Fixed(r["tries"], 1) << "</td><td>" << Fixed(r["triesMedian"], 1) << " / "
          << Fixed(r["triesMax"], 0) << "</td><td>" << r["seedsWon"].get<int>() << "/"
          << r["seedsReached"].get<int>() << "</td><td>" << Fixed(r["moneyEarned"], 0) << "</td><td>"
          << Fixed(r["moneySpent"], 0) << "</td><td>" << Fixed(r["lossBuysMedian"], 1) << "</td><td>"
          << Fixed(r["playTime"], 1) << "</td><td>" << Fixed(r["releaseToEnd"], 1) << "</td><td>"
          << Fixed(r["walkTime"], 2) << "</td><td>" << Fixed(r["swallowed"], 1) << " / "
          << r["total"].get<int>() << "</td></tr>\n";
    }
    h << "</table>\n<h2>Campaigns</h2>\n<table><tr><th>model</th><th>seed</th><th>tries</th><th>outcome</"
         "th></tr>\n";
    for (const auto& c : data["campaigns"]) {
        // An unfinished campaign is marked red and shows its stop reason, which is escaped because
        // it can hold a scene name.
        h << "<tr" << (c["finished"].get<bool>() ? "" : " class=\"bad\"") << "><td class=\"l\">"
          << Html(c["model"]) << "</td><td>" << c["seed"].get<uint64_t>() << "</td><td>"
          << c["attempts"].size() << "</td><td class=\"l\">"
          << (c["finished"].get<bool>() ? "won every level" : Html(c["stopped"].get<std::string>()))
          << "</td></tr>\n";
    }
    h << "</table>\n</body></html>\n";
    return h.str();
}

}  // namespace app
