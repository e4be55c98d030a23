#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/Bot.h"

namespace app {

// The kinds of player a balance run plays the levels as. Each is the bot with a style; every
// style draws its choices (reaction, ties between targets, steering noise) from the campaign's
// seed, so that seeds differ and a run is the same again for the same seed.
struct PlayerModel {
    std::string Name;         // "none", "cheapest", "size", "sloppy", "strong", "casual"
    std::string Description;  // for the report
    bool BuysUpgrades = true;
    // The style for one campaign.
    std::unique_ptr<BotStyle> (*MakeStyle)(uint64_t seed) = nullptr;
};

const std::vector<PlayerModel>& PlayerModels();
// The model of that name, or null.
const PlayerModel* FindPlayerModel(const std::string& name);

// The plain bot with a seed: it looks at the menu for a moment of its own, takes the nearest
// units in an order of its own when several are about as near, and follows a new target after a
// short reaction of its own.
class SeededStyle : public BotStyle {
public:
    static constexpr float kTie = 0.1f;  // targets within this share of the best count as tied
    static constexpr double kMinReaction = 0.05, kMaxReaction = 0.15;  // seconds, per target
    explicit SeededStyle(uint64_t seed) : m_State(seed ^ 0x5eed'ba1a'9ce0'0001ull) {}
    size_t PickTarget(const std::vector<sk::Vec3>& candidates, sk::Vec3 hole) override;
    Drag Steer(sk::Vec2 wanted, double now) override;
    double MenuDelay() override;

protected:
    // Uniform in [lo, hi) from the style's own generator: the game's draws stay as they are.
    double Uniform(double lo, double hi);
    // One of the indices whose score is within kTie of the best (highest) score.
    size_t PickBest(const std::vector<float>& scores);
    // The wanted direction of m_Reaction seconds ago (zero before anything was wanted).
    sk::Vec2 Delayed(sk::Vec2 wanted, double now);
    // Called by each PickTarget once it has chosen: draws the reaction to the new target.
    virtual void OnNewTarget();
    double m_Reaction = kMinReaction;

private:
    uint64_t m_State;
    std::deque<std::pair<double, sk::Vec2>> m_History;
    double m_LastNow = -1.0;
    double m_MenuDelay = -1.0;
};

// Buys the size upgrade whenever it can, then spends what is left on the cheapest of the others.
// It keeps its big hole creeping on over a unit that drops in: standing still there, as the plain
// bot does, it gains nothing from the wider opening (measured: buying size lowered its share).
class SizeFirstStyle : public SeededStyle {
public:
    static constexpr float kDropSpeed = 0.2f;  // share of full speed
    using SeededStyle::SeededStyle;
    int PickUpgrade(const std::vector<Offer>& offers, const Menu& menu) override;
    float DropSpeed() override { return kDropSpeed; }
};

// Reacts late and steers roughly: the drag follows the wanted direction of a moment ago, turned
// by an angle that wanders.
class SloppyStyle : public SeededStyle {
public:
    static constexpr double kReaction = 0.35;  // seconds, give or take kReactionJitter
    static constexpr double kReactionJitter = 0.05;
    static constexpr float kNoiseDegrees = 40.f;  // at most, either side
    static constexpr double kNoiseEvery = 0.25;   // seconds between new angles
    explicit SloppyStyle(uint64_t seed) : SeededStyle(seed ^ 0x5106'0bad'f00dull) {}
    Drag Steer(sk::Vec2 wanted, double now) override;

protected:
    void OnNewTarget() override;

private:
    double m_NoiseAt = -1.0, m_LastNow = -1.0;
    float m_Angle = 0.f;
};

// Heads for where the units stand thickest, near units first: the hole swallows the neighbours
// on its way.
class ClusterStyle : public SeededStyle {
public:
    static constexpr float kRadius = 3.f;    // world units counted as one cluster
    static constexpr float kDistance = 6.f;  // a cluster this far away counts half
    using SeededStyle::SeededStyle;
    size_t PickTarget(const std::vector<sk::Vec3>& candidates, sk::Vec3 hole) override;
};

// A new player: heads for the largest group in sight after a reaction, looks round again every
// few seconds, steers roughly at a speed of its own, lifts the finger now and then. It buys only
// after a loss: what the tutorial's hand points at, then the cheapest it can afford.
class CasualStyle : public SeededStyle {
public:
    static constexpr double kReaction = 0.4;  // seconds, give or take kReactionJitter
    static constexpr double kReactionJitter = 0.1;
    static constexpr double kMinKeep = 1.5, kMaxKeep = 3.0;            // seconds between decisions
    static constexpr float kNoiseDegrees = 25.f;                       // at most, either side
    static constexpr double kNoiseEvery = 0.3;                         // seconds between new angles
    static constexpr float kMinSpeed = 0.6f, kMaxSpeed = 1.f;          // share of full speed
    static constexpr double kMinLiftEvery = 3.0, kMaxLiftEvery = 8.0;  // seconds between lifts
    static constexpr double kMinLift = 0.3, kMaxLift = 0.7;            // seconds off the screen
    static constexpr float kSight = 14.f;  // world units round the hole that the screen shows
    static constexpr float kGroup = 3.f;   // world units counted as one group
    explicit CasualStyle(uint64_t seed) : SeededStyle(seed ^ 0xca5'0a1'0000ull) {}
    int PickUpgrade(const std::vector<Offer>& offers, const Menu& menu) override;
    size_t PickTarget(const std::vector<sk::Vec3>& candidates, sk::Vec3 hole) override;
    double KeepTarget() override { return m_Keep; }
    Drag Steer(sk::Vec2 wanted, double now) override;

protected:
    void OnNewTarget() override;

private:
    double m_Keep = kMinKeep;
    float m_Speed = 1.f, m_Angle = 0.f;
    double m_NoiseAt = -1.0, m_LiftAt = -1.0, m_LiftUntil = -1.0, m_LastNow = -1.0;
};

}  // namespace app
