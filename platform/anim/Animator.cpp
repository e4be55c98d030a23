#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"

namespace sk {

namespace {
const std::string kNoState;
constexpr int kMaxEventCopies = 1000;

// The animators whose update step is paused, of every engine: woken when their controller is
// edited or the screen starts being drawn.
std::vector<Animator*>& PausedAnimators() {
    static std::vector<Animator*> paused;
    return paused;
}
// Where the sweep that keeps paused animators' times caught up is in that list: those before
// it were caught up in this round of the sweep.
size_t g_SweepAt = 0;

// While drawn, the engine keeps only the latest frames' deltas: each frame, enough of the paused
// animators add up their missed frames that every one of them does so well within that span.
class PausedAnimatorSweep : public EngineModule {
public:
    explicit PausedAnimatorSweep(Engine&) {}
    void EndFrame() override {
        if (Screen::Drawn()) Animator::CatchUpPausedSome();
    }
};

// One frame's advance of the state time: the same expression for a frame run and a frame
// caught up, so that both round alike.
float AdvancedTime(float time, float dt, float stateSpeed, float speed) {
    return time + dt * stateSpeed * speed;
}

const char* TypeName(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Float:
            return "float";
        case AnimatorParameterType::Bool:
            return "bool";
        case AnimatorParameterType::Trigger:
            return "trigger";
    }
    return "?";
}
}  // namespace

Animator::Animator(AnimatorControllerPtr controller) {
    SetController(std::move(controller));
}

Animator::~Animator() {
    if (IsStepPaused(kUpdateStep)) LeavePausedList();
}

void Animator::LeavePausedList() {
    auto& paused = PausedAnimators();
    // The sweep's part of the list (before g_SweepAt) stays whole: a hole there is filled from
    // its end, and that place from the list's end.
    auto moveTo = [&paused](size_t from, size_t to) {
        paused[to] = paused[from];
        paused[to]->m_PausedIndex = to;
    };
    size_t hole = m_PausedIndex;
    if (hole < g_SweepAt) {
        moveTo(--g_SweepAt, hole);
        hole = g_SweepAt;
    }
    if (hole + 1 < paused.size()) moveTo(paused.size() - 1, hole);
    paused.pop_back();
}

void Animator::CatchUpPausedSome() {
    auto& paused = PausedAnimators();
    // A round over the whole list in at most a quarter of the frames kept.
    const size_t perFrame = paused.size() * 4 / Engine::kDrawnFramesKept + 1;
    for (size_t k = 0; k < perFrame && !paused.empty(); ++k) {
        if (g_SweepAt >= paused.size()) g_SweepAt = 0;
        paused[g_SweepAt++]->CatchUp();
    }
}

void Animator::SetController(AnimatorControllerPtr controller) {
    Wake();
    m_Controller = std::move(controller);
    ResetToDefaults();
}

void Animator::ResetToDefaults() {
    m_Values.clear();
    m_State = -1;
    m_StateTime = 0.f;
    if (!m_Controller) return;
    for (const AnimatorParameter& p : m_Controller->Parameters) {
        switch (p.Type) {
            case AnimatorParameterType::Float:
                m_Values.push_back(p.DefaultFloat);
                break;
            case AnimatorParameterType::Bool:
                m_Values.push_back(p.DefaultBool ? 1.f : 0.f);
                break;
            case AnimatorParameterType::Trigger:
                m_Values.push_back(0.f);
                break;
        }
    }
    EnterState(m_Controller->EntryStateIndex(), 0.f);
}

void Animator::OnCreate() {
    gameObject().scene().engine().Module<PausedAnimatorSweep>();
    if (m_Controller && m_State < 0) EnterState(m_Controller->EntryStateIndex(), 0.f);
}

void Animator::OnDisable() {
    Wake();
    m_WasDisabled = true;
}

void Animator::OnEnable() {
    Wake();
    m_StillPosed = false;
    if (m_WasDisabled && !KeepStateOnDisable) ResetToDefaults();
    m_WasDisabled = false;
}

