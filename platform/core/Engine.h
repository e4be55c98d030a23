#pragma once
// The engine's core room (platform/core, with sequence/ and tween/ in one library). Offers: the
// engine and its frame, objects, transforms, components, scenes and prefabs, time and the clock,
// the seeded random generator, the screen, layers, the log, math and small text helpers.
// Depends on: glm and the standard library only; every other room builds on this one.
// Limits: knows no backend (window, physics, sound are modules other rooms add); one engine runs
// at a time (Engine::Current), on one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/core/Scene.h"

namespace sk {

class SequenceRunner;
class TweenRunner;

// An engine room that takes part in the frame (input, physics, audio, rendering). Modules are
// created on first use through Engine::Module<T>() and live as long as the engine.
class EngineModule {
public:
    virtual ~EngineModule() = default;
    // Step 1 of the frame: platform events become this frame's input.
    virtual void BeginFrame() {}
    // Step 2, once per fixed step, after the components' physics steps.
    virtual void FixedStep(float /*dt*/) {}
    // Step 9, after destructions and any scene load: presentation.
    virtual void EndFrame() {}
    // The old scene is gone (all objects destroyed) and the new one is not built yet.
    virtual void SceneUnloaded() {}
};

// One entry of the build list: a scene name and the function that fills a new scene.
struct SceneDef {
    std::string name;
    std::function<void(Scene&)> build;
    // What of the build can be done ahead, without a scene (reading its data), so that a start
    // in short steps does it in a step of its own; optional, and the build never relies on it.
    std::function<void()> prepare = {};
};

struct EngineConfig {
    uint64_t seed = 1;
    float fixedDeltaTime = 0.02f;
    // Longest frame the game sees: a longer real frame (a stall) is cut to this.
    float maximumDeltaTime = 0.1f;
    // False: no sound reaches a device (headless runs, tools, tests); the audio module stays
    // silent and its sources keep their game time all the same.
    bool soundOutput = true;
};

// Owns the active scene, game time, timed sequences and tweens, and runs the frame:
//  1 input, 2 fixed physics steps, 3 first-frame steps, 4 per-frame steps, 5 sequences,
//  6 tweens, 7 late steps, 8 due destructions and a requested scene load, 9 presentation.
class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine that is running now: the most recently constructed one still alive.
    static Engine& Current();
    static bool HasCurrent();

    void SetBuildList(std::vector<SceneDef> scenes);
    int SceneCount() const { return static_cast<int>(m_BuildList.size()); }
    const std::vector<SceneDef>& BuildList() const { return m_BuildList; }
    // Requests a scene load; it happens at the end of the current frame.
    void LoadScene(int buildIndex);
    bool LoadScene(std::string_view name);
    // Loads at once (start-up, tests), outside any frame.
    void LoadSceneNow(int buildIndex);
    // Does ahead what the build of the scene at `buildIndex` can (SceneDef::prepare); a load of
    // it afterwards builds the same scene, sooner. Nothing for an index out of the list.
    void PrepareScene(int buildIndex) const;
    // Loads a scene that is not in the build list, for tools and tests.
    void LoadSceneNow(const SceneDef& def, int buildIndex = -1);
    Scene* ActiveScene() const { return m_Scene.get(); }
    Scene& scene() const { return *m_Scene; }

    // Runs one frame with `realDelta` seconds since the last one.
    void Frame(float realDelta);

    // Time.
    float DeltaTime() const { return m_DeltaTime; }
    float FixedDeltaTime() const { return m_Config.fixedDeltaTime; }
    double TimeSinceLevelLoad() const { return m_TimeSinceLevelLoad; }
    uint64_t FrameCount() const { return m_FrameCount; }
    // The delta of an earlier frame of the active scene (from its first frame after the load up
    // to this one), for components that paused their per-frame step and later add up the time
    // they missed exactly as frame-by-frame would have; 0 outside that range. While the screen
    // is drawn only the latest kDrawnFramesKept frames at least are kept (a game left open on a
    // menu must not grow the list for as long as it stays there): a component paused then adds
    // up its time more often than that.
    float FrameDelta(uint64_t frame) const;
    static constexpr uint64_t kDrawnFramesKept = 1024;
    // Time left over after this frame's physics steps, as a share of one step (0 up to 1):
    // where drawn poses lie between the last two physics states.
    float FixedStepFraction() const {
        return static_cast<float>(m_FixedAccumulator / static_cast<double>(m_Config.fixedDeltaTime));
    }
    int TargetFrameRate() const { return m_TargetFrameRate; }
    void SetTargetFrameRate(int fps) { m_TargetFrameRate = fps; }
    const EngineConfig& config() const { return m_Config; }

    SequenceRunner& Sequences() { return *m_Sequences; }
    TweenRunner& Tweens() { return *m_Tweens; }

    template <class T>
    T& Module();
    template <class T>
    T* FindModule() const;

private:
    void DoLoad(const SceneDef& def, int buildIndex);
    void UnloadScene();

    EngineConfig m_Config;
    std::vector<SceneDef> m_BuildList;
    std::unique_ptr<Scene> m_Scene;
    std::optional<int> m_PendingLoad;
    std::unique_ptr<SequenceRunner> m_Sequences;
    std::unique_ptr<TweenRunner> m_Tweens;
    std::vector<std::pair<std::type_index, std::unique_ptr<EngineModule>>> m_Modules;

    float m_DeltaTime = 0.f;
    double m_TimeSinceLevelLoad = 0.0;
    double m_FixedAccumulator = 0.0;
    uint64_t m_FrameCount = 0;
    // The frame before the first whose delta is kept (the load's, or a later one while drawn),
    // and the deltas of the frames since.
    uint64_t m_LoadFrame = 0;
    std::vector<float> m_FrameDeltas;
    int m_TargetFrameRate = 60;
};

template <class T>
T& Engine::Module() {
    if (T* m = FindModule<T>()) return *m;
    auto m = std::make_unique<T>(*this);
    T& ref = *m;
    m_Modules.emplace_back(typeid(T), std::move(m));
    return ref;
}

template <class T>
T* Engine::FindModule() const {
    for (auto& [type, m] : m_Modules)
        if (type == typeid(T)) return static_cast<T*>(m.get());
    return nullptr;
}

// Shorthands on the active scene of the running engine.
GameObject& Instantiate(const Prefab& prefab, Transform* parent = nullptr);
void Destroy(GameObject& object, float delay = 0.f);
inline void Destroy(GameObject* object, float delay = 0.f) {
    if (object) Destroy(*object, delay);
}

}  // namespace sk
