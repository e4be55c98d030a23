#include "app/PlayerModels.h"

#include <cmath>

#include "platform/core/Random.h"

namespace app {

const std::vector<PlayerModel>& PlayerModels() {
    static const std::vector<PlayerModel> models = [] {
        std::vector<PlayerModel> m(5);
        m[0] = {"none", "buys no upgrades", false, nullptr};
        m[1] = {"cheapest", "buys the cheapest affordable upgrade (the plain bot)", true, nullptr};
        m[2] = {"size", "favours size: buys the bigger hole first", true,
                [](uint64_t) -> std::unique_ptr<BotStyle> { return std::make_unique<SizeFirstStyle>(); }};
        m[3] = {
            "sloppy", "the plain bot with steering noise and a reaction delay", true,
            [](uint64_t seed) -> std::unique_ptr<BotStyle> { return std::make_unique<SloppyStyle>(seed); }};
        m[4] = {"strong", "plans its path through the densest clusters", true,
                [](uint64_t) -> std::unique_ptr<BotStyle> { return std::make_unique<ClusterStyle>(); }};
        return m;
    }();
    return models;
}

int SizeFirstStyle::PickUpgrade(const std::vector<Offer>& offers) const {
    for (size_t i = 0; i < offers.size(); ++i) {
        if (std::string(offers[i].track) != "size") continue;
        if (offers[i].affordable) return static_cast<int>(i);
        // Size merely too dear: save for it. Out of reach: the cheapest of the others.
        return offers[i].outOfReach ? BotStyle::PickUpgrade(offers) : -1;
    }
    return BotStyle::PickUpgrade(offers);
}

float SloppyStyle::NextNoise() {
    const uint64_t z = sk::Random::SplitMix(m_State);
    float u = static_cast<float>(z >> 40) / static_cast<float>(1 << 24);  // [0, 1)
    return (u * 2.f - 1.f) * kNoiseDegrees * 3.14159265f / 180.f;
}

sk::Vec2 SloppyStyle::Steer(sk::Vec2 wanted, double now) {
    if (now < m_LastNow) {  // a new level
        m_History.clear();
        m_NoiseAt = -1.0;
    }
    m_LastNow = now;
    m_History.emplace_back(now, wanted);
    // The newest wish at least kReaction old; nothing yet at the very start.
    sk::Vec2 seen{0.f, 0.f};
    while (!m_History.empty() && m_History.front().first <= now - kReaction) {
        seen = m_History.front().second;
        if (m_History.size() > 1 && m_History[1].first <= now - kReaction)
            m_History.pop_front();
        else
            break;
    }
    if (now >= m_NoiseAt) {
        m_Angle = NextNoise();
        m_NoiseAt = now + kNoiseEvery;
    }
    float c = std::cos(m_Angle), s = std::sin(m_Angle);
    return {seen.x * c - seen.y * s, seen.x * s + seen.y * c};
}

size_t ClusterStyle::PickTarget(const std::vector<sk::Vec3>& candidates, sk::Vec3 hole) const {
    size_t best = 0;
    float bestScore = -1.f;
    for (size_t i = 0; i < candidates.size(); ++i) {
        int near = 0;
        for (const sk::Vec3& o : candidates)
            if (std::hypot(o.x - candidates[i].x, o.z - candidates[i].z) <= kRadius) ++near;
        float d = std::hypot(candidates[i].x - hole.x, candidates[i].z - hole.z);
        float score = static_cast<float>(near) / (1.f + d / kDistance);
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

}  // namespace app