void Animator::OnUpdate() {
    Advance(sk::Time::DeltaTime());
    PauseIfIdle();
}

void Animator::SetSpeed(float speed) {
    Wake();
    m_Speed = speed;
}

void Animator::PauseIfIdle() {
    if (!m_Controller || m_State < 0 || IsStepPaused(kUpdateStep)) return;
    // Idle: no transition can fire, no event has anyone to tell, and no pose is drawn or the
    // one drawn holds still (a field of resting units costs no frame).
    if (!m_Quiet || m_QuietTransitions != m_Controller->Transitions.size()) return;
    if (Screen::Drawn() && m_Controller->Pose && !m_StillPosed) return;
    if (!m_Listeners.empty() && !m_Controller->States[static_cast<size_t>(m_State)].Events.empty()) return;
    static const bool hooked = [] {
        Screen::OnDrawingStarts([] { WakePaused(nullptr); });
        return true;
    }();
    (void)hooked;
    PauseStep(kUpdateStep);
    m_PausedUpTo = gameObject().scene().engine().FrameCount();
    auto& paused = PausedAnimators();
    m_PausedIndex = paused.size();
    paused.push_back(this);
}

void Animator::CatchUp() const {
    if (!IsStepPaused(kUpdateStep)) return;
    const Scene& scene = gameObject().scene();
    const Engine& engine = scene.engine();
    // This frame counts once its update step has come to this animator's place.
    const uint64_t upTo = engine.FrameCount() - (scene.StepReached(*this, kUpdateStep) ? 0 : 1);
    const float stateSpeed = m_Controller->States[static_cast<size_t>(m_State)].Speed;
    for (uint64_t f = m_PausedUpTo + 1; f <= upTo; ++f)
        m_StateTime = AdvancedTime(m_StateTime, engine.FrameDelta(f), stateSpeed, m_Speed);
    if (upTo > m_PausedUpTo) m_PausedUpTo = upTo;
}

void Animator::Wake() {
    if (!IsStepPaused(kUpdateStep)) return;
    CatchUp();
    LeavePausedList();
    ResumeStep(kUpdateStep);
}

void Animator::WakePaused(const AnimatorController* controller) {
    // A copy: waking takes each out of the list.
    const std::vector<Animator*> paused = PausedAnimators();
    for (Animator* a : paused)
        if (!controller || a->m_Controller.get() == controller) a->Wake();
}

bool Animator::HasParameter(const std::string& name) const {
    return m_Controller && m_Controller->ParameterIndex(name) >= 0;
}

void Animator::WarnUnknown(const std::string& name) const {
    if (std::find(m_Warned.begin(), m_Warned.end(), name) != m_Warned.end()) return;
    m_Warned.push_back(name);
    Log::Warn("Animator on \"" + gameObject().Name() + "\": no " + name);
}

int Animator::ParamIndex(const std::string& name, AnimatorParameterType type) const {
    if (m_Controller) {
        int i = m_Controller->ParameterIndex(name);
        if (i >= 0 && m_Controller->Parameters[static_cast<size_t>(i)].Type == type &&
            static_cast<size_t>(i) < m_Values.size())
            return i;
    }
    WarnUnknown(std::string(TypeName(type)) + " parameter \"" + name + "\"");
    return -1;
}

void Animator::SetFloat(const std::string& name, float value) {
    Wake();
    int i = ParamIndex(name, AnimatorParameterType::Float);
    if (i >= 0) m_Values[static_cast<size_t>(i)] = value;
    m_Quiet = false;
}

float Animator::GetFloat(const std::string& name) const {
    int i = ParamIndex(name, AnimatorParameterType::Float);
    return i >= 0 ? m_Values[static_cast<size_t>(i)] : 0.f;
}

void Animator::SetBool(const std::string& name, bool value) {
    Wake();
    int i = ParamIndex(name, AnimatorParameterType::Bool);
    if (i >= 0) m_Values[static_cast<size_t>(i)] = value ? 1.f : 0.f;
    m_Quiet = false;
}

