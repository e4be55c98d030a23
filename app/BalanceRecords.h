#pragma once
// What a balance run keeps of each campaign and each single-level experiment, and their JSON: a
// record is written and read back through one list of its fields, so the two cannot drift apart.
// Depends on nothing of the game; knows nothing about how the records are made or judged.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace app {

// A campaign gives up on a level after this many lost tries.
inline constexpr int kBalanceMaxTries = 6;

// One try at one level in a campaign.
struct BalanceAttempt {
    int Level = 0;  // build-list index
    std::string Scene;
    bool Bonus = false;
    int Try = 1;  // the campaign's how-manieth try at this level, from 1
    bool Win = false;
    float Share = 0.f, Threshold = 0.f;
    int Swallowed = 0, Total = 0;
    float MoneyMenu = 0.f;               // on the menu, before buying
    int MenuBuys = 0;                    // upgrade levels MoneyMenu buys at the menu's prices, cheapest first
    float MoneyStart = 0.f;              // when the level started
    float MoneyEnd = 0.f;                // when its end screen showed
    std::optional<double> PlayTime;      // seconds from the start tap to the end screen
    std::optional<double> ReleaseToEnd;  // seconds from the end of collecting to the end screen, fights only
    std::optional<double> WalkTime;      // the boss's walk in a won fight, seconds
};

// A player model's campaign from a fresh store: every level of the build list in order, tried
// again after a loss, with the model's upgrades bought between tries.
struct BalanceCampaign {
    std::string Model;
    uint64_t Seed = 1;
    std::vector<BalanceAttempt> Attempts;
    bool Finished = false;  // the last level was won
    std::string Stopped;    // why it ended early, when it did
};

// One level played once from a fresh store by the player who never buys, with one track's level
// stored beforehand ("none" for no track): what one track alone changes.
struct BalanceExperiment {
    int Level = 0;  // build-list index
    std::string Scene;
    std::string Track;  // "time", "size" or "none"
    int TrackLevel = 0;
    uint64_t Seed = 1;
    bool Win = false;
    float Share = 0.f, Threshold = 0.f;
    std::string Stopped;  // why it has no outcome, when it has none
};

nlohmann::json ToJson(const BalanceAttempt& a);
nlohmann::json ToJson(const BalanceCampaign& c);
nlohmann::json ToJson(const BalanceExperiment& e);
// The reverse of ToJson; throws nlohmann::json::exception naming the field that is missing or
// of the wrong type.
void FromJson(const nlohmann::json& j, BalanceAttempt& a);
void FromJson(const nlohmann::json& j, BalanceCampaign& c);
void FromJson(const nlohmann::json& j, BalanceExperiment& e);

inline nlohmann::json CampaignToJson(const BalanceCampaign& c) {
    return ToJson(c);
}

}  // namespace app
