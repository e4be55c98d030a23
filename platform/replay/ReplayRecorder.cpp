#include "platform/replay/ReplayRecorder.h"

#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/services/Settings.h"

namespace sk {

ReplayRecorder::ReplayRecorder(Engine& engine) : m_Engine(engine) {
    engine.Module<Input>();
    // Lines written before now belong to the scene's own loading, which a replay repeats; lines
    // written inside a frame the replay's frames write again.
    m_FramesEnded = engine.FrameCount();
    Log::SetListener([this](const std::string& line) {
        if (m_Engine.FrameCount() == m_FramesEnded) m_BetweenFrames.push_back(line);
    });
    m_ScreenW = Screen::Width();
    m_ScreenH = Screen::Height();
}

ReplayRecorder::~ReplayRecorder() {
    Log::SetListener({});
}

ReplayStart ReplayRecorder::CaptureStart(const Engine& engine, double runTime) {
    ReplayStart s;
    s.Frame = engine.FrameCount();
    s.Time = runTime;
    s.RandomState = Random::GetState();
    s.Settings = Settings::Entries();
    if (Input* in = engine.FindModule<Input>()) s.Queued = in->Queued();
    s.ScreenWidth = Screen::Width();
    s.ScreenHeight = Screen::Height();
    if (Scene* scene = engine.ActiveScene()) {
        s.SceneIndex = scene->BuildIndex();
        s.SceneName = scene->Name();
    }
    return s;
}

void ReplayRecorder::Begin(ReplayStart first) {
    m_Segments.clear();
    m_Frames.clear();
    m_RunTime = first.Time;
    m_Segments.push_back({0, std::move(first)});
    m_SceneInfoPending = false;
}

void ReplayRecorder::SceneUnloaded() {
    // The old scene is gone and the next one is not built yet: the state it starts from.
    if (!m_KeepWholeRun) {
        m_Segments.clear();
        m_Frames.clear();
    }
    m_Segments.push_back({m_Frames.size(), CaptureStart(m_Engine, m_RunTime)});
    m_SceneInfoPending = true;
}

void ReplayRecorder::NoteScene() {
    if (!m_SceneInfoPending) return;
    m_SceneInfoPending = false;
    if (Scene* scene = m_Engine.ActiveScene()) {
        m_Segments.back().start.SceneIndex = scene->BuildIndex();
        m_Segments.back().start.SceneName = scene->Name();
    }
}

void ReplayRecorder::BeginFrame() {
    NoteScene();
    ReplayFrame f;
    f.Dt = m_Engine.DeltaTime();
    if (Input* in = m_Engine.FindModule<Input>()) f.Events = in->FedThisFrame();
    f.Log.swap(m_BetweenFrames);
    m_BetweenFrames.clear();
    f.Dump = m_DumpPending;
    m_DumpPending = false;
    if (Screen::Width() != m_ScreenW || Screen::Height() != m_ScreenH) {
        m_ScreenW = Screen::Width();
        m_ScreenH = Screen::Height();
        f.Screen = std::make_pair(m_ScreenW, m_ScreenH);
    }
    m_Frames.push_back(std::move(f));
    m_RunTime += m_Engine.DeltaTime();
}

void ReplayRecorder::EndFrame() {
    // A load requested in this frame has happened by now.
    NoteScene();
    m_FramesEnded = m_Engine.FrameCount();
}

Replay ReplayRecorder::From(size_t segment) const {
    Replay r;
    if (m_Segments.empty()) return r;
    const Segment& s = m_Segments[segment];
    r.Start = s.start;
    for (size_t i = segment; i < m_Segments.size(); ++i) {
        // A load requested in the last frame has no frames of its own yet.
        if (i > segment && m_Segments[i].firstFrame >= m_Frames.size()) break;
        r.Levels.push_back({m_Segments[i].start.SceneIndex, m_Segments[i].start.SceneName, ""});
    }
    r.Frames.assign(m_Frames.begin() + static_cast<std::ptrdiff_t>(s.firstFrame), m_Frames.end());
    return r;
}

Replay ReplayRecorder::WholeRun() const {
    return From(0);
}

Replay ReplayRecorder::CurrentLevel() const {
    return From(m_Segments.empty() ? 0 : m_Segments.size() - 1);
}

}  // namespace sk
