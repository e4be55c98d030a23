#pragma once
// Shared by the physics sources only: Bullet types never reach game code.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/core/Layers.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RestingDynamicsWorld.h"
#include "platform/physics/RigidBody.h"

namespace sk {

struct WorldPose {
    Vec3 p{0.f};
    Quat q = IdentityQuat();
    Vec3 s{1.f};
};

// World pose composed from the local values (no matrices): the same numbers Transform gives.
inline WorldPose ComputeWorldPose(const Transform& t) {
    if (!t.Parent()) return {t.LocalPosition(), t.LocalRotation(), t.LocalScale()};
    WorldPose parent = ComputeWorldPose(*t.Parent());
    return {parent.p + parent.q * (parent.s * t.LocalPosition()), parent.q * t.LocalRotation(),
            parent.s * t.LocalScale()};
}

inline btVector3 ToBt(Vec3 v) {
    return btVector3(v.x, v.y, v.z);
}
inline Vec3 FromBt(const btVector3& v) {
    return Vec3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBt(Quat q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline Quat FromBt(const btQuaternion& q) {
    return Quat(q.w(), q.x(), q.y(), q.z());
}
inline btTransform ToBt(Vec3 p, Quat q) {
    return btTransform(ToBt(q), ToBt(p));
}

enum : int { kUserBody = 1, kUserCollider = 2 };

struct BodyData;

// A body's motion state. Kinematic: its target, which Bullet reads at the start of the step and
// derives the velocity from. Dynamic: the bodies the step moved are listed for the write-back
// straight from Bullet's list of bodies (see RestingDynamicsWorld::synchronizeMotionStates), so
// that the write-back need not look at the sleeping ones; a call from Bullet lists it the same.
struct BodyMotionState : btMotionState {
    btTransform xf = btTransform::getIdentity();
    BodyData* owner = nullptr;
    void getWorldTransform(btTransform& out) const override { out = xf; }
    void setWorldTransform(const btTransform&) override;
};

struct ColliderData {
    PhysicsWorld::Impl* world = nullptr;
    Collider* collider = nullptr;
    uint32_t id = 0;
    // Bumped whenever the collider leaves the world; stale trigger events are dropped.
    uint32_t epoch = 0;
    bool dirty = false;
    bool shapeDirty = true;
    btCollisionShape* shape = nullptr;  // owned; built at `shapeScale`
    Vec3 shapeScale{0.f};
    // Where the collider lives now.
    BodyData* body = nullptr;             // attached body, or null when static
    bool inCompound = false;              // a solid part of the body's shape
    btCollisionObject* object = nullptr;  // own object: static colliders and triggers
    int layer = 0;
    WorldPose pose;                                   // of the collider's object when last synced
    uint64_t stamp = 0;                               // its transform's change stamp then
    btTransform offset = btTransform::getIdentity();  // shape pose in the body's frame
    Transform* parent = nullptr;
};

struct ParentGroup;

// A Bullet body made in its record's own storage (see BodyData::bodySpace): destroyed there.
struct DestroyInPlace {
    void operator()(btRigidBody* b) const { b->~btRigidBody(); }
};

// A step visits only the bodies that may need it (see PhysicsWorld::Impl::DetectChanges). What
// the step reads and writes of a body that Bullet moves (the visit, the moves, the write-back)
// lies in its first three cache lines; the rest is read when something changed.
struct alignas(64) BodyData {
    // --- read and written for a moving body at every step ---
    Transform* transform = nullptr;  // the body's object's, read without a detour
    RigidBody* rb = nullptr;
    std::unique_ptr<btRigidBody, DestroyInPlace> body;  // in `bodySpace`
    Transform* parent = nullptr;
    PhysicsWorld::Impl* world = nullptr;
    uint64_t order = 0;  // when it entered the world: the order of a step's visits
    bool hasMovePos = false, hasMoveRot = false;
    // The body's drawn poses before and after the last step are both where it is now, it has
    // not been moved since, and its tuning values were last read then: a sleeping body's poses
    // need no update.
    bool poseSettled = false;
    bool dirty = false;
    bool rebuild = false;
    bool wanted = false;       // active and enabled
    bool inWorld = false;      // in the world (resting or not)
    bool toPrepare = false;    // listed for this step's moves and drawn pose
    bool begun = false;        // its drawn pose before this step was taken
    bool stepped = false;      // listed as moved by this step
    bool unsettled = false;    // listed in the world's bodies that the next step visits
    bool visiting = false;     // listed in this step's visits
    bool entering = false;     // in the world for the first time, not yet through a step
    bool interpolate = false;  // its RigidBody's Interpolate: step poses are taken for it
    bool hasParts = false;     // `followers` or `offObject` not empty (see PartsChanged)
    uint64_t stamp = 0;        // the transform's change stamp when `pose` was taken
    // Raised by its transform at any change of its own since `stamp` was taken; changes above
    // it show in its parent's stamp (its group's).
    TransformWatch watch;
    float dampingDt = 0.f;  // the step length its damping was worked out for
    int wakeGroup = 0;      // its group in dynamicByGroup while in the world, 0 if it cannot be woken
    // Resting out of the simulation (see RestingDynamicsWorld), with the filter it goes back with.
    btDbvtNode* restLeaf = nullptr;
    int restGroup = 0, restMask = 0;
    bool settling = false;  // a candidate of this step's rest
    bool found = false;     // reached by something awake in this step
    ParentGroup* group = nullptr;
    float appliedMass = -1.f, appliedDrag = -1.f, appliedAngularDrag = -1.f;
    Vec3 angularAccel{0.f};
    WorldPose pose;
    // The Bullet body, next to the fields above: Bullet's passes and the step's walk the same
    // stretch of memory, body after body (see RecordPool).
    alignas(16) unsigned char bodySpace[sizeof(btRigidBody)];
    // --- read when something changed ---
    std::vector<ColliderData*> followers;  // triggers riding on the body
    std::vector<ColliderData*> offObject;  // attached colliders on child objects
    bool shapeless = true;                 // no solid collider: simulated but collides with nothing
    bool direct = false;                   // the single solid's shape is used as it is
    bool everInWorld = false;
    std::unique_ptr<btCompoundShape> compound;
    BodyMotionState motion;
    std::vector<ColliderData*> solids;  // by id; compound child i = solids[i]
    Vec3 movePos{0.f};
    Quat moveRot = IdentityQuat();

    void PartsChanged() { hasParts = !followers.empty() || !offObject.empty(); }
    // Nothing for a step to do: where it was, not moved by code, nothing riding on it.
    bool AtRest() const {
        return poseSettled && !hasMovePos && !hasMoveRot && angularAccel == Vec3(0.f) && !hasParts;
    }
    // May leave the simulation while it sleeps.
    bool MayRest() const {
        return rb && wanted && inWorld && AtRest() && !dirty && !rebuild && !toPrepare && !stepped &&
               !watch.raised && !rb->IsKinematic();
    }
};

// Records made in blocks, in the order they are asked for, so that the records of a scene's
// bodies lie one after another as they entered the world. Freed ones are made again first;
// once every record is freed (a scene unloaded), the blocks are filled again from the start.
template <class T, size_t N = 64>
class RecordPool {
public:
    RecordPool() = default;
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;
    ~RecordPool() {
        for (void* block : m_Blocks) ::operator delete(block, std::align_val_t(alignof(T)));
    }
    T* Make() {
        void* p = nullptr;
        if (!m_Free.empty()) {
            p = m_Free.back();
            m_Free.pop_back();
        } else {
            if (m_Used == N) {
                ++m_Block;
                m_Used = 0;
            }
            if (m_Block == m_Blocks.size())
                m_Blocks.push_back(::operator new(sizeof(T) * N, std::align_val_t(alignof(T))));
            p = static_cast<char*>(m_Blocks[m_Block]) + sizeof(T) * m_Used++;
        }
        ++m_Live;
        return new (p) T();
    }
    void Free(T* t) {
        t->~T();
        if (--m_Live > 0) {
            m_Free.push_back(t);
            return;
        }
        m_Free.clear();
        m_Block = 0;
        m_Used = 0;
    }

private:
    std::vector<void*> m_Blocks;
    std::vector<void*> m_Free;
    size_t m_Block = 0;  // the block being filled
    size_t m_Used = 0;   // records made in it
    size_t m_Live = 0;
};

// The bodies in the world under one parent: the parent's stamp is read once a step for all.
struct ParentGroup {
    Transform* parent = nullptr;
    uint64_t seen = 0;  // the parent's stamp when its bodies were last visited
    std::vector<BodyData*> bodies;
};

struct OverlapPair {
    uint64_t key;
    ColliderData* a;  // lower id
    ColliderData* b;
    uint32_t epochA, epochB;
};

// Bullet's dispatcher that also keeps the contact manifolds with a trigger on one side (an
// object without contact response): trigger overlaps are read from those few, not from the
// manifold of every unit standing on the ground.
struct TriggerDispatcher : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    std::vector<btPersistentManifold*> triggerManifolds;
    btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override;
    void releaseManifold(btPersistentManifold* manifold) override;
};

struct LayerPairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct PhysicsWorld::Impl {
    explicit Impl(Engine& e);
    ~Impl();

    Engine& engine;
    Vec3 gravity{0.f, -9.81f, 0.f};
    btDefaultCollisionConfiguration* config = nullptr;  // shared by every world
    std::unique_ptr<TriggerDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<RestingDynamicsWorld> world;
    LayerPairFilter filter;
    btEmptyShape emptyShape;

    RecordPool<BodyData> bodyPool;
    std::vector<BodyData*> bodies;  // every record of a created RigidBody
    std::vector<ColliderData*> colliders;
    std::vector<BodyData*> bodiesInWorld;
    // What the next step visits: bodies not at rest, transforms written since, parents.
    std::vector<BodyData*> unsettled;
    std::vector<TransformWatch*> changed;
    std::vector<ParentGroup*> groups;  // in the order they were made
    std::unordered_map<Transform*, ParentGroup*> groupOf;
    std::vector<BodyData*> visits;
    std::vector<ColliderData*> staticObjects;  // own objects without a body, in the world
    std::vector<BodyData*> dirtyBodies, rebuildBodies;
    // This step's bodies with moves to make or a drawn pose to take, and those the step moved
    // (in the order they entered the world while `steppedInOrder`, as they mostly come).
    std::vector<BodyData*> toPrepare, stepped;
    bool steppedInOrder = true;
    uint64_t lastStepped = 0;  // the order of the last body listed in `stepped`
    // The moved bodies that take step poses, for after the write-back.
    std::vector<BodyData*> interpolating;
    uint64_t nextOrder = 0;
    std::vector<ColliderData*> dirtyColliders;

    std::vector<OverlapPair> current, next;
    struct Event {
        OverlapPair pair;
        bool enter;
    };
    std::vector<Event> events;
    // Bodies in the world that can be woken (dynamic, with a shape), by collision group bit: an
    // object whose mask meets none of them has nothing to wake, and no scan of the field is made.
    std::array<int, 32> dynamicByGroup{};
    float lastDt = 0.02f;
    uint64_t steps = 0;

    void CreateWorld();
    void DestroyWorld();

    // Registration from the components.
    BodyData* AddBody(RigidBody& rb);
    void RemoveBody(BodyData* b);
    ColliderData* AddCollider(Collider& c);
    void RemoveCollider(ColliderData* c);

    void MarkBody(BodyData* b);
    // The next step visits the body (it moved, was moved, or has moves to make).
    void Unsettle(BodyData* b);
    void JoinGroup(BodyData* b);
    void LeaveGroup(BodyData* b);
    // A body's or collider's layer changed: filters updated in place where it is in the world.
    void BodyLayerChanged(BodyData* b);
    void ColliderLayerChanged(ColliderData* c);
    void SetFilter(btCollisionObject* o, int group, int mask);
    // Back from rest into the simulation, woken (a resting body that code moves or pushes).
    void Wake(BodyData* b);
    void MarkRebuild(BodyData* b);
    void MarkCollider(ColliderData* c);
    void MarkSubtree(GameObject& root);
    void MarkAllFilters();
    void ForgetOverlaps(ColliderData* c);

    // Brings Bullet in line with the components (cheap when nothing changed).
    void Reconcile();
    void ResolveCollider(ColliderData* c);
    void Detach(ColliderData* c);
    void Rebuild(BodyData* b);
    void ApplyMassAndFlags(BodyData* b);
    void ApplyDamping(BodyData* b, float dt);
    void UpdateMass(BodyData* b);
    void BuildShape(ColliderData* c, Vec3 scale);
    BodyData* FindBody(ColliderData* c);
    btTransform ShapeWorld(ColliderData* c, const WorldPose& objectPose) const;
    void WakeAround(const btCollisionObject* o);
    // A body into and out of Bullet's world, keeping bodiesInWorld and dynamicByGroup in step.
    void PutIn(BodyData* b, int group, int mask);
    void ListForPrepare(BodyData* b);
    // Listed once among the bodies this step moved, for the write-back.
    void ListStepped(BodyData* b) {
        if (b->stepped) return;
        b->stepped = true;
        if (!stepped.empty() && b->order < lastStepped) steppedInOrder = false;
        lastStepped = b->order;
        stepped.push_back(b);
    }
    void ClearStepped() {
        stepped.clear();
        steppedInOrder = true;
    }
    void TakeOut(BodyData* b, bool wakeAround);

    void Step(float dt);
    void DetectChanges();
    void Visit(BodyData* b);
    void DetectStaticChanges();
    void Teleport(BodyData* b, const WorldPose& wp);
    void PrepareMoves(float dt);
    void WriteBack();
    void TakeStepPoses();
    void CollectOverlaps();
    void DeliverEvents();
    bool Valid(const OverlapPair& p) const;
    void Deliver(ColliderData* self, ColliderData* other, bool enter, const OverlapPair& p);
    void ClearAll();
};

int LayerMaskFor(int layer);

// A pass over many bodies asks for the records a few places ahead: they may lie apart in
// memory. Their step fields fill the first three cache lines, the flags and the entry order the
// first one (all that a pass that only lists or unlists bodies reads).
constexpr size_t kFetchAhead = 8;
inline void FetchRecord(const BodyData* b, int lines = 3) {
    const char* p = reinterpret_cast<const char*>(b);
    for (int l = 0; l < lines; ++l) __builtin_prefetch(p + 64 * l);
}
inline void FetchRecordAhead(const std::vector<BodyData*>& list, size_t i, int lines = 3) {
    if (i + kFetchAhead < list.size()) FetchRecord(list[i + kFetchAhead], lines);
}

// Small helpers of the physics sources.
inline bool ValidLayer(int l) {
    return l >= 0 && l < Layers::kCount;
}

inline int GroupFor(int layer) {
    return static_cast<int>(1u << (ValidLayer(layer) ? layer : 0));
}

inline BodyData* OwnerBody(const btCollisionObject* o) {
    if (o->getUserIndex() == kUserBody) return static_cast<BodyData*>(o->getUserPointer());
    if (o->getUserIndex() == kUserCollider) return static_cast<ColliderData*>(o->getUserPointer())->body;
    return nullptr;
}

template <class T>
inline void EraseValue(std::vector<T>& v, const T& x) {
    v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

template <class T>
inline void InsertById(std::vector<T*>& v, T* x) {
    auto it = std::lower_bound(v.begin(), v.end(), x, [](T* a, T* b) { return a->id < b->id; });
    v.insert(it, x);
}

inline bool SamePose(const WorldPose& a, const WorldPose& b) {
    return a.p == b.p && a.q == b.q;
}

// Lets the world reach the components' private records.
struct PhysicsWorld_Access {
    static BodyData*& Data(RigidBody& rb) { return rb.m_Data; }
    static ColliderData*& Data(Collider& c) { return c.m_Data; }
    static uint32_t& Id(Collider& c) { return c.m_Id; }
};

inline BodyData* BodyOf(RigidBody& rb) {
    return PhysicsWorld_Access::Data(rb);
}
inline ColliderData* DataOf(Collider& c) {
    return PhysicsWorld_Access::Data(c);
}

}  // namespace sk
