/*
 * Owns a level's objects and drives their components through creation, the per-frame hooks and
 * destruction. A component attached to an active object is created at once, or queued until the
 * outermost batch closes; creation puts it at the end of every step list. RunFirstFrames and
 * RunStep then call the entries whose byte in m_Live is set, and RefreshStepFlags derives those
 * bytes from the component's state. Destroy only queues: ProcessDestructions later runs the
 * closing hooks and frees the objects. Touch and Record tell the lookup cache and outside
 * followers about shape changes.
 */
#include "platform/core/Scene.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace sk {

Scene::Scene(Engine& engine, std::string name, int buildIndex)
    : m_Engine(&engine), m_Name(std::move(name)), m_BuildIndex(buildIndex) {}

// Runs the closing hooks while the scene's lists still exist; the members are destroyed only after
// this body.
Scene::~Scene() {
    DestroyAll();
}

GameObject& Scene::CreateObject(std::string name, Transform* parent) {
    auto obj = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& ref = *obj;
    // The slot is the index the object is about to take: with 7 entries present it gets 7.
    // DestroyNow finds the owner through it, so whatever moves entries must renumber them.
    ref.m_SceneSlot = m_Objects.size();
    m_Objects.push_back(std::move(obj));
    if (parent) {
        ref.transform().m_Parent = parent;
        parent->m_Children.push_back(&ref.transform());
        // Taken over before any component is attached: under an inactive parent,
        // OnComponentAttached then leaves creation for later.
        ref.m_ActiveInHierarchy = parent->gameObject().ActiveInHierarchy();
    } else {
        AddRoot(ref.transform());
    }
    Touch();
    Record(ShapeChange::Kind::Added, ref);
    return ref;
}

GameObject& Scene::Instantiate(const Prefab& prefab, Transform* parent) {
    BeginBatch();
    GameObject* made = nullptr;
    if (prefab) {
        made = &prefab.builder()(*this, parent);
    } else {
        Log::Error("Instantiate of an empty prefab; creating an empty object instead");
        made = &CreateObject("EmptyPrefab", parent);
    }
    EndBatch();
    return *made;
}

void Scene::EndBatch() {
    // Only the outermost EndBatch goes on: at depth 2 the first call leaves 1 and returns. A call
    // without an open batch does nothing.
    if (m_BatchDepth == 0 || --m_BatchDepth > 0) return;
    std::vector<Component*> pending;
    // Swapped out because OnCreate may instantiate prefabs, which fills and drains m_PendingCreate
    // again while this loop runs.
    pending.swap(m_PendingCreate);
    for (Component* c : pending) {
        if (!c->m_Destroyed && c->gameObject().ActiveInHierarchy()) CreateComponent(*c);
    }
    for (Component* c : pending) c->RefreshEnabledState();
}

void Scene::OnComponentAttached(Component& c) {
    Touch();
    Record(ShapeChange::Kind::Components, c.gameObject());
    if (!c.gameObject().ActiveInHierarchy()) return;  // created when first activated
    if (InBatch()) {
        m_PendingCreate.push_back(&c);
        return;
    }
    CreateComponent(c);
    c.RefreshEnabledState();
}

void Scene::CreateComponent(Component& c) {
    if (c.m_Created || c.m_Destroyed) return;
    // Set before OnCreate, so that a nested call for the same component returns at the check above
    // instead of listing it twice.
    c.m_Created = true;
    for (int step = 0; step < Component::kStepCount; ++step) {
        // One slot number serves both lists, so m_Steps and m_Live must always grow, shrink and
        // move together.
        c.m_StepSlot[step] = static_cast<uint32_t>(m_Steps[step].size());
        m_Steps[step].push_back(&c);
        m_Live[step].push_back(0);  // called once enabled (RefreshStepFlags)
    }
    c.OnCreate();
}

void Scene::AddRoot(Transform& t) {
    m_Roots.push_back(&t);
}

void Scene::RemoveRoot(Transform& t) {
    m_Roots.erase(std::remove(m_Roots.begin(), m_Roots.end(), &t), m_Roots.end());
}

