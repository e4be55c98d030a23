#pragma once
#include <memory>
#include <vector>

#include "platform/core/Object.h"
#include "platform/sequence/Sequence.h"

namespace sk {

class Component;
class Engine;

// Keeps every running sequence of the engine and resumes them in the order they were started.
class SequenceRunner {
public:
    explicit SequenceRunner(Engine& engine) : m_Engine(engine) {}
    ~SequenceRunner();

    SequenceHandle Start(Component& owner, Sequence sequence);
    void Stop(uint64_t id);
    void StopAllOf(const Component& owner);
    void StopAll();
    bool IsRunning(uint64_t id) const;
    size_t RunningCount() const;

    // Step 5 of the frame.
    void ResumeDue();

private:
    struct Entry {
        uint64_t id;
        const Component* owner;
        std::weak_ptr<void> ownerLife;
        Sequence::Handle handle;
        bool running = false;  // inside a resume right now
        bool finished = false;
    };
    void Run(Entry& e);
    void Purge();

    Engine& m_Engine;
    std::vector<std::unique_ptr<Entry>> m_Entries;
    uint64_t m_NextId = 1;
    int m_Depth = 0;
};

}  // namespace sk
