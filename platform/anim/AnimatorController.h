#pragma once
// Shared animation-controller data: parameters, states with clip lengths and events, and the
// transitions between states. Many Animators may play one controller; each keeps its own
// parameter values and current state. Edit it through the builders while animators play it:
// those wake the animators that paused on it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sk {

class GameObject;

enum class AnimatorParameterType { Float, Bool, Trigger };

struct AnimatorParameter {
    std::string Name;
    AnimatorParameterType Type = AnimatorParameterType::Float;
    float DefaultFloat = 0.f;
    bool DefaultBool = false;
};

// An event at a clip time; listeners receive its string parameter.
struct AnimationEvent {
    float Time = 0.f;
    std::string Parameter;
};

struct AnimatorState {
    std::string Name;
    float Length = 1.f;  // clip length in seconds
    bool Loop = false;
    float Speed = 1.f;
    std::vector<AnimationEvent> Events;
};

enum class ConditionMode { If, IfNot, Greater, Less, Equals };

// A bool condition uses If/IfNot; a trigger uses If (it is set); a float Greater/Less against
// Threshold (Equals compares floats or bools exactly).
struct AnimatorCondition {
    std::string Parameter;
    ConditionMode Mode = ConditionMode::If;
    float Threshold = 0.f;
};

struct AnimatorTransition {
    std::string From;  // empty: from any state
    std::string To;
    std::vector<AnimatorCondition> Conditions;
    // With an exit time the transition waits until the normalized state time reaches ExitTime
    // (e.g. 1 = end of the clip); a transition with no conditions needs one.
    bool HasExitTime = false;
    float ExitTime = 1.f;
    // An any-state transition into the state already playing is taken only with this flag.
    bool CanTransitionToSelf = false;
};

using PoseFunction = std::function<void(GameObject& root, const std::string& state, float time)>;
// Whether the pose of `state` on `root` is the same at every time in the state.
using StillPoseFunction = std::function<bool(const GameObject& root, const std::string& state)>;

class AnimatorController {
public:
    std::string Name;
    std::vector<AnimatorParameter> Parameters;
    std::vector<AnimatorState> States;
    std::vector<AnimatorTransition> Transitions;
    std::string DefaultState;  // entry state; the first state when empty
    PoseFunction Pose;         // optional: poses the model after each update, while drawn
    // Optional, with Pose: an animator whose state holds a still pose sets it once, not every
    // frame.
    StillPoseFunction PoseIsStill;

    // Builder helpers; each returns *this for chaining.
    AnimatorController& AddFloat(std::string name, float def = 0.f);
    AnimatorController& AddBool(std::string name, bool def = false);
    AnimatorController& AddTrigger(std::string name);
    AnimatorController& AddState(std::string name, float length, bool loop, float speed = 1.f);
    // Adds an event to an existing state; does nothing for an unknown state.
    AnimatorController& AddEvent(const std::string& state, float time, std::string parameter);
    AnimatorController& AddTransition(AnimatorTransition transition);
    // Shorthands: any state -> `to` when the trigger is set; `from` -> `to` at the end of the clip.
    AnimatorController& AddTriggerTransition(std::string from, std::string to, std::string trigger);
    AnimatorController& AddExitTransition(std::string from, std::string to, float exitTime = 1.f);

    const AnimatorParameter* FindParameter(const std::string& name) const;
    const AnimatorState* FindState(const std::string& name) const;
    int StateIndex(const std::string& name) const;  // -1 if absent
    int ParameterIndex(const std::string& name) const;
    int EntryStateIndex() const;

    // The transitions with their names looked up: indices of the from-state (-1: any state,
    // -2: no such state), the to-state and each condition's parameter. Made on first use and
    // again whenever states, parameters or transitions were added since.
    struct ResolvedTransition {
        int From = -1;
        int To = -1;
        std::vector<int> Parameters;
    };
    const std::vector<ResolvedTransition>& Resolved() const;
    // The first state with the same name as state `i` (names are what transitions match).
    int CanonicalState(int i) const;
    // Indices of the transitions from any state, and of those from state `i`, in their order.
    const std::vector<int>& TransitionsFromAny() const;
    const std::vector<int>& TransitionsFrom(int i) const;
    // Whether a transition that state `i` may take waits on an exit time.
    bool HasTimedTransitions(int i) const;

private:
    mutable std::vector<ResolvedTransition> m_Resolved;
    mutable std::vector<int> m_Canonical;
    mutable std::vector<int> m_FromAny;
    mutable std::vector<std::vector<int>> m_FromState;  // by state index
    mutable std::vector<char> m_Timed;                  // by state index
    mutable size_t m_ResolvedSizes[3] = {0, 0, 0};
    mutable bool m_HasResolved = false;
};

using AnimatorControllerPtr = std::shared_ptr<AnimatorController>;

}  // namespace sk
