/*
 * Builds curves from keys and evaluates them segment by segment. The key constructors and AddKey
 * all run Sort, which leaves the times strictly increasing; Evaluate needs that for its search and
 * its division. Smooth and Linear first build the curve with flat tangents, then fill in slopes on
 * the sorted keys, so duplicate points are already gone.
 */
#include "platform/anim/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace sk {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : m_Keys(std::move(keys)) {
    Sort();
}

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys) : m_Keys(keys) {
    Sort();
}

void AnimationCurve::Sort() {
    // Stability keeps keys of equal time in the order given, which lets the overwrite below pick
    // the last: (1, 5) then (1, 7) leaves (1, 7).
    std::stable_sort(m_Keys.begin(), m_Keys.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.Time < b.Time; });
    // Two keys at the same time would make a zero-length segment: keep the last one given.
    std::vector<Keyframe> unique;
    unique.reserve(m_Keys.size());
    for (const Keyframe& k : m_Keys) {
        if (!unique.empty() && unique.back().Time == k.Time)
            unique.back() = k;
        else
            unique.push_back(k);
    }
    m_Keys = std::move(unique);
}

AnimationCurve AnimationCurve::Smooth(const std::vector<std::pair<float, float>>& points) {
    std::vector<Keyframe> keys;
    keys.reserve(points.size());
    for (const auto& [t, v] : points) keys.push_back({t, v, 0.f, 0.f});
    AnimationCurve curve(std::move(keys));
    auto& k = curve.m_Keys;
    // Written as i + 1 < size so that an empty curve does not wrap around. For points (0, 0), (1,
    // 2), (2, 6) the middle slope is (6 - 0) / (2 - 0) = 3.
    for (size_t i = 1; i + 1 < k.size(); ++i) {
        const float dt = k[i + 1].Time - k[i - 1].Time;
        const float slope = dt > 0.f ? (k[i + 1].Value - k[i - 1].Value) / dt : 0.f;
        k[i].InTangent = k[i].OutTangent = slope;
    }
    return curve;
}

AnimationCurve AnimationCurve::Linear(const std::vector<std::pair<float, float>>& points) {
    std::vector<Keyframe> keys;
    keys.reserve(points.size());
    for (const auto& [t, v] : points) keys.push_back({t, v, 0.f, 0.f});
    AnimationCurve curve(std::move(keys));
    auto& k = curve.m_Keys;
    for (size_t i = 0; i + 1 < k.size(); ++i) {
        // Sort removed equal times, so the divisor is not zero. Giving both ends of a segment its
        // own slope makes the cubic a straight line.
        const float slope = (k[i + 1].Value - k[i].Value) / (k[i + 1].Time - k[i].Time);
        k[i].OutTangent = slope;
        k[i + 1].InTangent = slope;
    }
    return curve;
}

AnimationCurve AnimationCurve::Arc() {
    // A parabola 4t(1-t): slopes 4, 0, -4 at the three keys match it closely.
    return AnimationCurve({{0.f, 0.f, 4.f, 4.f}, {0.5f, 1.f, 0.f, 0.f}, {1.f, 0.f, -4.f, -4.f}});
}

AnimationCurve AnimationCurve::Constant(float value) {
    return AnimationCurve({{0.f, value, 0.f, 0.f}});
}

void AnimationCurve::AddKey(Keyframe key) {
    m_Keys.push_back(key);
    Sort();
}

void AnimationCurve::AddKey(float time, float value) {
    AddKey(Keyframe{time, value, 0.f, 0.f});
}

float AnimationCurve::Evaluate(float t) const {
    if (m_Keys.empty()) return 0.f;
    // NaN fails both range checks below, and the search would then return the end iterator.
    if (std::isnan(t)) return m_Keys.front().Value;
    if (t <= m_Keys.front().Time) return m_Keys.front().Value;
    if (t >= m_Keys.back().Time) return m_Keys.back().Value;
    // Here t lies strictly between the first and last times, so both neighbours exist; a t exactly
    // on a key starts that key's segment.
    auto it = std::upper_bound(m_Keys.begin(), m_Keys.end(), t,
                               [](float time, const Keyframe& k) { return time < k.Time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    const float dt = b.Time - a.Time;
    const float s = (t - a.Time) / dt;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2.f * s3 - 3.f * s2 + 1.f;
    const float h10 = s3 - 2.f * s2 + s;
    const float h01 = -2.f * s3 + 3.f * s2;
    const float h11 = s3 - s2;
    // Tangents are slopes per unit of time, so dt scales them to the 0 to 1 range of s. Arc at t =
    // 0.25 has dt = 0.5 and s = 0.5: 0.125 * 0.5 * 4 + 0.5 * 1 = 0.75.
    return h00 * a.Value + h10 * dt * a.OutTangent + h01 * b.Value + h11 * dt * b.InTangent;
}

}  // namespace sk
