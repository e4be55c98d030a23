/*
 * Turns changes to a component's enabled, active and paused state into hook calls and scene step
 * flags, and passes its sequence calls to the engine's runner. RefreshEnabledState compares the
 * wanted state with m_EnableDelivered, so OnEnable and OnDisable alternate however often it is
 * called.
 */
#include "platform/core/Component.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/sequence/SequenceRunner.h"

namespace sk {

Component::~Component() = default;

Transform& Component::transform() const {
    return m_GameObject->transform();
}

void Component::SetEnabled(bool enabled) {
    if (m_Enabled == enabled) return;
    m_Enabled = enabled;
    RefreshEnabledState();
}

bool Component::IsActiveAndEnabled() const {
    // m_Created is tested before m_GameObject is followed, since that pointer starts out null.
    return m_Enabled && m_Created && !m_Destroyed && m_GameObject->ActiveInHierarchy();
}

void Component::RefreshEnabledState() {
    bool should = m_Created && !m_Destroyed && m_Enabled && m_GameObject->ActiveInHierarchy();
    if (should && !m_EnableDelivered) {
        // Set before the hook runs: if OnEnable calls SetEnabled(false), the nested call sees the
        // enable as delivered and runs OnDisable.
        m_EnableDelivered = true;
        m_GameObject->scene().RefreshStepFlags(*this);
        OnEnable();
    } else if (!should && m_EnableDelivered) {
        m_EnableDelivered = false;
        m_GameObject->scene().RefreshStepFlags(*this);
        OnDisable();
    }
}

void Component::PauseStep(Step step) {
    if (step == kFirstFrameStep || step >= kStepCount || IsStepPaused(step)) return;
    // One bit per step: kUpdateStep is 2, so its mask is 4.
    m_Paused = static_cast<uint8_t>(m_Paused | (1u << step));
    m_GameObject->scene().RefreshStepFlags(*this);
}

void Component::ResumeStep(Step step) {
    if (step >= kStepCount || !IsStepPaused(step)) return;
    m_Paused = static_cast<uint8_t>(m_Paused & ~(1u << step));
    m_GameObject->scene().RefreshStepFlags(*this);
}

SequenceHandle Component::StartSequence(Sequence sequence) {
    return m_GameObject->scene().engine().Sequences().Start(*this, std::move(sequence));
}

void Component::StopSequence(SequenceHandle& handle) {
    if (!handle) return;
    m_GameObject->scene().engine().Sequences().Stop(handle.Id());
    handle = SequenceHandle();
}

void Component::StopAllSequences() {
    m_GameObject->scene().engine().Sequences().StopAllOf(*this);
}

}  // namespace sk
