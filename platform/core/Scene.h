#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Prefab.h"

namespace sk {

class Engine;

// One change of a scene's shape, as kept in its record (Scene::ShapeChangesSince), for those
// that keep their own picture of the hierarchy and follow it change by change.
struct ShapeChange {
    enum class Kind : uint8_t {
        Added,       // made, under its parent (its components follow as Components)
        Removed,     // destroyed: `address` is only to be forgotten, never followed
        Moved,       // given another parent
        Activation,  // became active or inactive in the hierarchy, with every object under it
        Components,  // given a component
        Order,       // moved among its siblings
    };
    Kind kind;
    const GameObject* address;
    Ref<GameObject> object;  // null for Removed, and once the object is gone
};

// The loaded level: owns its objects. Lookups return active objects unless asked otherwise.
class Scene {
public:
    Scene(Engine& engine, std::string name, int buildIndex);
    ~Scene();

    Engine& engine() const { return *m_Engine; }
    const std::string& Name() const { return m_Name; }
    int BuildIndex() const { return m_BuildIndex; }

    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    // A copy of the prefab under `parent`; its components are created (and enabled) at once,
    // or together with the rest of the scene while the scene is being loaded.
    GameObject& Instantiate(const Prefab& prefab, Transform* parent = nullptr);
    // Destroys the object and its children at the end of the frame in which `delay` seconds
    // of game time have passed.
    void Destroy(GameObject& object, float delay = 0.f);

    const std::vector<Transform*>& Roots() const { return m_Roots; }
    // First active object with this name, searching the hierarchy depth first.
    GameObject* Find(std::string_view name) const;
    GameObject* FindIncludingInactive(std::string_view name) const;

    template <class T>
    T* FindObjectOfType(bool includeInactive = false);
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false);

    // Creation of components is held back while a batch is open (scene build, prefab copy),
    // so that every creation step of the batch runs before any of them is enabled.
    void BeginBatch() { ++m_BatchDepth; }
    void EndBatch();
    bool InBatch() const { return m_BatchDepth > 0; }

    // Whether this frame's run of a per-frame step has come to `c` yet (it is running it now or
    // went past its place); false before the step runs in this frame. A component that paused a
    // step tells from this whether it missed this frame's call. For the once-a-frame steps
    // (update, late); for physics it answers for the latest fixed step.
    bool StepReached(const Component& c, Component::Step step) const;

    size_t ObjectCount() const { return m_Objects.size() - m_ObjectGaps; }
    // Bumped whenever objects or components come, go or change activation.
    uint64_t Generation() const { return m_Generation; }

    // Tells this scene from every other made in this run (a new scene may take an old one's
    // address).
    uint64_t Id() const { return m_Id; }
    // The record of shape changes: objects made, destroyed, activated or deactivated, moved to
    // another parent or among siblings, given components. Positions in it only grow;
    // ShapeChangeCount is the position after the latest change. The record keeps the latest
    // kShapeChangesKept changes at least: one who fell further behind builds its picture afresh.
    static constexpr size_t kShapeChangesKept = 4096;
    uint64_t ShapeChangeCount() const { return m_ChangeBase + m_Changes.size(); }
    // The changes from position `since` on, oldest first, in `out`; false when the record no
    // longer holds all of them.
    bool ShapeChangesSince(uint64_t since, std::span<const ShapeChange>& out) const;

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    friend class Engine;

    GameObject* FindByName(std::string_view name, bool includeInactive) const;
    void OnComponentAttached(Component& c);
    void CreateComponent(Component& c);
    // Every change of the shape bumps the generation; one that may bring a new match for a
    // lookup (an object or component made, activated, moved) bumps the growth count too.
    void Touch(bool mayAddMatches = true) {
        ++m_Generation;
        if (mayAddMatches) ++m_Growth;
    }
    void Record(ShapeChange::Kind kind, GameObject& object);
    void AddRoot(Transform& t);
    void RemoveRoot(Transform& t);
    void ProcessDestructions(double now);
    void DestroyNow(GameObject& object);
    static void EndComponents(GameObject& object);
    void DestroyAll();
    // Calls one per-frame hook on the listed components that are started, active, enabled and
    // not paused there, in creation order; a component found to have no such step leaves the list.
    void RunStep(Component::Step step);
    // First-frame steps of the created components that are active and have not had theirs.
    void RunFirstFrames();
    void Unlist(Component& c, Component::Step step);
    // Sets c's flags in the step lists from whether each step is to call it now: started (or,
    // for the first-frame step, not yet), enabled and active, and the step not paused. Called on
    // every change of those.
    void RefreshStepFlags(Component& c);
    // Closes the gaps that left components leave in the step lists (end of frame).
    void CompactSteps();
    template <class F>
    void ForEachObject(bool includeInactive, F&& f) const;