bool Animator::GetBool(const std::string& name) const {
    int i = ParamIndex(name, AnimatorParameterType::Bool);
    return i >= 0 && m_Values[static_cast<size_t>(i)] != 0.f;
}

void Animator::SetTrigger(const std::string& name) {
    Wake();
    int i = ParamIndex(name, AnimatorParameterType::Trigger);
    if (i >= 0) m_Values[static_cast<size_t>(i)] = 1.f;
    m_Quiet = false;
}

void Animator::ResetTrigger(const std::string& name) {
    Wake();
    int i = ParamIndex(name, AnimatorParameterType::Trigger);
    if (i >= 0) m_Values[static_cast<size_t>(i)] = 0.f;
    m_Quiet = false;
}

bool Animator::IsTriggerSet(const std::string& name) const {
    int i = ParamIndex(name, AnimatorParameterType::Trigger);
    return i >= 0 && m_Values[static_cast<size_t>(i)] != 0.f;
}

void Animator::Play(const std::string& state, float normalizedTime) {
    if (!m_Controller) return;
    Wake();
    int i = m_Controller->StateIndex(state);
    if (i < 0) {
        WarnUnknown("state \"" + state + "\"");
        return;
    }
    EnterState(i, normalizedTime);
    ApplyPose();
}

const std::string& Animator::CurrentStateName() const {
    if (!m_Controller || m_State < 0) return kNoState;
    return m_Controller->States[static_cast<size_t>(m_State)].Name;
}

float Animator::CurrentStateNormalizedTime() const {
    if (!m_Controller || m_State < 0) return 0.f;
    CatchUp();
    const float len = m_Controller->States[static_cast<size_t>(m_State)].Length;
    return len > 0.f ? m_StateTime / len : 1.f;
}

float Animator::CurrentClipTime() const {
    if (!m_Controller || m_State < 0) return 0.f;
    CatchUp();
    const AnimatorState& s = m_Controller->States[static_cast<size_t>(m_State)];
    if (s.Length <= 0.f) return 0.f;
    if (s.Loop) return std::fmod(std::max(m_StateTime, 0.f), s.Length);
    return std::clamp(m_StateTime, 0.f, s.Length);
}

int Animator::AddEventListener(std::function<void(const std::string&)> listener) {
    Wake();  // events it may hear from now on
    int token = m_NextToken++;
    m_Listeners.push_back({token, std::move(listener)});
    return token;
}

void Animator::RemoveEventListener(int token) {
    std::erase_if(m_Listeners, [token](const Listener& l) { return l.Token == token; });
}

void Animator::EnterState(int index, float normalizedTime) {
    m_Quiet = false;
    m_StillPosed = false;
    m_State = index;
    m_StateTime = 0.f;
    if (m_Controller && index >= 0)
        m_StateTime = normalizedTime * m_Controller->States[static_cast<size_t>(index)].Length;
}

bool Animator::ConditionsHold(const AnimatorTransition& t, const std::vector<int>& parameters,
                              std::vector<int>& triggersUsed) const {
    triggersUsed.clear();
    for (size_t k = 0; k < t.Conditions.size(); ++k) {
        const AnimatorCondition& c = t.Conditions[k];
        const int i = parameters[k];
        // A parameter added to the controller after this animator took its values has none here.
        if (i < 0 || static_cast<size_t>(i) >= m_Values.size()) return false;
        const AnimatorParameter& p = m_Controller->Parameters[static_cast<size_t>(i)];
        const float v = m_Values[static_cast<size_t>(i)];
        bool ok = false;
        switch (c.Mode) {
            case ConditionMode::If:
                ok = v != 0.f;
                break;
            case ConditionMode::IfNot:
                ok = v == 0.f;
                break;
            case ConditionMode::Greater:
                ok = v > c.Threshold;
                break;
            case ConditionMode::Less:
                ok = v < c.Threshold;
                break;
            case ConditionMode::Equals:
                ok = v == c.Threshold;
                break;
        }
        if (!ok) return false;
        if (p.Type == AnimatorParameterType::Trigger && c.Mode == ConditionMode::If)
            triggersUsed.push_back(i);
    }
    return true;
}

