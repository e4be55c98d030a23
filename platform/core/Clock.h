#pragma once
#include <chrono>

namespace sk {

// Where a frame's delta comes from: the wall clock in a window, a fixed step headless. The
// engine clamps whatever it is given, so a stall never turns into a burst of physics steps.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the previous call (the first call returns the nominal frame time).
    virtual float Tick() = 0;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(float step = 1.f / 60.f) : m_Step(step) {}
    float Tick() override { return m_Step; }

private:
    float m_Step;
};

class RealClock final : public Clock {
public:
    explicit RealClock(float firstFrame = 1.f / 60.f) : m_FirstFrame(firstFrame) {}
    float Tick() override {
        auto now = std::chrono::steady_clock::now();
        if (!m_Started) {
            m_Started = true;
            m_Last = now;
            return m_FirstFrame;
        }
        float dt = std::chrono::duration<float>(now - m_Last).count();
        m_Last = now;
        return dt;
    }

private:
    float m_FirstFrame;
    bool m_Started = false;
    std::chrono::steady_clock::time_point m_Last;
};

}  // namespace sk
