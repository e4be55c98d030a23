#pragma once
// The tween room (platform/tween, built with platform/core). Offers: tweens of floats, vectors and
// rotations with eases, delays, loops and completion callbacks. Depends on: platform/core.
// Limits: advance once per frame in game time; each tween is bound to an object and dies with it.

// Tweens: a value animated from a getter to a setter over a duration.
//
//   sk::Tweens::To<sk::Vec3>(gameObject(), [&]{ return transform().LocalScale(); },
//                            [&](sk::Vec3 v){ transform().SetLocalScale(v); }, target, 0.5f)
//       .SetEase(sk::Ease::OutQuad)
//       .OnComplete([this]{ ... });
//
// Every tween is bound to a target object; when the target is destroyed the tween is killed
// without running its setter or completion again. Tweens on the same value run side by side.
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/tween/Ease.h"

namespace sk {

class Engine;
class GameObject;
class Transform;

enum class LoopType { Restart, Yoyo };

class Tween {
public:
    virtual ~Tween() = default;

    Tween& SetEase(Ease ease) {
        m_Ease = ease;
        return *this;
    }
    // Seconds before the tween starts; the start value is read when the delay has passed.
    Tween& SetDelay(float seconds) {
        m_Delay = seconds;
        return *this;
    }
    // Number of passes; -1 loops without end. Yoyo runs every second pass backwards.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart) {
        m_Loops = loops;
        m_LoopType = type;
        return *this;
    }
    // Runs in the frame in which the last pass ends.
    Tween& OnComplete(std::function<void()> fn) {
        m_OnComplete = std::move(fn);
        return *this;
    }
    void Kill() { m_Killed = true; }
    bool IsAlive() const { return !m_Killed && !m_Completed; }
    uint64_t Id() const { return m_Id; }

protected:
    virtual void CaptureStart() = 0;
    // Applies the value at eased share `k` of the way from start to end.
    virtual void Apply(float k) = 0;

private:
    friend class TweenRunner;
    // Advances by dt; returns true when the tween has just completed.
    bool Advance(float dt);

    uint64_t m_Id = 0;
    std::weak_ptr<void> m_TargetLife;
    uint64_t m_CreatedFrame = 0;
    float m_Duration = 0.f;
    float m_Delay = 0.f;
    float m_Elapsed = 0.f;
    int m_Loops = 1;
    LoopType m_LoopType = LoopType::Restart;
    Ease m_Ease = Ease::OutQuad;
    bool m_Started = false;
    bool m_Killed = false;
    bool m_Completed = false;
    std::function<void()> m_OnComplete;

protected:
    float Duration() const { return m_Duration; }
};

template <class T>
class ValueTween final : public Tween {
public:
    ValueTween(std::function<T()> get, std::function<void(T)> set, T end)
        : m_Get(std::move(get)), m_Set(std::move(set)), m_End(end) {}

protected:
    void CaptureStart() override { m_Start = m_Get(); }
    void Apply(float k) override { m_Set(Interpolate(m_Start, m_End, k)); }

private:
    static T Interpolate(const T& a, const T& b, float k) {
        if constexpr (std::is_same_v<T, Quat>) {
            return glm::normalize(glm::slerp(a, b, k));
        } else {
            return a + (b - a) * k;
        }
    }
    std::function<T()> m_Get;
    std::function<void(T)> m_Set;
    T m_Start{};
    T m_End;
};

// Advances every tween once per frame, in creation order.
class TweenRunner {
public:
    explicit TweenRunner(Engine& engine) : m_Engine(engine) {}

    template <class T>
    Tween& To(const Object& target, std::function<T()> get, std::function<void(T)> set, T end,
              float duration) {
        auto t = std::make_unique<ValueTween<T>>(std::move(get), std::move(set), end);
        return Add(std::move(t), target, duration);
    }

    // Step 6 of the frame.
    void Advance(float dt);
    void KillAll();
    size_t AliveCount() const;

private:
    Tween& Add(std::unique_ptr<Tween> t, const Object& target, float duration);

    Engine& m_Engine;
    std::vector<std::unique_ptr<Tween>> m_Tweens;
    uint64_t m_NextId = 1;
};

// Shorthands on the running engine.
namespace Tweens {
TweenRunner& Runner();

template <class T>
Tween& To(const Object& target, std::function<T()> get, std::function<void(T)> set, T end, float duration) {
    return Runner().To<T>(target, std::move(get), std::move(set), end, duration);
}

Tween& LocalScale(GameObject& object, Vec3 end, float duration);
Tween& LocalPosition(GameObject& object, Vec3 end, float duration);
Tween& Position(GameObject& object, Vec3 end, float duration);
Tween& LocalRotation(GameObject& object, Quat end, float duration);
}  // namespace Tweens

}  // namespace sk
