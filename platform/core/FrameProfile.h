#pragma once
// Where a frame's time goes: wall time summed by phase while profiling is on, for benchmarks
// and for whoever hunts a slow frame. Off (the default) a phase costs one test of a flag.
// Depends on nothing but the standard clock. Limits: one thread; phases do not nest within the
// same phase; the sums are wall time, so other load on the machine shows in them.
#include <chrono>
#include <cstdint>

namespace sk {

class FrameProfile {
public:
    enum Phase : uint8_t {
        kModulesBegin,       // input and the other modules' start of frame
        kPhysicsComponents,  // the components' physics steps
        kPhysicsSync,        // engine objects into Bullet: changes found, bodies rebuilt, moves
        kBullet,             // Bullet's own step
        kPhysicsWriteBack,   // Bullet's results back onto the objects, drawn poses
        kTriggers,           // trigger overlaps found and their events delivered
        kFirstFrames,
        kUpdate,
        kSequences,
        kTweens,
        kLateUpdate,
        kDestructions,
        kModulesEnd,  // presentation: audio, drawing
        kPhaseCount
    };

    static bool Enabled() { return s_Enabled; }
    static void SetEnabled(bool on) { s_Enabled = on; }
    // Clears the sums.
    static void Reset();
    static double Milliseconds(Phase phase) { return s_Ms[phase]; }
    static const char* Name(Phase phase);

    // Adds the time from its making to its end to `phase`.
    class Scope {
    public:
        explicit Scope(Phase phase) : m_Phase(phase), m_On(s_Enabled) {
            if (m_On) m_Start = std::chrono::steady_clock::now();
        }
        ~Scope() {
            if (m_On)
                s_Ms[m_Phase] +=
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_Start)
                        .count();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Phase m_Phase;
        bool m_On;
        std::chrono::steady_clock::time_point m_Start;
    };

private:
    static inline bool s_Enabled = false;
    static inline double s_Ms[kPhaseCount] = {};
};

}  // namespace sk
