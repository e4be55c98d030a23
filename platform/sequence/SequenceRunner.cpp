/*
 * Keeps started coroutines in a list, runs each at once up to its first wait, and resumes those
 * whose frame and time have come in ResumeDue. Stopping marks an entry finished and destroys its
 * coroutine, unless that one is executing; then Run destroys it once control returns. Entries
 * leave the list only through Purge, which is held back while a coroutine is on the stack, since a
 * running sequence may start or stop others.
 */
#include "platform/sequence/SequenceRunner.h"

#include <algorithm>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace sk {

SequenceRunner::~SequenceRunner() {
    StopAll();
}

SequenceHandle SequenceRunner::Start(Component& owner, Sequence sequence) {
    Sequence::Handle h = sequence.Release();
    if (!h) return {};
    if (!owner.gameObject().ActiveInHierarchy() || owner.gameObject().IsDestroyed()) {
        Log::Warn("a timed sequence cannot start on the inactive object \"" + owner.gameObject().Name() +
                  "\"");
        h.destroy();
        return {};
    }
    auto e = std::make_unique<Entry>();
    e->id = m_NextId++;
    e->owner = &owner;
    e->ownerLife = owner.Life();
    e->handle = h;
    // Entries are held by pointer, so this reference survives the list growing when the sequence
    // starts another one inside Run.
    Entry& ref = *e;
    m_Entries.push_back(std::move(e));
    uint64_t id = ref.id;
    Run(ref);
    if (m_Depth == 0) Purge();
    return SequenceHandle(id);
}

void SequenceRunner::Run(Entry& e) {
    ++m_Depth;
    e.running = true;
    e.handle.resume();
    e.running = false;
    --m_Depth;
    if (e.handle.done()) e.finished = true;
    // Covers a normal end as well as a stop requested while the sequence was running.
    if (e.finished && e.handle) {
        e.handle.destroy();
        e.handle = {};
    }
}

void SequenceRunner::Stop(uint64_t id) {
    for (auto& e : m_Entries) {
        if (e->id != id) continue;
        e->finished = true;
        // A coroutine may be destroyed only while suspended, so one that stops itself is left to
        // Run.
        if (!e->running && e->handle) {
            e->handle.destroy();
            e->handle = {};
        }
        return;
    }
}

void SequenceRunner::StopAllOf(const Component& owner) {
    for (auto& e : m_Entries) {
        if (e->owner != &owner || e->finished) continue;
        e->finished = true;
        if (!e->running && e->handle) {
            e->handle.destroy();
            e->handle = {};
        }
    }
}

void SequenceRunner::StopAll() {
    for (auto& e : m_Entries) {
        e->finished = true;
        if (!e->running && e->handle) {
            e->handle.destroy();
            e->handle = {};
        }
    }
    if (m_Depth == 0) Purge();
}

bool SequenceRunner::IsRunning(uint64_t id) const {
    for (auto& e : m_Entries)
        if (e->id == id) return !e->finished;
    return false;
}

size_t SequenceRunner::RunningCount() const {
    size_t n = 0;
    for (auto& e : m_Entries)
        if (!e->finished) ++n;
    return n;
}

void SequenceRunner::ResumeDue() {
    const uint64_t frame = m_Engine.FrameCount();
    const double now = m_Engine.TimeSinceLevelLoad();
    // Sequences started while resuming are appended and wait at least until the next frame.
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        Entry& e = *m_Entries[i];
        if (e.finished || !e.handle) continue;
        // The owner is gone, so the coroutine must not run again: its body may still use the
        // component.
        if (e.ownerLife.expired()) {
            e.finished = true;
            e.handle.destroy();
            e.handle = {};
            continue;
        }
        const auto& p = e.handle.promise();
        // With resumeAt 3.5, a clock at 3.4999995 already passes; the tolerance keeps rounding
        // from costing an extra frame.
        if (frame >= p.notBeforeFrame && now + 1e-6 >= p.resumeAt) Run(e);
    }
    if (m_Depth == 0) Purge();
}

void SequenceRunner::Purge() {
    m_Entries.erase(
        std::remove_if(m_Entries.begin(), m_Entries.end(),
                       [](const std::unique_ptr<Entry>& e) { return e->finished && !e->running; }),
        m_Entries.end());
}

}  // namespace sk
