#pragma once
#include <nlohmann/json.hpp>

namespace app {

// The state of a run as one JSON object: the time, the screen, money, every stored setting, the
// hole, the units, the fight, the analytics events, the log and every label's text.
// `runTime` is seconds since the run started.
nlohmann::json DumpState(double runTime);

// A dump as one line of text. Text that is not valid UTF-8 (a setting key, a log line, a path)
// is written with U+FFFD in place of the bad bytes, never an abort; that is said once per run on
// standard error.
std::string DumpText(const nlohmann::json& dump);

}  // namespace app
