#pragma once
// A curve of keys (time, value, tangents) evaluated with cubic Hermite segments: used for jump
// arcs, eases and anything tuned as a shape rather than a formula.
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace sk {

struct Keyframe {
    float Time = 0.f;
    float Value = 0.f;
    float InTangent = 0.f;   // slope (value per second) arriving at the key
    float OutTangent = 0.f;  // slope leaving the key
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);
    AnimationCurve(std::initializer_list<Keyframe> keys);

    // Smooth curve through (time, value) points; tangents from neighbouring points
    // (Catmull-Rom style), flat at the ends.
    static AnimationCurve Smooth(const std::vector<std::pair<float, float>>& points);
    // Straight segments between (time, value) points.
    static AnimationCurve Linear(const std::vector<std::pair<float, float>>& points);
    // 0 at t=0, 1 at t=0.5, 0 at t=1: a jump arc.
    static AnimationCurve Arc();
    static AnimationCurve Constant(float value);

    // Keeps keys sorted by time; a key at an existing time replaces it.
    void AddKey(Keyframe key);
    void AddKey(float time, float value);
    const std::vector<Keyframe>& Keys() const { return m_Keys; }
    int Length() const { return static_cast<int>(m_Keys.size()); }
    const Keyframe& operator[](int i) const { return m_Keys[static_cast<std::size_t>(i)]; }

    // Value at time t; the first or last value outside the keys; 0 for an empty curve.
    float Evaluate(float t) const;

private:
    void Sort();
    std::vector<Keyframe> m_Keys;
};

}  // namespace sk
