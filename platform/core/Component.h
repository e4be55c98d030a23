#pragma once
#include <cstdint>

#include "platform/core/Object.h"
#include "platform/sequence/Sequence.h"

namespace sk {

class GameObject;
class Transform;
class Collider;  // platform/physics

// A behaviour attached to a scene object. The engine calls the hooks below at the moments of
// the frame (see Engine); every hook does nothing unless overridden. The per-frame hooks'
// defaults also tell the scene that this component has no such step, so that it is not called
// for it again.
class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *m_GameObject; }
    Transform& transform() const;

    // A disabled component gets no per-frame or physics steps; its object stays as it is.
    bool Enabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // Timed sequences owned by this component: they end when its object is deactivated or
    // destroyed. Starting runs the sequence at once up to its first wait.
    SequenceHandle StartSequence(Sequence sequence);
    void StopSequence(SequenceHandle& handle);
    void StopAllSequences();

    // Engine hooks.
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnFirstFrame() {}
    virtual void OnUpdate() { m_NoStep |= 1u << kUpdateStep; }
    virtual void OnLateUpdate() { m_NoStep |= 1u << kLateStep; }
    virtual void OnPhysicsStep() { m_NoStep |= 1u << kPhysicsStep; }
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnDestroy() {}
    // Engine-facing: the object's layer or active state changed (physics keeps its filters).
    virtual void OnLayerChanged() {}

    bool IsCreated() const { return m_Created; }
    bool IsStarted() const { return m_Started; }

    // The moments of the frame that the scene keeps a list of components for.
    enum Step : uint8_t { kPhysicsStep, kFirstFrameStep, kUpdateStep, kLateStep, kStepCount };

    bool IsStepPaused(Step step) const { return (m_Paused & (1u << step)) != 0; }

protected:
    // A component with nothing to do in a per-frame step (physics, update, late) takes itself
    // out of it until something gives it work again: a paused step costs the scene a flag, not
    // a call. It keeps its place, so the call order stays creation order; pausing or resuming
    // from any hook (its own step included) takes effect at once: resumed before its place in
    // the step now running, it runs in this frame. Paused stays paused through disabling and
    // deactivation. The first-frame step cannot be paused.
    void PauseStep(Step step);
    void ResumeStep(Step step);

private:
    friend class GameObject;
    friend class Scene;
    friend class Engine;
    // Brings OnEnable/OnDisable in line with whether the component is active now.
    void RefreshEnabledState();

    GameObject* m_GameObject = nullptr;
    bool m_Enabled = true;
    bool m_Created = false;
    bool m_Started = false;
    bool m_EnableDelivered = false;
    bool m_Destroyed = false;
    uint8_t m_NoStep = 0;  // bit per Step: the default (empty) hook ran
    uint8_t m_Paused = 0;  // bit per Step: PauseStep
    // Where this component sits in each of the scene's step lists (kNotListed: not there).
    static constexpr uint32_t kNotListed = 0xffffffffu;
    uint32_t m_StepSlot[kStepCount] = {kNotListed, kNotListed, kNotListed, kNotListed};
};

}  // namespace sk

#include "platform/core/GameObject.h"

namespace sk {
template <class T>
T* Component::GetComponent() const {
    return m_GameObject->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return m_GameObject->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
    return m_GameObject->GetComponentInParent<T>();
}
}  // namespace sk