void Scene::Destroy(GameObject& object, float delay) {
    // A negative delay counts as 0. The entry holds a Ref, so an object that goes earlier by
    // another way is simply dropped from the queue.
    m_PendingDestroy.push_back(
        {Ref<GameObject>(object), m_Engine->TimeSinceLevelLoad() + std::max(0.f, delay)});
}

GameObject* Scene::FindByName(std::string_view name, bool includeInactive) const {
    GameObject* found = nullptr;
    ForEachObject(includeInactive, [&](const GameObject& o) {
        // ForEachObject goes on to the next root whatever the callback returns; this check keeps a
        // later root from replacing the first match.
        if (found) return false;
        if (o.Name() == name) found = const_cast<GameObject*>(&o);
        return found == nullptr;
    });
    return found;
}

GameObject* Scene::Find(std::string_view name) const {
    return FindByName(name, false);
}

GameObject* Scene::FindIncludingInactive(std::string_view name) const {
    return FindByName(name, true);
}

void Scene::ProcessDestructions(double now) {
    if (m_PendingDestroy.empty()) return;
    std::vector<GameObject*> due;
    auto it = std::remove_if(m_PendingDestroy.begin(), m_PendingDestroy.end(), [&](const PendingDestroy& p) {
        GameObject* o = p.object.Get();
        if (!o) return true;
        // The small tolerance absorbs rounding in the summed times: an entry due at 2.0000005 goes
        // when `now` is 2.0.
        if (p.due <= now + 1e-6) {
            due.push_back(o);
            return true;
        }
        return false;
    });
    // The queue is settled before any hook runs, since OnDisable or OnDestroy may call Destroy and
    // append to it. Such entries wait for the next call.
    m_PendingDestroy.erase(it, m_PendingDestroy.end());
    // An object may be listed twice, or inside a subtree destroyed just before: check again.
    std::vector<Ref<GameObject>> refs(due.begin(), due.end());
    for (auto& r : refs)
        if (GameObject* o = r.Get()) DestroyNow(*o);
}

// The last hooks of a destroyed object's components: sequences end, then disable and destroy.
void Scene::EndComponents(GameObject& object) {
    for (auto& c : object.m_Components) {
        c->StopAllSequences();
        // Remembered first, so that OnDisable goes only to components that were told they were
        // enabled, just as OnDestroy below goes only to created ones.
        bool delivered = c->m_EnableDelivered;
        c->m_Destroyed = true;
        if (delivered) {
            c->m_EnableDelivered = false;
            object.scene().RefreshStepFlags(*c);
            c->OnDisable();
        }
        if (c->m_Created) c->OnDestroy();
    }
}

// Works in passes over the whole subtree: mark, record, run the hooks, unlink, free. No object is
// freed until all the hooks have run, so a hook can still reach its parent or children. Marking
// everything first makes a nested DestroyNow on any of them return at once.
void Scene::DestroyNow(GameObject& root) {
    if (root.m_Destroyed) return;
    std::vector<GameObject*> subtree;
    std::function<void(GameObject&)> gather = [&](GameObject& o) {
        subtree.push_back(&o);
        for (Transform* c : o.transform().Children()) gather(c->gameObject());
    };
    gather(root);
    for (GameObject* o : subtree) o->m_Destroyed = true;
    for (GameObject* o : subtree) Record(ShapeChange::Kind::Removed, *o);
    for (GameObject* o : subtree) EndComponents(*o);
    root.transform().DetachFromParent();
    for (GameObject* o : subtree)
        for (auto& c : o->m_Components)
            for (int step = 0; step < Component::kStepCount; ++step)
                Unlist(*c, static_cast<Component::Step>(step));
    // Free the objects; their life tokens expire with them.
    // In creation order, as they were always freed.
    std::sort(subtree.begin(), subtree.end(),
              [](const GameObject* a, const GameObject* b) { return a->m_SceneSlot < b->m_SceneSlot; });
    std::vector<std::unique_ptr<GameObject>> doomed;
    doomed.reserve(subtree.size());
    for (GameObject* o : subtree) doomed.push_back(std::move(m_Objects[o->m_SceneSlot]));
    m_ObjectGaps += subtree.size();
    // Closes the gaps once they are more than half of the slots: of 10 slots, 5 gaps stay (10 > 10
    // fails), while a sixth leaves 4 slots. Each pass is thus paid for by many removals.
    if (m_ObjectGaps * 2 > m_Objects.size()) {
        size_t out = 0;
        for (auto& o : m_Objects) {
            if (!o) continue;
            o->m_SceneSlot = out;
            // Before the first gap this moves an entry onto itself, which unique_ptr survives
            // because it releases the pointer before resetting.
            m_Objects[out++] = std::move(o);
        }
        m_Objects.resize(out);
        m_ObjectGaps = 0;
    }
    Touch(false);  // nothing new to find
    // The destructors run last, when the object and step lists no longer mention these objects.
    doomed.clear();
}