    Engine* m_Engine;
    std::string m_Name;
    int m_BuildIndex;
    // Every object, in creation order; a destroyed object leaves an empty slot until enough
    // have gathered to close them (a pass over every object for each destroyed unit would make
    // swallowing a crowd quadratic).
    std::vector<std::unique_ptr<GameObject>> m_Objects;
    size_t m_ObjectGaps = 0;
    std::vector<Transform*> m_Roots;
    // Per moment of the frame, the created components that may have a step there, in creation
    // order: the order of every per-frame moment. Gaps (null, counted here) are closed at the end of a
    // frame once there are enough of them.
    std::vector<Component*> m_Steps[Component::kStepCount];
    // Beside each entry, whether it is to be called: 0 for gaps and for components paused,
    // disabled or not started, so that skipping them reads these bytes only, not the components.
    std::vector<uint8_t> m_Live[Component::kStepCount];
    size_t m_StepGaps = 0;
    // The latest run of each step: the frame it ran in and the entry it is at (kRunDone once
    // it finished).
    static constexpr size_t kRunDone = ~size_t{0};
    struct StepRun {
        uint64_t frame = ~uint64_t{0};
        size_t at = kRunDone;
    };
    StepRun m_StepRun[Component::kStepCount];
    std::vector<Component*> m_PendingCreate;
    int m_BatchDepth = 0;
    struct PendingDestroy {
        Ref<GameObject> object;
        double due;
    };
    std::vector<PendingDestroy> m_PendingDestroy;
    uint64_t m_Generation = 0;
    uint64_t m_Growth = 0;
    static inline std::atomic<uint64_t> s_Scenes{0};
    uint64_t m_Id = ++s_Scenes;
    std::vector<ShapeChange> m_Changes;
    uint64_t m_ChangeBase = 0;  // the position of m_Changes[0]
    // A lookup's answer stays while nothing grew and what it found (if anything) is still there
    // and active: objects going (units swallowed by the dozen) cost the lookups nothing.
    struct CacheEntry {
        uint64_t growth;
        Ref<Component> found;
        bool foundAny;
    };
    std::unordered_map<std::type_index, CacheEntry> m_FindCache;
};

template <class F>
void Scene::ForEachObject(bool includeInactive, F&& f) const {
    for (Transform* root : m_Roots) {
        root->gameObject().ForEachInSubtree(includeInactive, [&](const GameObject& o) { return f(o); });
    }
}

template <class T>
T* Scene::FindObjectOfType(bool includeInactive) {
    if (!includeInactive) {
        auto it = m_FindCache.find(typeid(T));
        if (it != m_FindCache.end() && it->second.growth == m_Growth) {
            if (!it->second.foundAny) return nullptr;
            Component* c = it->second.found.Get();
            if (c && c->gameObject().ActiveInHierarchy()) return static_cast<T*>(c);
        }
    }
    T* found = nullptr;
    ForEachObject(includeInactive, [&](const GameObject& o) {
        if (found) return false;
        found = o.GetComponent<T>();
        return found == nullptr;
    });
    if (!includeInactive) m_FindCache[typeid(T)] = {m_Growth, Ref<Component>(found), found != nullptr};
    return found;
}

template <class T>
std::vector<T*> Scene::FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    ForEachObject(includeInactive, [&](const GameObject& o) {
        for (auto& c : o.Components())
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return true;
    });
    return out;
}

}  // namespace sk
