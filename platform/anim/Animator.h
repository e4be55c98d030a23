#pragma once
// The animation room (platform/anim). Offers: animator controllers (float/bool/trigger
// parameters, states, transitions, clip events), the Animator that plays one on an object, and
// animation curves. Depends on: platform/core. Limits: no skinning or pose data: states drive
// events and the values the game reads; what is drawn is the renderer's business.

// Plays an AnimatorController on an object: keeps parameter values, the current state and its
// time, takes transitions and fires clip events. Advances once per frame in game time.
// An animator whose frames change nothing but its state time (no transition can fire, no event
// has a listener, nothing is drawn or its pose holds still) pauses its update step and adds up
// the missed frames' deltas when it is read or woken, exactly as frame by frame. A state whose
// pose holds still is posed once, not every frame. Depends on platform/core. Limit: edit a
// controller through its builder functions while animators play it, so that they notice.
#include <functional>
#include <string>
#include <vector>

#include "platform/anim/AnimatorController.h"
#include "platform/core/Component.h"

namespace sk {

class Animator : public Component {
public:
    Animator() = default;
    explicit Animator(AnimatorControllerPtr controller);
    ~Animator() override;

    const AnimatorControllerPtr& Controller() const { return m_Controller; }
    // Resets parameters to their defaults and enters the entry state.
    void SetController(AnimatorControllerPtr controller);

    // Playback speed factor on top of each state's own speed.
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    // Like most engines, an animator whose object is deactivated starts over (entry state,
    // default parameters) when it comes back, unless this is set.
    bool KeepStateOnDisable = false;

    bool HasParameter(const std::string& name) const;
    // Setting or reading an unknown parameter (or one of another type) does nothing; it is
    // logged once per animator and name.
    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;
    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool IsTriggerSet(const std::string& name) const;

    // Direct change to a state from its start (or from a normalized time). Unknown: nothing.
    void Play(const std::string& state, float normalizedTime = 0.f);
    const std::string& CurrentStateName() const;
    bool IsInState(const std::string& state) const { return CurrentStateName() == state; }
    // Seconds into the current state (unwrapped for looping states: loops add up).
    float CurrentStateTime() const {
        CatchUp();
        return m_StateTime;
    }
    // Normalized time: 1 per clip length; above 1 after loops or past the end.
    float CurrentStateNormalizedTime() const;
    // Seconds into the clip, wrapped for looping states and clamped for others: the pose time.
    float CurrentClipTime() const;

    // Listeners receive each event's parameter when the state time crosses it (each loop too).
    int AddEventListener(std::function<void(const std::string&)> listener);
    void RemoveEventListener(int token);

    // Advances by `dt` seconds: transitions, events, pose. OnUpdate calls it with the frame delta.
    void Advance(float dt);

    // Wakes the animators that paused on `controller` (every one for null): it was edited, or
    // (null) the screen is drawn from now on.
    static void WakePaused(const AnimatorController* controller);
    // Engine-facing, once a frame while drawn: some paused animators add up their missed
    // frames, so that none falls behind by more frames than the engine keeps.
    static void CatchUpPausedSome();

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

private:
    // Paused: the missed frames' time, added as each frame would have. Wake: that, then back
    // into the update step (before any change that may make a frame matter again).
    void CatchUp() const;
    void Wake();
    void PauseIfIdle();
    void LeavePausedList();
    void EnterState(int index, float normalizedTime);
    void ResetToDefaults();
    bool TryTransitions();
    bool ConditionsHold(const AnimatorTransition& t, const std::vector<int>& parameters,
                        std::vector<int>& triggersUsed) const;
    void FireEvents(const AnimatorState& state, float from, float to);
    void ApplyPose();
    int ParamIndex(const std::string& name, AnimatorParameterType type) const;
    void WarnUnknown(const std::string& name) const;

    AnimatorControllerPtr m_Controller;
    std::vector<float> m_Values;  // one per controller parameter (bools and triggers as 0/1)
    int m_State = -1;
    // Mutable: reading it adds the time of the frames missed while paused, which changes no value
    // that could be observed.
    mutable float m_StateTime = 0.f;
    float m_Speed = 1.f;
    mutable uint64_t m_PausedUpTo = 0;  // while paused: the last frame whose time is in m_StateTime
    size_t m_PausedIndex = 0;           // while paused: the place in the list of paused animators
    struct Listener {
        int Token;
        std::function<void(const std::string&)> Fn;
    };
    std::vector<Listener> m_Listeners;
    int m_NextToken = 1;
    mutable std::vector<std::string> m_Warned;
    std::vector<int> m_TriggersUsed;  // scratch of TryTransitions, kept to spare an allocation a frame
    bool m_Quiet = false;             // no transition can fire until a parameter or the state changes
    size_t m_QuietTransitions = 0;
    bool m_WasDisabled = false;
    bool m_StillPosed = false;  // the current state's still pose is set: nothing left to pose
};

}  // namespace sk
