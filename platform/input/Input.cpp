#include "platform/input/Input.h"

#include <algorithm>

namespace sk {

Input::Input(Engine& /*engine*/) {}

Input& Input::Get() {
    return Engine::Current().Module<Input>();
}

void Input::PressKey(Key key) {
    int i = static_cast<int>(key);
    if (i < 0 || i >= kKeyCount) return;  // a bad cast from a script must not index out of range
    m_Queue.push_back({InputEvent::Kind::Key, 0, Vec2{0.f}, key});
}

void Input::Queue(InputEvent::Kind kind, int id, Vec2 px) {
    m_Queue.push_back({kind, id, px});
}

void Input::FingerDown(int id, Vec2 px) {
    Queue(InputEvent::Kind::Down, id, px);
}
void Input::FingerMove(int id, Vec2 px) {
    Queue(InputEvent::Kind::Move, id, px);
}
void Input::FingerUp(int id, Vec2 px) {
    Queue(InputEvent::Kind::Up, id, px);
}

void Input::Feed(const InputEvent& e) {
    if (e.kind == InputEvent::Kind::Key)
        PressKey(e.key);
    else
        Queue(e.kind, e.id, e.px);
}

std::vector<InputEvent> Input::Queued() const {
    // The keys first: they are all applied at the next step, whatever their place among the fingers.
    std::vector<InputEvent> out;
    for (const InputEvent& e : m_Queue)
        if (e.kind == InputEvent::Kind::Key) out.push_back(e);
    for (const InputEvent& e : m_Queue)
        if (e.kind != InputEvent::Kind::Key) out.push_back(e);
    return out;
}

void Input::ReleaseAllFingers() {
    // Fingers that are down now, and ones whose down is still queued.
    std::vector<int> ids;
    for (const Finger& f : m_Fingers) ids.push_back(f.Index);
    for (const InputEvent& e : m_Queue) {
        if (e.kind == InputEvent::Kind::Down && std::find(ids.begin(), ids.end(), e.id) == ids.end())
            ids.push_back(e.id);
    }
    for (int id : ids) {
        // Lift where the finger was last seen (queued moves included).
        Vec2 at{0.f};
        bool known = false;
        if (Finger* f = FindFinger(id)) {
            at = f->ScreenPosition;
            known = true;
        }
        for (const InputEvent& e : m_Queue) {
            if (e.kind != InputEvent::Kind::Key && e.id == id) {
                at = e.px;
                known = true;
            }
        }
        if (known) FingerUp(id, at);
    }
}

Finger* Input::FindFinger(int id) {
    for (Finger& f : m_Fingers)
        if (f.Index == id) return &f;
    return nullptr;
}

int Input::Subscribe(std::vector<Subscriber>& list, FingerHandler fn) {
    int token = m_NextToken++;
    list.push_back({token, std::move(fn), true});
    return token;
}

int Input::SubscribeDown(FingerHandler fn) {
    return Subscribe(m_Down, std::move(fn));
}
int Input::SubscribeSet(FingerHandler fn) {
    return Subscribe(m_Set, std::move(fn));
}
int Input::SubscribeUp(FingerHandler fn) {
    return Subscribe(m_Up, std::move(fn));
}

void Input::RemoveSubscription(int token) {
    for (auto* list : {&m_Down, &m_Set, &m_Up}) {
        for (Subscriber& s : *list) {
            if (s.token == token) s.alive = false;
        }
    }
    if (m_Delivering == 0) Compact();
}

void Input::Compact() {
    for (auto* list : {&m_Down, &m_Set, &m_Up}) {
        list->erase(std::remove_if(list->begin(), list->end(), [](const Subscriber& s) { return !s.alive; }),
                    list->end());
    }
}

void Input::Deliver(std::vector<Subscriber>& list, const Finger& f) {
    ++m_Delivering;
    // Only the subscribers present when this event started; the list may grow meanwhile, so
    // index rather than iterate, and copy the handler in case it unsubscribes itself.
    const size_t n = list.size();
    for (size_t i = 0; i < n && i < list.size(); ++i) {
        if (!list[i].alive) continue;
        FingerHandler fn = list[i].fn;
        fn(f);
    }
    --m_Delivering;
}

void Input::BeginFrame() {
    m_FedThisFrame.assign(m_Queue.begin() + static_cast<std::ptrdiff_t>(m_HeldBack), m_Queue.end());
    m_KeysDown.fill(false);

    for (Finger& f : m_Fingers) {
        f.LastScreenPosition = f.ScreenPosition;
        ++f.Age;
    }

    // Apply the queue. Each finger id changes state (down or up) at most once per frame; its
    // events after such a change wait for the next frame, so a tap fed in one go is still seen
    // down for a frame before it is lifted.
    std::vector<InputEvent> events;
    events.swap(m_Queue);
    std::vector<int> changed;  // ids that went down or up this frame
    std::vector<int> deferredIds;
    std::vector<Finger> downs, ups;
    for (const InputEvent& e : events) {
        if (e.kind == InputEvent::Kind::Key) {
            m_KeysDown[static_cast<size_t>(e.key)] = true;
            continue;
        }
        bool deferred = std::find(deferredIds.begin(), deferredIds.end(), e.id) != deferredIds.end();
        bool hasChanged = std::find(changed.begin(), changed.end(), e.id) != changed.end();
        if (deferred || (hasChanged && e.kind != InputEvent::Kind::Move)) {
            if (!deferred) deferredIds.push_back(e.id);
            m_Queue.push_back(e);
            continue;
        }
        Finger* f = FindFinger(e.id);
        switch (e.kind) {
            case InputEvent::Kind::Key:
                break;  // applied above
            case InputEvent::Kind::Down:
                if (f) {
                    // A second down for a finger that is already down (a lost up): treat as a move.
                    f->ScreenPosition = e.px;
                    break;
                }
                m_Fingers.push_back({e.id, e.px, e.px, e.px, 0});
                downs.push_back(m_Fingers.back());
                changed.push_back(e.id);
                break;
            case InputEvent::Kind::Move:
                if (f) f->ScreenPosition = e.px;
                break;
            case InputEvent::Kind::Up:
                if (!f) break;  // an up without a down (focus changes): nothing to lift
                f->ScreenPosition = e.px;
                ups.push_back(*f);
                changed.push_back(e.id);
                m_Fingers.erase(m_Fingers.begin() + (f - m_Fingers.data()));
                break;
        }
    }
    // Handlers below may feed more: it counts as fed for the next step.
    m_HeldBack = m_Queue.size();
    // Downs keep their own snapshot, the place the finger went down: a move later in the same
    // frame shows in the held event, so a press and a drag in one frame still make a drag.

    for (const Finger& d : downs) Deliver(m_Down, d);
    // Copy: handlers may feed new events, which only touch the queue, but keep this frame stable.
    std::vector<Finger> held = m_Fingers;
    for (const Finger& h : held) Deliver(m_Set, h);
    for (const Finger& u : ups) Deliver(m_Up, u);
    Compact();
}

void Input::SceneUnloaded() {
    m_Fingers.clear();
}

bool Input::GetKeyDown(Key key) {
    if (!Engine::HasCurrent()) return false;
    int i = static_cast<int>(key);
    if (i < 0 || i >= kKeyCount) return false;
    return Get().KeyDown(key);
}

int Input::OnFingerDown(FingerHandler fn) {
    return Get().SubscribeDown(std::move(fn));
}
int Input::OnFingerSet(FingerHandler fn) {
    return Get().SubscribeSet(std::move(fn));
}
int Input::OnFingerUp(FingerHandler fn) {
    return Get().SubscribeUp(std::move(fn));
}

void Input::Unsubscribe(int token) {
    // Components unsubscribe in OnDisable, which also runs while an engine is being torn down.
    if (!Engine::HasCurrent()) return;
    if (Input* in = Engine::Current().FindModule<Input>()) in->RemoveSubscription(token);
}

const std::vector<Finger>& Input::Fingers() {
    return Get().ActiveFingers();
}

}  // namespace sk
