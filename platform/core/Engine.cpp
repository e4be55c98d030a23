#include "platform/core/Engine.h"

#include <algorithm>

#include "platform/core/Component.h"
#include "platform/core/FrameProfile.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Screen.h"
#include "platform/sequence/SequenceRunner.h"
#include "platform/tween/Tween.h"

namespace sk {
namespace {
// Engines alive, oldest first; the newest is the current one. Tests make several in turn and
// may end them in any order.
std::vector<Engine*>& Alive() {
    static std::vector<Engine*> engines;
    return engines;
}
Engine* g_Current = nullptr;
}  // namespace

Engine::Engine(EngineConfig config)
    : m_Config(config),
      m_Sequences(std::make_unique<SequenceRunner>(*this)),
      m_Tweens(std::make_unique<TweenRunner>(*this)) {
    Alive().push_back(this);
    g_Current = this;
    Random::Seed(config.seed);
}

Engine::~Engine() {
    // Whatever the scene's components do on their way out, they do it on this engine.
    Engine* current = g_Current;
    g_Current = this;
    UnloadScene();
    // Modules go in reverse order of creation: later ones may lean on earlier ones.
    while (!m_Modules.empty()) m_Modules.pop_back();
    auto& alive = Alive();
    alive.erase(std::remove(alive.begin(), alive.end(), this), alive.end());
    g_Current = (current != this) ? current : (alive.empty() ? nullptr : alive.back());
}

Engine& Engine::Current() {
    return *g_Current;
}
bool Engine::HasCurrent() {
    return g_Current != nullptr;
}

void Engine::SetBuildList(std::vector<SceneDef> scenes) {
    m_BuildList = std::move(scenes);
}

void Engine::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        Log::Error("LoadScene: no scene at build index " + std::to_string(buildIndex));
        return;
    }
    m_PendingLoad = buildIndex;
}

bool Engine::LoadScene(std::string_view name) {
    for (int i = 0; i < SceneCount(); ++i) {
        if (m_BuildList[i].name == name) {
            m_PendingLoad = i;
            return true;
        }
    }
    // A scene loaded from outside the build list reloads itself by name.
    if (m_Scene && m_Scene->Name() == name && m_Scene->BuildIndex() < 0) {
        m_PendingLoad = -1;
        return true;
    }
    Log::Error("LoadScene: no scene named " + std::string(name));
    return false;
}

void Engine::LoadSceneNow(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        Log::Error("LoadScene: no scene at build index " + std::to_string(buildIndex));
        return;
    }
    SceneDef def = m_BuildList[buildIndex];
    DoLoad(def, buildIndex);
}

void Engine::PrepareScene(int buildIndex) const {
    if (buildIndex >= 0 && buildIndex < SceneCount() && m_BuildList[buildIndex].prepare)
        m_BuildList[buildIndex].prepare();
}

namespace {
SceneDef g_OutsideScene;
}

void Engine::LoadSceneNow(const SceneDef& def, int buildIndex) {
    g_OutsideScene = def;
    DoLoad(def, buildIndex);
}

void Engine::UnloadScene() {
    m_Sequences->StopAll();
    m_Tweens->KillAll();
    if (m_Scene) {
        m_Scene->DestroyAll();
        m_Scene.reset();
    }
    for (size_t mi = 0; mi < m_Modules.size(); ++mi) m_Modules[mi].second->SceneUnloaded();
}

void Engine::DoLoad(const SceneDef& def, int buildIndex) {
    UnloadScene();
    m_TimeSinceLevelLoad = 0.0;
    m_FixedAccumulator = 0.0;
    m_LoadFrame = m_FrameCount;
    m_FrameDeltas.clear();
    m_Scene = std::make_unique<Scene>(*this, def.name, buildIndex);
    m_Scene->BeginBatch();
    if (def.build) def.build(*m_Scene);
    m_Scene->EndBatch();
}

