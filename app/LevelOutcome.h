#pragma once
#include <string>

namespace app {

// How one try of a level ended, read from the running game once its end screen shows. The bot
// prints it and the balance report keeps it: both read it here, in one way.
struct LevelOutcome {
    std::string Scene;
    int Level = -1;  // build-list index
    bool Win = false;
    bool Bonus = false;
    bool Fight = false;  // the level has an army (its share and threshold are known)
    float Share = 0.f, Threshold = 0.f;
    int Swallowed = 0, Total = 0;
    float Money = 0.f;  // the money when the end screen shows
};

// The active level's outcome as it stands now.
LevelOutcome ReadLevelOutcome();

// The bot's line for it, e.g. "level01: win, swallowed 29/60, share 0.377, threshold 0.320,
// upgrades time 0 size 0 speed 0, money 1014"; `upgrades` is the part about the tracks.
std::string DescribeOutcome(const LevelOutcome& o, const std::string& upgrades);

}  // namespace app
