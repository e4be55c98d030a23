#include "platform/anim/AnimatorController.h"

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
    return *this;
}

AnimatorController& AnimatorController::AddEvent(const std::string& state, float time,
                                                 std::string parameter) {
    for (AnimatorState& s : States)
        if (s.Name == state) {
            s.Events.push_back({time, std::move(parameter)});
            break;
        }
    return *this;
}

AnimatorController& AnimatorController::AddTransition(AnimatorTransition transition) {
    Transitions.push_back(std::move(transition));
    return *this;
}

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
    t.HasExitTime = true;
    t.ExitTime = exitTime;
    return AddTransition(std::move(t));
}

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

int AnimatorController::ParameterIndex(const std::string& name) const {
    for (size_t i = 0; i < Parameters.size(); ++i)
        if (Parameters[i].Name == name) return static_cast<int>(i);
    return -1;
}

int AnimatorController::EntryStateIndex() const {
    if (States.empty()) return -1;
    if (!DefaultState.empty()) {
        int i = StateIndex(DefaultState);
        if (i >= 0) return i;
    }
    return 0;
}

}  // namespace sk
