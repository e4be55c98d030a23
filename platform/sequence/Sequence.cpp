/*
 * Turns a sequence's waits into an earliest frame and a game time on its promise, which the runner
 * compares on each pass, and keeps one owner for the coroutine until it is released.
 */
#include "platform/sequence/Sequence.h"

#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/sequence/SequenceRunner.h"

namespace sk {

// Swallows the exception after logging it, so the coroutine reaches its final suspend and the
// runner sees it as done.
void Sequence::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("timed sequence ended by an exception: ") + e.what());
    } catch (...) {
        Log::Error("timed sequence ended by an unknown exception");
    }
}

Sequence& Sequence::operator=(Sequence&& o) noexcept {
    if (this != &o) {
        if (m_Handle) m_Handle.destroy();
        m_Handle = o.m_Handle;
        o.m_Handle = {};
    }
    return *this;
}

Sequence::~Sequence() {
    if (m_Handle) m_Handle.destroy();
}

void WaitForSeconds::await_suspend(Sequence::Handle h) const noexcept {
    Engine& e = Engine::Current();
    h.promise().notBeforeFrame = e.FrameCount() + 1;
    // A 1.5 second wait begun at level time 2.0 resumes from 3.5 on.
    h.promise().resumeAt = e.TimeSinceLevelLoad() + static_cast<double>(seconds);
}

void NextFrame::await_suspend(Sequence::Handle h) const noexcept {
    Engine& e = Engine::Current();
    h.promise().notBeforeFrame = e.FrameCount() + 1;
    h.promise().resumeAt = 0.0;
}

bool SequenceHandle::IsRunning() const {
    return m_Id != 0 && Engine::HasCurrent() && Engine::Current().Sequences().IsRunning(m_Id);
}

}  // namespace sk
