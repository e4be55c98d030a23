#pragma once
// The sequence room (platform/sequence, built with platform/core). Offers: C++20 coroutines that
// wait for game time or the next frame, owned by a component. Depends on: platform/core.
// Limits: resumed once per frame after the per-frame steps, never in between; a sequence ends
// with its component's object being deactivated or destroyed.

// Timed sequences as C++20 coroutines:
//
//   sk::Sequence Enum_OpenGameWinUI() {
//       co_await sk::WaitForSeconds(1.5f);
//       ...
//   }
//   m_Handle = StartSequence(Enum_OpenGameWinUI());
//
// A sequence belongs to the component it was started on, runs at once up to its first wait,
// and is then resumed once per frame after the per-frame steps, while its wait is over.
#include <coroutine>
#include <cstdint>
#include <exception>

namespace sk {

class Sequence {
public:
    struct promise_type {
        // The first frame in which the sequence may resume and the game time it waits for.
        uint64_t notBeforeFrame = 0;
        double resumeAt = 0.0;

        Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : m_Handle(h) {}
    Sequence(Sequence&& o) noexcept : m_Handle(o.m_Handle) { o.m_Handle = {}; }
    Sequence& operator=(Sequence&& o) noexcept;
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence();

    // Hands the coroutine to the runner.
    Handle Release() {
        Handle h = m_Handle;
        m_Handle = {};
        return h;
    }

private:
    Handle m_Handle;
};

// Resumes at the first later frame at which at least `seconds` of game time have passed.
struct WaitForSeconds {
    float seconds;
    explicit WaitForSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Resumes in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Identifies a started sequence; stopping through it is safe after the sequence has ended.
class SequenceHandle {
public:
    SequenceHandle() = default;
    explicit SequenceHandle(uint64_t id) : m_Id(id) {}
    uint64_t Id() const { return m_Id; }
    bool IsRunning() const;
    explicit operator bool() const { return m_Id != 0; }

private:
    uint64_t m_Id = 0;
};

}  // namespace sk
