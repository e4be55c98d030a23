/*
 * Drives tweens from creation to removal. Add ties a new tween to its target's life token; the
 * runner's per-frame Advance steps the live ones, marks those that finished or lost their target,
 * and erases the marked ones after the loop. A step turns elapsed time into a pass number and a
 * share of that pass, which goes through Evaluate to the tween's setter.
 */
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

namespace sk {

bool Tween::Advance(float dt) {
    m_Elapsed += dt;
    constexpr float kEps = 1e-5f;
    if (!m_Started) {
        // The tolerance keeps rounding in the summed dt from costing an extra frame at the end of
        // the delay.
        if (m_Elapsed + kEps < m_Delay) return false;
        m_Started = true;
        CaptureStart();
    }
    float t = std::max(0.f, m_Elapsed - m_Delay);
    if (m_Duration <= 0.f) {
        // Without a duration, jump to where the last pass would end: an even yoyo count ends back
        // at the start value.
        Apply(m_LoopType == LoopType::Yoyo && m_Loops > 0 && m_Loops % 2 == 0 ? 0.f : 1.f);
        // With a negative loop count it stays alive and applies the end value on each advance
        // until it is killed.
        return m_Loops >= 0;
    }
    float passes = t / m_Duration;
    if (m_Loops >= 0 && passes + kEps >= static_cast<float>(std::max(1, m_Loops))) {
        // A loop count of 0 runs one pass. Two yoyo loops give last = 1, which is odd, so the
        // tween ends on share 0.
        int last = std::max(1, m_Loops) - 1;
        bool reversed = m_LoopType == LoopType::Yoyo && (last % 2 == 1);
        Apply(reversed ? 0.f : 1.f);
        return true;
    }
    // With a duration of 0.5, t = 0.8 gives 1.6 passes: whole = 1, local = 0.6. In a yoyo that
    // pass is reversed, so the ease gets 0.4.
    float whole = std::floor(passes);
    float local = passes - whole;
    bool reversed = m_LoopType == LoopType::Yoyo && (static_cast<long long>(whole) % 2 == 1);
    Apply(Evaluate(m_Ease, reversed ? 1.f - local : local));
    return false;
}

Tween& TweenRunner::Add(std::unique_ptr<Tween> t, const Object& target, float duration) {
    t->m_Id = m_NextId++;
    t->m_TargetLife = target.Life();
    t->m_Duration = duration;
    t->m_CreatedFrame = m_Engine.FrameCount();
    // The tween lives on the heap, so the reference outlasts growth of the vector, but not the
    // tween's removal once it is done or killed.
    Tween& ref = *t;
    m_Tweens.push_back(std::move(t));
    return ref;
}

void TweenRunner::Advance(float dt) {
    const uint64_t frame = m_Engine.FrameCount();
    // Goes by index and reads the size each time, because a setter or callback may add tweens and
    // reallocate the vector.
    for (size_t i = 0; i < m_Tweens.size(); ++i) {
        Tween* t = m_Tweens[i].get();
        if (t->m_Killed || t->m_Completed) continue;
        if (t->m_TargetLife.expired()) {
            t->m_Killed = true;
            continue;
        }
        // A tween made during this frame starts counting from the next one.
        if (t->m_CreatedFrame == frame) continue;
        if (t->Advance(dt)) {
            // Set before the callback runs, so IsAlive is already false inside it.
            t->m_Completed = true;
            if (t->m_OnComplete) {
                auto fn = std::move(t->m_OnComplete);
                fn();
            }
        }
    }
    m_Tweens.erase(
        std::remove_if(m_Tweens.begin(), m_Tweens.end(),
                       [](const std::unique_ptr<Tween>& t) { return t->m_Killed || t->m_Completed; }),
        m_Tweens.end());
}

void TweenRunner::KillAll() {
    m_Tweens.clear();
}

size_t TweenRunner::AliveCount() const {
    size_t n = 0;
    for (auto& t : m_Tweens)
        if (t->IsAlive()) ++n;
    return n;
}

namespace Tweens {
TweenRunner& Runner() {
    return Engine::Current().Tweens();
}

Tween& LocalScale(GameObject& object, Vec3 end, float duration) {
    // The lambdas keep a bare pointer and rely on the runner's check of the target's life before
    // each step.
    Transform* t = &object.transform();
    return Runner().To<Vec3>(
        object, [t] { return t->LocalScale(); }, [t](Vec3 v) { t->SetLocalScale(v); }, end, duration);
}
Tween& LocalPosition(GameObject& object, Vec3 end, float duration) {
    Transform* t = &object.transform();
    return Runner().To<Vec3>(
        object, [t] { return t->LocalPosition(); }, [t](Vec3 v) { t->SetLocalPosition(v); }, end, duration);
}
Tween& Position(GameObject& object, Vec3 end, float duration) {
    Transform* t = &object.transform();
    return Runner().To<Vec3>(
        object, [t] { return t->Position(); }, [t](Vec3 v) { t->SetPosition(v); }, end, duration);
}
Tween& LocalRotation(GameObject& object, Quat end, float duration) {
    Transform* t = &object.transform();
    return Runner().To<Quat>(
        object, [t] { return t->LocalRotation(); }, [t](Quat q) { t->SetLocalRotation(q); }, end, duration);
}
}  // namespace Tweens

}  // namespace sk