void Scene::DestroyAll() {
    if (m_Objects.empty()) return;
    // A copy, because hooks may add or remove roots during the walk.
    std::vector<Transform*> roots = m_Roots;
    for (Transform* r : roots) {
        std::function<void(GameObject&)> end = [&](GameObject& o) {
            o.m_Destroyed = true;
            EndComponents(o);
            for (Transform* t : o.transform().Children()) end(t->gameObject());
        };
        end(r->gameObject());
    }
    for (auto& list : m_Steps) list.clear();
    for (auto& live : m_Live) live.clear();
    m_StepGaps = 0;
    m_PendingCreate.clear();
    m_PendingDestroy.clear();
    m_Roots.clear();
    m_Objects.clear();
    m_ObjectGaps = 0;
    m_FindCache.clear();
    Touch();
    // Nothing recorded before holds any more: whoever follows the record starts afresh.
    m_ChangeBase += m_Changes.size() + 1;
    // With base 100 and 20 changes the old end was 120 and the new base is 121, so a follower at
    // 120 gets false from ShapeChangesSince.
    m_Changes.clear();
}

void Scene::Record(ShapeChange::Kind kind, GameObject& object) {
    m_Changes.push_back(
        {kind, &object, kind == ShapeChange::Kind::Removed ? nullptr : Ref<GameObject>(object)});
    // Trimmed by halves, so that keeping the record costs a constant per change.
    if (m_Changes.size() >= 2 * kShapeChangesKept) {
        // At 8192 entries the oldest 4096 go and the base rises by 4096, so the positions of the
        // remaining changes stay the same.
        const size_t drop = m_Changes.size() - kShapeChangesKept;
        m_Changes.erase(m_Changes.begin(), m_Changes.begin() + static_cast<std::ptrdiff_t>(drop));
        m_ChangeBase += drop;
    }
}

// A follower that is up to date gets true and an empty span. With base 4096, position 5000 starts
// at index 904. The span points into m_Changes, so it must be used before the next Record, which
// may move or trim the entries.
bool Scene::ShapeChangesSince(uint64_t since, std::span<const ShapeChange>& out) const {
    if (since < m_ChangeBase || since > ShapeChangeCount()) return false;
    out = std::span<const ShapeChange>(m_Changes).subspan(static_cast<size_t>(since - m_ChangeBase));
    return true;
}

// Leaves a gap instead of erasing, so that the other components' slots and the index of a running
// step stay right. A second call finds kNotListed and does nothing.
void Scene::Unlist(Component& c, Component::Step step) {
    uint32_t slot = c.m_StepSlot[step];
    if (slot == Component::kNotListed) return;
    m_Steps[step][slot] = nullptr;
    m_Live[step][slot] = 0;
    c.m_StepSlot[step] = Component::kNotListed;
    ++m_StepGaps;
}

void Scene::RefreshStepFlags(Component& c) {
    const bool enabled = c.m_EnableDelivered && !c.m_Destroyed;
    for (int step = 0; step < Component::kStepCount; ++step) {
        const uint32_t slot = c.m_StepSlot[step];
        if (slot == Component::kNotListed) continue;
        bool call = enabled && c.m_Started && !c.IsStepPaused(static_cast<Component::Step>(step));
        // The first-frame step is the opposite case: it wants components not yet started, and
        // pausing does not hold it back.
        if (step == Component::kFirstFrameStep) call = enabled && !c.m_Started;
        m_Live[step][slot] = call ? 1 : 0;
    }
}

