#pragma once
// The input room (platform/input). Offers: the frame's key presses and fingers (touch and mouse
// as one), the raw event feed a window, script or replay fills, and the pointer image.
// Depends on: platform/core. Limits: reads no device itself: the window (or a script) feeds it
// events, and they take effect at the next frame's input step.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "platform/input/Key.h"

namespace sk {

// A finger on the screen: a touch or the mouse's left button. Positions are in pixels with the
// origin at the bottom-left corner and y up.
struct Finger {
    int Index = 0;  // the id it was fed with; stable while the finger is down
    Vec2 ScreenPosition{0.f};
    Vec2 StartScreenPosition{0.f};
    // Position at the previous frame's input step (the down position on the down frame).
    Vec2 LastScreenPosition{0.f};
    // Frames the finger has been down before this one (0 on the down frame).
    int Age = 0;
};

// One raw input event as the window, a script or a replay feeds it, and as it waits for the
// input step.
struct InputEvent {
    enum class Kind { Key, Down, Move, Up };
    Kind kind = Kind::Key;
    int id = 0;    // finger id
    Vec2 px{0.f};  // finger position, pixels
    Key key = Key::A;
};

// State of the pointer image, read by the renderer.
struct CursorState {
    std::string ImageName;  // empty: the system arrow
    Vec2 Hotspot{0.f};
    bool Software = false;
    bool Visible = true;
};

// This frame's keys and fingers. The window (or a headless script) feeds raw events at any time;
// they are queued and applied in the frame's input step (BeginFrame), where the finger events go
// to their subscribers in this order: every finger that went down (in the order the downs were
// fed), then "held" for every finger still down (in the order they went down; the down frame
// included), then every finger that went up (in the order the ups were fed).
// A finger whose down and up arrive in the same frame is held for that one frame and lifted in
// the next, so every finger is seen down at least once.
class Input : public EngineModule {
public:
    using FingerHandler = std::function<void(const Finger&)>;
    // The id the window uses for the mouse; touches use their own non-negative ids.
    static constexpr int kMouseFingerId = -1;

    explicit Input(Engine& engine);

    // --- Feeding (window, scripts). Applied at the next input step.
    void PressKey(Key key);
    void FingerDown(int id, Vec2 px);
    void FingerMove(int id, Vec2 px);
    void FingerUp(int id, Vec2 px);
    // Lifts every finger (window lost focus): each gets its up event at the next input step.
    void ReleaseAllFingers();
    // Any of the above, as one event.
    void Feed(const InputEvent& event);

    // --- Recording. What was fed from outside before this frame's input step, in feeding order:
    // all a replay has to feed again, since the queue's own carry-over follows from it.
    const std::vector<InputEvent>& FedThisFrame() const { return m_FedThisFrame; }
    // Events waiting for the next input step (a finger's events held back a frame).
    std::vector<InputEvent> Queued() const;

    // --- Reading on this module.
    bool KeyDown(Key key) const { return m_KeysDown[static_cast<size_t>(key)]; }
    // Fingers down after this frame's input step, in the order they went down.
    const std::vector<Finger>& ActiveFingers() const { return m_Fingers; }
    int SubscribeDown(FingerHandler fn);
    int SubscribeSet(FingerHandler fn);
    int SubscribeUp(FingerHandler fn);
    // Safe during delivery: a handler removed during delivery gets no further events, one added
    // during delivery starts with the next event.
    void RemoveSubscription(int token);
    CursorState& Cursor() { return m_Cursor; }

    // --- Static helpers on the running engine's Input.
    static Input& Get();
    static bool GetKeyDown(Key key);
    static int OnFingerDown(FingerHandler fn);
    static int OnFingerSet(FingerHandler fn);
    static int OnFingerUp(FingerHandler fn);
    static void Unsubscribe(int token);
    static const std::vector<Finger>& Fingers();

    void BeginFrame() override;
    // A finger belongs to the scene it went down in: fingers still down at a scene change are
    // dropped without an up (their handlers are gone), and the new scene starts with none.
    void SceneUnloaded() override;

private:
    struct Subscriber {
        int token;
        FingerHandler fn;
        bool alive;
    };
    int Subscribe(std::vector<Subscriber>& list, FingerHandler fn);
    void Deliver(std::vector<Subscriber>& list, const Finger& f);
    void Compact();
    Finger* FindFinger(int id);
    void Queue(InputEvent::Kind kind, int id, Vec2 px);

    std::array<bool, kKeyCount> m_KeysDown{};
    // Every event for the next input step: first the finger events held back from the last one
    // (m_HeldBack of them), then all that was fed since, in feeding order.
    std::vector<InputEvent> m_Queue;
    size_t m_HeldBack = 0;
    std::vector<InputEvent> m_FedThisFrame;
    std::vector<Finger> m_Fingers;
    std::vector<Subscriber> m_Down, m_Set, m_Up;
    int m_NextToken = 1;
    int m_Delivering = 0;
    CursorState m_Cursor;
};

}  // namespace sk
