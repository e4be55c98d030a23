#pragma once
#include <cstdint>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/replay/Replay.h"

namespace sk {

// Records a run as it is fed: per frame the frame time, the input fed before its input step,
// the program's log lines written between frames and dump markers; and at every scene load the
// state the new level starts from. Create it after the input module (its input step reads what
// the input module took in) and hand it the first level's start with Begin().
class ReplayRecorder : public EngineModule {
public:
    explicit ReplayRecorder(Engine& engine);
    ~ReplayRecorder() override;

    // The engine's state for a level about to be built (settings, random generator, queued
    // input, screen, frames and time so far). Call it before the first scene loads.
    static ReplayStart CaptureStart(const Engine& engine, double runTime);
    void Begin(ReplayStart first);
    // Whether WholeRun() is wanted; without it only the level being played is kept, so that a
    // long session does not grow without end.
    void SetKeepWholeRun(bool keep) { m_KeepWholeRun = keep; }

    // The program printed a dump before the coming frame.
    void MarkDump() { m_DumpPending = true; }
    // Seconds of game time run so far (the sum of the frame times).
    double RunTime() const { return m_RunTime; }

    // From the first level on (when kept), or from the start of the level being played. Build, seed and
    // level files are the caller's to fill; `Levels` lists the build indices played, in order.
    Replay WholeRun() const;
    Replay CurrentLevel() const;

    void BeginFrame() override;
    void EndFrame() override;
    void SceneUnloaded() override;

private:
    struct Segment {
        size_t firstFrame;
        ReplayStart start;
    };
    Replay From(size_t segment) const;
    void NoteScene();

    Engine& m_Engine;
    std::vector<Segment> m_Segments;
    std::vector<ReplayFrame> m_Frames;
    bool m_KeepWholeRun = true;
    bool m_SceneInfoPending = false;
    bool m_DumpPending = false;
    // Lines written since the last frame ended and before the next began: the program's own.
    std::vector<std::string> m_BetweenFrames;
    uint64_t m_FramesEnded = 0;
    double m_RunTime = 0.0;
    int m_ScreenW = 0, m_ScreenH = 0;
};

}  // namespace sk
