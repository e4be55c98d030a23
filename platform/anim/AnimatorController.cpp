/*
 * Builds a controller's parameter, state and transition lists and answers lookups on them by name.
 * Transitions refer to states and parameters by name, so Resolved() turns those names into indices
 * and derives per-state tables from them. The per-state queries call it first and then read the
 * tables, which are mutable and filled on demand from const calls. Adding a state, an event or a
 * transition also wakes the animators paused on this controller.
 */
#include "platform/anim/AnimatorController.h"

#include <algorithm>

#include "platform/anim/Animator.h"

namespace sk {

AnimatorController& AnimatorController::AddFloat(std::string name, float def) {
    Parameters.push_back({std::move(name), AnimatorParameterType::Float, def, false});
    return *this;
}

AnimatorController& AnimatorController::AddBool(std::string name, bool def) {
    Parameters.push_back({std::move(name), AnimatorParameterType::Bool, 0.f, def});
    return *this;
}

AnimatorController& AnimatorController::AddTrigger(std::string name) {
    Parameters.push_back({std::move(name), AnimatorParameterType::Trigger, 0.f, false});
    return *this;
}

AnimatorController& AnimatorController::AddState(std::string name, float length, bool loop, float speed) {
    AnimatorState s;
    s.Name = std::move(name);
    s.Length = length;
    s.Loop = loop;
    s.Speed = speed;
    States.push_back(std::move(s));
    Animator::WakePaused(this);
    return *this;
}

AnimatorController& AnimatorController::AddEvent(const std::string& state, float time,
                                                 std::string parameter) {
    // Only the first state of that name gets the event. The loop must stop there, since
    // `parameter` has been moved from.
    for (AnimatorState& s : States)
        if (s.Name == state) {
            s.Events.push_back({time, std::move(parameter)});
            Animator::WakePaused(this);
            break;
        }
    return *this;
}

AnimatorController& AnimatorController::AddTransition(AnimatorTransition transition) {
    Transitions.push_back(std::move(transition));
    // Animators that paused because nothing could fire look again.
    Animator::WakePaused(this);
    return *this;
}

// An empty `from` makes this an any-state transition. The wake comes from AddTransition.
AnimatorController& AnimatorController::AddTriggerTransition(std::string from, std::string to,
                                                             std::string trigger) {
    AnimatorTransition t;
    t.From = std::move(from);
    t.To = std::move(to);
    t.Conditions.push_back({std::move(trigger), ConditionMode::If, 0.f});
    return AddTransition(std::move(t));
}

AnimatorController& AnimatorController::AddExitTransition(std::string from, std::string to, float exitTime) {
    AnimatorTransition t;
    t.From = std::move(from);
    t.To = std::move(to);
    // The transition has no conditions, so the exit time alone decides when it fires. It counts
    // clip lengths: 0.5 on a 2 second clip is 1 second into it.
    t.HasExitTime = true;
    t.ExitTime = exitTime;
    return AddTransition(std::move(t));
}

// The pointer leads into the vector, so adding another parameter can invalidate it.
const AnimatorParameter* AnimatorController::FindParameter(const std::string& name) const {
    int i = ParameterIndex(name);
    return i < 0 ? nullptr : &Parameters[static_cast<size_t>(i)];
}

const AnimatorState* AnimatorController::FindState(const std::string& name) const {
    int i = StateIndex(name);
    return i < 0 ? nullptr : &States[static_cast<size_t>(i)];
}

int AnimatorController::StateIndex(const std::string& name) const {
    for (size_t i = 0; i < States.size(); ++i)
        if (States[i].Name == name) return static_cast<int>(i);
    return -1;
}

// The type is not compared: of two parameters sharing a name, the first added is found.
int AnimatorController::ParameterIndex(const std::string& name) const {
    for (size_t i = 0; i < Parameters.size(); ++i)
        if (Parameters[i].Name == name) return static_cast<int>(i);
    return -1;
}

const std::vector<AnimatorController::ResolvedTransition>& AnimatorController::Resolved() const {
    const size_t sizes[3] = {States.size(), Parameters.size(), Transitions.size()};
    // The tables are keyed on the three counts alone: an addition rebuilds them, while a change
    // that leaves the counts equal keeps the old indices.
    if (m_HasResolved && std::equal(sizes, sizes + 3, m_ResolvedSizes)) return m_Resolved;
    m_Resolved.clear();
    for (const AnimatorTransition& t : Transitions) {
        ResolvedTransition r;
        r.From = t.From.empty() ? -1 : StateIndex(t.From);
        // StateIndex gives -1 for an unknown name, which here would read as "any state". With -2
        // the transition lands in neither table below.
        if (!t.From.empty() && r.From < 0) r.From = -2;
        r.To = StateIndex(t.To);
        for (const AnimatorCondition& c : t.Conditions) r.Parameters.push_back(ParameterIndex(c.Parameter));
        m_Resolved.push_back(std::move(r));
    }
    // States named Idle, Run, Idle give 0, 1, 0. A transition from Idle resolves to 0 and is then
    // listed under states 0 and 2.
    m_Canonical.clear();
    for (const AnimatorState& st : States) m_Canonical.push_back(StateIndex(st.Name));
    m_FromAny.clear();
    m_FromState.assign(States.size(), {});
    // Walking k upwards keeps each list in the order the transitions were added.
    for (size_t k = 0; k < m_Resolved.size(); ++k) {
        const int from = m_Resolved[k].From;
        if (from == -1) m_FromAny.push_back(static_cast<int>(k));
        // A state shares the transitions of every state of its name.
        for (size_t i = 0; from >= 0 && i < States.size(); ++i)
            if (m_Canonical[i] == from) m_FromState[i].push_back(static_cast<int>(k));
    }
    // An any-state transition with an exit time marks every state as timed.
    m_Timed.assign(States.size(), 0);
    for (size_t i = 0; i < States.size(); ++i) {
        for (int k : m_FromAny) m_Timed[i] |= Transitions[static_cast<size_t>(k)].HasExitTime;
        for (int k : m_FromState[i]) m_Timed[i] |= Transitions[static_cast<size_t>(k)].HasExitTime;
    }
    std::copy(sizes, sizes + 3, m_ResolvedSizes);
    m_HasResolved = true;
    return m_Resolved;
}

int AnimatorController::CanonicalState(int i) const {
    Resolved();
    return i >= 0 && static_cast<size_t>(i) < m_Canonical.size() ? m_Canonical[static_cast<size_t>(i)] : -1;
}

const std::vector<int>& AnimatorController::TransitionsFromAny() const {
    Resolved();
    return m_FromAny;
}

const std::vector<int>& AnimatorController::TransitionsFrom(int i) const {
    // Static, so that the reference returned for an index out of range stays valid after the call.
    static const std::vector<int> none;
    Resolved();
    return i >= 0 && static_cast<size_t>(i) < m_FromState.size() ? m_FromState[static_cast<size_t>(i)] : none;
}

bool AnimatorController::HasTimedTransitions(int i) const {
    Resolved();
    return i >= 0 && static_cast<size_t>(i) < m_Timed.size() && m_Timed[static_cast<size_t>(i)];
}

int AnimatorController::EntryStateIndex() const {
    if (States.empty()) return -1;
    // A DefaultState that names no state falls back to the first one, as an empty name does.
    if (!DefaultState.empty()) {
        int i = StateIndex(DefaultState);
        if (i >= 0) return i;
    }
    return 0;
}

}  // namespace sk