bool Scene::StepReached(const Component& c, Component::Step step) const {
    const StepRun& run = m_StepRun[step];
    if (run.frame != m_Engine->FrameCount()) return false;
    // List order is call order: with the run at 5, slot 3 has been passed, slot 5 is being called
    // and slot 7 is still to come.
    return run.at == kRunDone || c.m_StepSlot[step] <= run.at;
}

namespace {
// The first live entry at or after `i` (or `live.size()`), eight flags at a time through the
// long runs of paused components.
size_t NextLive(const std::vector<uint8_t>& live, size_t i) {
    const size_t n = live.size();
    const uint8_t* p = live.data();
    while (i + 8 <= n) {
        uint64_t word;
        // Copied because p + i need not be aligned for a 64-bit read. With only flag 13 of 20 set,
        // the first word is skipped, the second stops the loop, and the byte loop finds 13.
        std::memcpy(&word, p + i, sizeof word);
        if (word != 0) break;
        i += 8;
    }
    while (i < n && !p[i]) ++i;
    return i;
}
}  // namespace

void Scene::RunStep(Component::Step step) {
    // By index: a step may create components, which join the end of the list.
    std::vector<Component*>& list = m_Steps[step];
    const uint8_t bit = static_cast<uint8_t>(1u << step);
    StepRun& run = m_StepRun[step];
    run.frame = m_Engine->FrameCount();
    for (size_t i = NextLive(m_Live[step], 0); i < list.size(); i = NextLive(m_Live[step], i + 1)) {
        // Set before the hook, so that StepReached already answers true for the component being
        // called.
        run.at = i;
        Component* c = list[i];
        // Outside a batch, "enable delivered" is exactly "active and enabled", and it sits on
        // the component itself: no walk to its object for every listed component.
        if (!c->m_Started || !c->m_EnableDelivered) continue;
        switch (step) {
            case Component::kPhysicsStep:
                c->OnPhysicsStep();
                break;
            case Component::kUpdateStep:
                c->OnUpdate();
                break;
            case Component::kLateStep:
                c->OnLateUpdate();
                break;
            default:
                break;
        }
        // Read after the hook, so a bit set during the call takes effect at once.
        if (c->m_NoStep & bit) Unlist(*c, step);
    }
    run.at = kRunDone;
}

void Scene::RunFirstFrames() {
    std::vector<Component*>& list = m_Steps[Component::kFirstFrameStep];
    const std::vector<uint8_t>& live = m_Live[Component::kFirstFrameStep];
    for (size_t i = NextLive(live, 0); i < list.size(); i = NextLive(live, i + 1)) {
        Component* c = list[i];
        if (c->m_Started || !c->m_EnableDelivered) continue;
        // Must come before RefreshStepFlags, which turns on the other steps only for started
        // components. The hook comes last, so pauses it makes are applied on top of those flags.
        c->m_Started = true;
        Unlist(*c, Component::kFirstFrameStep);
        RefreshStepFlags(*c);
        c->OnFirstFrame();
    }
}

// Must not run inside RunStep or RunFirstFrames: it renumbers the slots that their loop index
// counts.
void Scene::CompactSteps() {
    if (m_StepGaps == 0) return;
    // Gaps cost a skipped entry a frame; closing them costs a pass over every list. Close them
    // once there are enough (sound objects come and go every few frames).
    size_t size = 0;
    for (const auto& list : m_Steps) size += list.size();
    // Waits until an eighth of the entries are gaps: of 800, 99 gaps stay (792 < 800) and 100 are
    // closed.
    if (m_StepGaps * 8 < size) return;
    for (int step = 0; step < Component::kStepCount; ++step) {
        // Paused entries stay, in their places.
        std::vector<Component*>& list = m_Steps[step];
        std::vector<uint8_t>& live = m_Live[step];
        size_t out = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            Component* c = list[i];
            if (!c) continue;
            c->m_StepSlot[step] = static_cast<uint32_t>(out);
            live[out] = live[i];
            list[out++] = c;
        }
        list.resize(out);
        live.resize(out);
    }
    m_StepGaps = 0;
}

}  // namespace sk