bool Animator::TryTransitions() {
    // Names were looked up once per controller, and the transitions grouped by from-state.
    const auto& resolved = m_Controller->Resolved();
    std::vector<int>& used = m_TriggersUsed;
    // Any-state transitions take precedence, as in most engines; then the current state's own,
    // each group in the order given.
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<int>& group =
            pass == 0 ? m_Controller->TransitionsFromAny() : m_Controller->TransitionsFrom(m_State);
        for (int k : group) {
            const AnimatorTransition& t = m_Controller->Transitions[static_cast<size_t>(k)];
            const AnimatorController::ResolvedTransition& r = resolved[static_cast<size_t>(k)];
            const int to = r.To;
            if (to < 0) continue;
            if (pass == 0 && to == m_State && !t.CanTransitionToSelf) continue;
            if (t.HasExitTime && CurrentStateNormalizedTime() < t.ExitTime) continue;
            if (!t.HasExitTime && t.Conditions.empty()) continue;  // would fire every frame
            if (!ConditionsHold(t, r.Parameters, used)) continue;
            for (int i : used) m_Values[static_cast<size_t>(i)] = 0.f;
            EnterState(to, 0.f);
            return true;
        }
    }
    return false;
}

void Animator::FireEvents(const AnimatorState& state, float from, float to) {
    if (state.Events.empty() || m_Listeners.empty() || to <= from) return;
    struct Due {
        float At;
        const std::string* Param;
    };
    std::vector<Due> due;
    for (const AnimationEvent& e : state.Events) {
        if (state.Loop && state.Length > 0.f) {
            // Every loop's copy of the event inside [from, to).
            const float first = std::ceil((from - e.Time) / state.Length);
            // Bounded, so a tiny clip length and a long step cannot stall the frame.
            int copies = 0;
            for (float k = std::max(first, 0.f); copies < kMaxEventCopies; k += 1.f, ++copies) {
                const float at = e.Time + k * state.Length;
                if (at >= to) break;
                if (at >= from) due.push_back({at, &e.Parameter});
            }
        } else if (e.Time >= from && e.Time < to) {
            due.push_back({e.Time, &e.Parameter});
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.At < b.At; });
    const int state0 = m_State;
    auto listeners = m_Listeners;  // a listener may add or remove listeners
    for (const Due& d : due) {
        const std::string param = *d.Param;
        for (const Listener& l : listeners) l.Fn(param);
        // A listener that changed state ends this state's events.
        if (m_State != state0) break;
    }
}

void Animator::ApplyPose() {
    // A pose only moves the model's parts for the picture; with nothing drawn it is left out
    // (the next pose drawn is set whole from the state and its time).
    if (!Screen::Drawn()) return;
    if (!m_Controller || !m_Controller->Pose || m_State < 0 || m_StillPosed) return;
    m_Controller->Pose(gameObject(), CurrentStateName(), CurrentClipTime());
    // A still pose, once set, is the same at every later time of the state.
    m_StillPosed = m_Controller->PoseIsStill && m_Controller->PoseIsStill(gameObject(), CurrentStateName());
}

void Animator::Advance(float dt) {
    Wake();
    if (!m_Controller || m_State < 0) return;
    const int state = m_State;
    const AnimatorState& s = m_Controller->States[static_cast<size_t>(state)];
    const float from = m_StateTime;
    m_StateTime = AdvancedTime(m_StateTime, dt, s.Speed, m_Speed);
    FireEvents(s, from, m_StateTime);
    // Transitions hang on the parameters, the state and (with exit times) the state's time: an
    // animator that found none stays quiet until a parameter or its state changes.
    const size_t transitions = m_Controller->Transitions.size();
    if (m_State == state && !(m_Quiet && m_QuietTransitions == transitions)) {
        const bool moved = TryTransitions();
        m_Quiet = !moved && !m_Controller->HasTimedTransitions(m_State);
        m_QuietTransitions = transitions;
    }
    ApplyPose();
}

}  // namespace sk
