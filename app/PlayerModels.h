#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/Bot.h"

namespace app {

// The kinds of player a balance run plays the levels as. Each is the bot with a style; all of
// them are deterministic from the seed.
struct PlayerModel {
    std::string Name;         // "none", "cheapest", "size", "sloppy", "strong"
    std::string Description;  // for the report
    bool BuysUpgrades = true;
    // The style for one campaign (null: the plain bot).
    std::unique_ptr<BotStyle> (*MakeStyle)(uint64_t seed) = nullptr;
};

const std::vector<PlayerModel>& PlayerModels();

// Buys the size upgrade whenever it can and saves for it otherwise; the other tracks only once
// size is out of reach for good (at its top or refused on this menu).
class SizeFirstStyle : public BotStyle {
public:
    int PickUpgrade(const std::vector<Offer>& offers) const override;
};

// Reacts late and steers roughly: the drag follows the wanted direction of a moment ago, turned
// by an angle that wanders.
class SloppyStyle : public BotStyle {
public:
    static constexpr double kReaction = 0.35;     // seconds
    static constexpr float kNoiseDegrees = 40.f;  // at most, either side
    static constexpr double kNoiseEvery = 0.25;   // seconds between new angles
    explicit SloppyStyle(uint64_t seed) : m_State(seed ^ 0x5106'0bad'f00dull) {}
    sk::Vec2 Steer(sk::Vec2 wanted, double now) override;

private:
    float NextNoise();
    uint64_t m_State;  // its own generator: the game's draws stay as they are
    std::deque<std::pair<double, sk::Vec2>> m_History;
    double m_LastNow = -1.0;
    double m_NoiseAt = -1.0;
    float m_Angle = 0.f;
};

// Heads for where the units stand thickest, near units first: the hole swallows the neighbours
// on its way.
class ClusterStyle : public BotStyle {
public:
    static constexpr float kRadius = 3.f;    // world units counted as one cluster
    static constexpr float kDistance = 6.f;  // a cluster this far away counts half
    size_t PickTarget(const std::vector<sk::Vec3>& candidates, sk::Vec3 hole) const override;
};

}  // namespace app
