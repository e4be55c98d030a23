#pragma once
#include <filesystem>
#include <iosfwd>
#include <vector>

namespace app {

// `sinkhole --check-level FILE...`: checks level files without playing them. Prints every error
// of every file ("<file>: <field path>: <reason>"), then a line of facts per file: units by kind,
// total damage, money on the field, the formation depth of the full army and the distance left to
// the boss. Returns 0 when every file is valid, 2 otherwise.
int RunLevelCheck(const std::vector<std::filesystem::path>& files, std::ostream& out);

}  // namespace app
