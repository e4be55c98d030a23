/*
 * Defines the simulated players: a table of named models, and the styles that choose targets,
 * steer the finger and pick upgrades. A style's PickTarget scores the candidates, and OnNewTarget
 * then draws fresh timings for the chosen one. Steer takes the wanted drag and the time and holds
 * the wish back by the reaction delay; some styles also turn, slow or lift the drag. Chance comes
 * from Uniform, which works on the style's own m_State.
 */
#include "app/PlayerModels.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Random.h"

namespace app {
namespace {

template <class Style>
std::unique_ptr<BotStyle> Make(uint64_t seed) {
    return std::make_unique<Style>(seed);
}

constexpr float kPi = 3.14159265f;

sk::Vec2 Turned(sk::Vec2 v, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

}  // namespace

const std::vector<PlayerModel>& PlayerModels() {
    // Built once and kept until the program ends, so the pointers FindPlayerModel hands out stay
    // valid.
    static const std::vector<PlayerModel> models = {
        {"none", "buys no upgrades", false, Make<SeededStyle>},
        {"cheapest", "buys the cheapest affordable upgrade (the plain bot)", true, Make<SeededStyle>},
        {"size", "favours size: buys the bigger hole first", true, Make<SizeFirstStyle>},
        {"sloppy", "the plain bot with steering noise and a reaction delay", true, Make<SloppyStyle>},
        {"strong", "plans its path through the densest clusters", true, Make<ClusterStyle>},
        {"casual",
         "a new player: the largest group in sight after 0.4 s, a new look every 1.5-3 s, 25° of noise "
         "at 60-100% speed, the finger lifted now and then; buys after a loss, the tutorial's track "
         "first, then the cheapest",
         true, Make<CasualStyle>},
    };
    return models;
}

const PlayerModel* FindPlayerModel(const std::string& name) {
    for (const PlayerModel& m : PlayerModels())
        if (m.Name == name) return &m;
    return nullptr;
}

// --- SeededStyle

double SeededStyle::Uniform(double lo, double hi) {
    const uint64_t z = sk::Random::SplitMix(m_State);
    // The top 53 bits, as many as a double holds exactly, give a fraction from 0 up to but not
    // including 1. A fraction of 0.5 between 0.5 and 1.0 yields 0.75.
    return lo + (hi - lo) * static_cast<double>(z >> 11) * 0x1.0p-53;
}

size_t SeededStyle::PickBest(const std::vector<float>& scores) {
    // 0 is also a valid index, so callers have to pass at least one candidate.
    if (scores.empty()) return 0;
    const float best = *std::max_element(scores.begin(), scores.end());
    // fabs keeps the floor below a negative best: with a kTie of 0.1, a best of -10 gives -11;
    // without fabs it would be -9, which no score reaches.
    const float floor = best - kTie * std::fabs(best);
    std::vector<size_t> tied;
    for (size_t i = 0; i < scores.size(); ++i)
        if (scores[i] >= floor) tied.push_back(i);
    size_t k = static_cast<size_t>(Uniform(0.0, static_cast<double>(tied.size())));
    return tied[std::min(k, tied.size() - 1)];
}

size_t SeededStyle::PickTarget(const std::vector<sk::Vec3>& candidates, sk::Vec3 hole) {
    std::vector<float> scores;
    // Distances on the ground are negated, so the nearest unit has the highest score.
    for (const sk::Vec3& c : candidates) scores.push_back(-std::hypot(c.x - hole.x, c.z - hole.z));
    size_t pick = PickBest(scores);
    OnNewTarget();
    return pick;
}

void SeededStyle::OnNewTarget() {
    m_Reaction = Uniform(kMinReaction, kMaxReaction);
}

// Replays the wishes m_Reaction seconds late. With a reaction of 0.3 and wishes from 0.0, 0.1 and
// 0.2, a call at 0.45 looks back to 0.15: the first is dropped and the second returned. It stays
// at the front, to be returned again until the next one is old enough.
sk::Vec2 SeededStyle::Delayed(sk::Vec2 wanted, double now) {
    if (now < m_LastNow) m_History.clear();  // a new level
    m_LastNow = now;
    m_History.emplace_back(now, wanted);
    // The newest wish at least m_Reaction old; nothing yet at the very start.
    sk::Vec2 seen{0.f, 0.f};
    while (!m_History.empty() && m_History.front().first <= now - m_Reaction) {
        seen = m_History.front().second;
        if (m_History.size() > 1 && m_History[1].first <= now - m_Reaction)
            m_History.pop_front();
        else
            break;
    }
    return seen;
}

BotStyle::Drag SeededStyle::Steer(sk::Vec2 wanted, double now) {
    return {Delayed(wanted, now), 1.f, false};
}

double SeededStyle::MenuDelay() {
    // A negative value means not drawn yet; later calls return the same delay.
    if (m_MenuDelay < 0.0) m_MenuDelay = Uniform(0.5, 1.0);
    return m_MenuDelay;
}

// --- SizeFirstStyle

int SizeFirstStyle::PickUpgrade(const std::vector<Offer>& offers, const Menu& menu) {
    // Size whenever it can be had; what is left goes on the cheapest of the others.
    for (size_t i = 0; i < offers.size(); ++i)
        if (std::string(offers[i].track) == "size" && offers[i].affordable) return static_cast<int>(i);
    return BotStyle::PickUpgrade(offers, menu);
}

// --- SloppyStyle

void SloppyStyle::OnNewTarget() {
    m_Reaction = kReaction + Uniform(-kReactionJitter, kReactionJitter);
}

BotStyle::Drag SloppyStyle::Steer(sk::Vec2 wanted, double now) {
    if (now < m_LastNow) m_NoiseAt = -1.0;  // a new level
    m_LastNow = now;
    sk::Vec2 seen = Delayed(wanted, now);
    // One angle holds for kNoiseEvery seconds, so the finger goes off course for a while instead
    // of trembling with each call.
    if (now >= m_NoiseAt) {
        m_Angle = static_cast<float>(Uniform(-kNoiseDegrees, kNoiseDegrees)) * kPi / 180.f;
        m_NoiseAt = now + kNoiseEvery;
    }
    return {Turned(seen, m_Angle), 1.f, false};
}

// --- ClusterStyle

size_t ClusterStyle::PickTarget(const std::vector<sk::Vec3>& candidates, sk::Vec3 hole) {
    std::vector<float> scores;
    for (const sk::Vec3& c : candidates) {
        int near = 0;
        for (const sk::Vec3& o : candidates)
            if (std::hypot(o.x - c.x, o.z - c.z) <= kRadius) ++near;
        float d = std::hypot(c.x - hole.x, c.z - hole.z);
        // near counts the unit itself, so it is at least 1. Six units at distance kDistance score
        // 6 / 2 = 3, as much as three right at the hole.
        scores.push_back(static_cast<float>(near) / (1.f + d / kDistance));
    }
    size_t pick = PickBest(scores);
    OnNewTarget();
    return pick;
}

// --- CasualStyle

int CasualStyle::PickUpgrade(const std::vector<Offer>& offers, const Menu& menu) {
    if (!menu.afterLoss) return -1;
    // When the pointed track costs too much, nothing is bought, not even something cheaper; the
    // fallback below serves only when that track is not offered or none is pointed at.
    if (menu.pointed) {
        for (size_t i = 0; i < offers.size(); ++i)
            if (std::string(offers[i].track) == menu.pointed)
                return offers[i].affordable ? static_cast<int>(i) : -1;
    }
    return BotStyle::PickUpgrade(offers, menu);
}

size_t CasualStyle::PickTarget(const std::vector<sk::Vec3>& candidates, sk::Vec3 hole) {
    std::vector<size_t> inSight;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (std::hypot(candidates[i].x - hole.x, candidates[i].z - hole.z) <= kSight) inSight.push_back(i);
    // SeededStyle's version calls OnNewTarget itself, so this path returns without a second call.
    if (inSight.empty()) return SeededStyle::PickTarget(candidates, hole);
    std::vector<float> groups;
    for (size_t i : inSight) {
        int near = 0;
        for (size_t j : inSight)
            if (std::hypot(candidates[j].x - candidates[i].x, candidates[j].z - candidates[i].z) <= kGroup)
                ++near;
        groups.push_back(static_cast<float>(near));
    }
    // PickBest answers with a place in groups, which inSight turns back into a candidate index:
    // with inSight {2, 5, 7}, place 1 means candidate 5.
    size_t pick = inSight[PickBest(groups)];
    OnNewTarget();
    return pick;
}

void CasualStyle::OnNewTarget() {
    m_Reaction = kReaction + Uniform(-kReactionJitter, kReactionJitter);
    m_Keep = Uniform(kMinKeep, kMaxKeep);
    m_Speed = static_cast<float>(Uniform(kMinSpeed, kMaxSpeed));
}

BotStyle::Drag CasualStyle::Steer(sk::Vec2 wanted, double now) {
    if (now < m_LastNow) m_NoiseAt = m_LiftAt = m_LiftUntil = -1.0;  // a new level
    m_LastNow = now;
    sk::Vec2 seen = Delayed(wanted, now);
    if (now >= m_NoiseAt) {
        m_Angle = static_cast<float>(Uniform(-kNoiseDegrees, kNoiseDegrees)) * kPi / 180.f;
        m_NoiseAt = now + kNoiseEvery;
    }
    // Below zero means no lift is planned yet, so the first one comes after a drawn wait.
    if (m_LiftAt < 0.0) m_LiftAt = now + Uniform(kMinLiftEvery, kMaxLiftEvery);
    if (now >= m_LiftAt) {
        m_LiftUntil = now + Uniform(kMinLift, kMaxLift);
        // The wait counts from the end of this lift, so lifts do not overlap: one from 4.0 to 4.5
        // with a wait of 3 puts the next at 7.5.
        m_LiftAt = m_LiftUntil + Uniform(kMinLiftEvery, kMaxLiftEvery);
    }
    return {Turned(seen, m_Angle), m_Speed, now < m_LiftUntil};
}

}  // namespace app
