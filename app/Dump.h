#pragma once
#include <nlohmann/json.hpp>

namespace app {

// The state of a run as one JSON object: the time, the screen, money, every stored setting, the
// hole, the units, the fight, the analytics events, the log and every label's text.
// `runTime` is seconds since the run started.
nlohmann::json DumpState(double runTime);

}  // namespace app
