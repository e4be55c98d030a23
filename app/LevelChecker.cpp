/*
 * Checks level files one after another and writes the findings to a stream. RunLevelCheck prints a
 * file's errors first, then one summary line, to which FactsLine adds the figures when a level
 * with units could be read. A bad file does not stop the run; it only changes the exit code.
 */
#include "app/LevelChecker.h"

#include <iomanip>
#include <ostream>
#include <sstream>

#include "content/LevelFile.h"

namespace app {
namespace {

// Fixed notation keeps both digits: 3.5 prints as 3.50.
std::string TwoDecimals(float v) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(2) << v;
    return s.str();
}

std::string FactsLine(const LevelFile& level) {
    const LevelFacts f = ComputeFacts(level);
    std::ostringstream s;
    s << f.Units << " unit" << (f.Units == 1 ? "" : "s") << " (";
    for (size_t i = 0; i < std::size(kUnitKinds); ++i)
        s << (i ? ", " : "") << ToString(kUnitKinds[i]) << " "
          << f.UnitsByKind[static_cast<int>(kUnitKinds[i])];
    s << "), total damage " << f.TotalDamage << " (jeeps with their riders), money on the field " << f.Money;
    if (level.IsBonusLevel)
        s << ", bonus level: no fight";
    else
        s << ", formation depth " << TwoDecimals(f.FormationDepth)
          << " (every unit swallowed, hole at size level 0), " << TwoDecimals(f.BossDistance)
          << " left to the boss";
    return s.str();
}

}  // namespace

int RunLevelCheck(const std::vector<std::filesystem::path>& files, std::ostream& out) {
    bool allValid = true;
    for (const std::filesystem::path& file : files) {
        const LevelCheck check = CheckLevelFile(file);
        for (const LevelFileError& e : check.Errors) out << e.what() << "\n";
        // Stays false once one file has failed, whatever the later ones give.
        allValid = allValid && check.Valid();
        out << file.string() << ": ";
        if (check.Valid())
            out << "valid";
        else
            out << check.Errors.size() << " error" << (check.Errors.size() == 1 ? "" : "s");
        // Facts of what could be read help to fix the rest.
        if (check.Level && !check.Level->Units.empty()) out << "; " << FactsLine(*check.Level);
        out << "\n";
    }
    return allValid ? 0 : 2;
}

}  // namespace app