void Engine::Frame(float realDelta) {
    float dt = std::clamp(realDelta, 0.f, m_Config.maximumDeltaTime);
    m_DeltaTime = dt;
    ++m_FrameCount;
    m_TimeSinceLevelLoad += dt;
    // Drawn, the oldest deltas go by halves, so that keeping the latest costs a constant a frame.
    if (Screen::Drawn() && m_FrameDeltas.size() >= 2 * kDrawnFramesKept) {
        const size_t drop = m_FrameDeltas.size() - kDrawnFramesKept;
        m_FrameDeltas.erase(m_FrameDeltas.begin(), m_FrameDeltas.begin() + static_cast<std::ptrdiff_t>(drop));
        m_LoadFrame += drop;
    }
    m_FrameDeltas.push_back(dt);

    // 1. Input.
    // By index: a module may be created during the loop (first use from a callback).
    {
        FrameProfile::Scope phase(FrameProfile::kModulesBegin);
        for (size_t mi = 0; mi < m_Modules.size(); ++mi) m_Modules[mi].second->BeginFrame();
    }

    Scene* scene = m_Scene.get();
    if (scene) {
        // 2. Physics: as many fixed steps as this frame's time allows.
        m_FixedAccumulator += dt;
        const double step = m_Config.fixedDeltaTime;
        while (m_FixedAccumulator + 1e-9 >= step) {
            m_FixedAccumulator -= step;
            {
                FrameProfile::Scope phase(FrameProfile::kPhysicsComponents);
                scene->RunStep(Component::kPhysicsStep);
            }
            for (size_t mi = 0; mi < m_Modules.size(); ++mi)
                m_Modules[mi].second->FixedStep(static_cast<float>(step));
        }
        // 3. First-frame steps.
        {
            FrameProfile::Scope phase(FrameProfile::kFirstFrames);
            scene->RunFirstFrames();
        }
        // 4. Per-frame steps.
        {
            FrameProfile::Scope phase(FrameProfile::kUpdate);
            scene->RunStep(Component::kUpdateStep);
        }
        // 5. Timed sequences.
        {
            FrameProfile::Scope phase(FrameProfile::kSequences);
            m_Sequences->ResumeDue();
        }
        // 6. Tweens.
        {
            FrameProfile::Scope phase(FrameProfile::kTweens);
            m_Tweens->Advance(dt);
        }
        // 7. Late steps.
        {
            FrameProfile::Scope phase(FrameProfile::kLateUpdate);
            scene->RunStep(Component::kLateStep);
        }
        // 8. Due destructions, then a requested scene load.
        FrameProfile::Scope phase(FrameProfile::kDestructions);
        scene->ProcessDestructions(m_TimeSinceLevelLoad);
        scene->CompactSteps();
    }
    if (m_PendingLoad) {
        int index = *m_PendingLoad;
        m_PendingLoad.reset();
        if (index >= 0) {
            SceneDef def = m_BuildList[index];
            DoLoad(def, index);
        } else {
            SceneDef def = g_OutsideScene;
            DoLoad(def, -1);
        }
    }
    // 9. Presentation.
    FrameProfile::Scope phase(FrameProfile::kModulesEnd);
    for (size_t mi = 0; mi < m_Modules.size(); ++mi) m_Modules[mi].second->EndFrame();
}

float Engine::FrameDelta(uint64_t frame) const {
    if (frame <= m_LoadFrame || frame - m_LoadFrame > m_FrameDeltas.size()) return 0.f;
    return m_FrameDeltas[frame - m_LoadFrame - 1];
}

GameObject& Instantiate(const Prefab& prefab, Transform* parent) {
    Scene& scene = parent ? parent->gameObject().scene() : Engine::Current().scene();
    return scene.Instantiate(prefab, parent);
}

void Destroy(GameObject& object, float delay) {
    object.scene().Destroy(object, delay);
}

}  // namespace sk
