// The world module: its Bullet world and the layer matrix, the step in order, and the API
// of PhysicsWorld. The bodies' records are kept in PhysicsWorldBodies.cpp, the step's moves in
// PhysicsWorldStep.cpp, trigger overlaps in PhysicsWorldTriggers.cpp.
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/core/FrameProfile.h"
#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/physics/PhysicsInternal.h"

namespace sk {

namespace {

// Row i: the layers that layer i collides with. Shared by every world.
std::array<uint32_t, Layers::kCount>& Matrix() {
    static std::array<uint32_t, Layers::kCount> m = [] {
        std::array<uint32_t, Layers::kCount> a;
        a.fill(0xffffffffu);
        return a;
    }();
    return m;
}

}  // namespace

int LayerMaskFor(int layer) {
    return static_cast<int>(Matrix()[ValidLayer(layer) ? layer : 0]);
}

bool LayerPairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask)) return false;
    if (!(p1->m_collisionFilterGroup & p0->m_collisionFilterMask)) return false;
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    BodyData* b0 = OwnerBody(o0);
    BodyData* b1 = OwnerBody(o1);
    if (b0 && b0 == b1) return false;  // a body never touches its own parts
    // A trigger pair needs one side that moves; a solid pair needs a dynamic side. Bullet's own
    // default would also drop kinematic-static trigger pairs, which the game relies on.
    if (!o0->hasContactResponse() || !o1->hasContactResponse()) return b0 || b1;
    return !o0->isStaticOrKinematicObject() || !o1->isStaticOrKinematicObject();
}

// ---------------------------------------------------------------------------------------------

PhysicsWorld::Impl::Impl(Engine& e) : engine(e) {
    lastDt = e.FixedDeltaTime();
    CreateWorld();
}

PhysicsWorld::Impl::~Impl() {
    ClearAll();
    DestroyWorld();
}

namespace {
// Bullet's collision configuration is its memory pools and algorithm tables: costly to make
// and holding nothing of a world once that world is gone. Every world of the run shares one; it
// is never freed, so no world can outlive it. Its pools are sized for the shipped levels (the whole
// campaign never holds more than about 90 contact manifolds) rather than Bullet's 4,096 of each: making and
// touching those cost the first load of a process several milliseconds and a phone megabytes. A bigger
// level's extra contacts come from the heap, as Bullet does whenever a pool is full.
btDefaultCollisionConfiguration& SharedConfig() {
    static btDefaultCollisionConfiguration* config = [] {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 256;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
        // Room in each place for the engine's remembering contact test (see StillPairAlgorithm),
        // so that a pair coming into reach costs no allocation of its own.
        info.m_customCollisionAlgorithmMaxElementSize = static_cast<int>(sizeof(StillPairAlgorithm));
        return new btDefaultCollisionConfiguration(info);
    }();
    return *config;
}
}  // namespace

void PhysicsWorld::Impl::CreateWorld() {
    config = &SharedConfig();
    dispatcher = std::make_unique<TriggerDispatcher>(config);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<RestingDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config);
    world->setGravity(ToBt(gravity));
    // Moved static objects get their bounds refreshed by hand; sleeping ones are left alone.
    world->setForceUpdateAllAabbs(false);
    world->getPairCache()->setOverlapFilterCallback(&filter);
}

void PhysicsWorld::Impl::DestroyWorld() {
    world.reset();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    config = nullptr;
}

void PhysicsWorld::Impl::ClearAll() {
    // Records left behind belong to components that outlive the scene; unhook them.
    for (ColliderData* c : colliders) {
        Detach(c);
        delete c->shape;
        if (c->collider) PhysicsWorld_Access::Data(*c->collider) = nullptr;
        delete c;
    }
    for (BodyData* b : bodies) {
        if (b->inWorld && !b->restLeaf) world->removeRigidBody(b->body.get());
        world->Forget(b);
        if (b->rb) {
            b->transform->SetWatch(nullptr);
            PhysicsWorld_Access::Data(*b->rb) = nullptr;
        }
        bodyPool.Free(b);
    }
    for (ParentGroup* g : groups) delete g;
    groups.clear();
    groupOf.clear();
    unsettled.clear();
    changed.clear();
    visits.clear();
    colliders.clear();
    bodies.clear();
    bodiesInWorld.clear();
    dynamicByGroup.fill(0);
    staticObjects.clear();
    dirtyBodies.clear();
    rebuildBodies.clear();
    dirtyColliders.clear();
    toPrepare.clear();
    ClearStepped();
    interpolating.clear();
    current.clear();
    next.clear();
    events.clear();
}

void PhysicsWorld::Impl::Step(float dt) {
    if (dt <= 0.f) return;
    if (dt != lastDt)
        for (BodyData* b : bodiesInWorld) Unsettle(b);  // every damping is worked out again
    lastDt = dt;
    {
        FrameProfile::Scope phase(FrameProfile::kPhysicsSync);
        DetectChanges();
        Reconcile();
        PrepareMoves(dt);
    }
    {
        FrameProfile::Scope phase(FrameProfile::kBullet);
        world->stepSimulation(dt, 0, dt);
    }
    ++steps;
    {
        FrameProfile::Scope phase(FrameProfile::kPhysicsWriteBack);
        WriteBack();
        TakeStepPoses();
        world->RestSettled();
    }
    FrameProfile::Scope phase(FrameProfile::kTriggers);
    CollectOverlaps();
    DeliverEvents();
    Reconcile();
}

// --- PhysicsWorld ----------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine) : m_Impl(std::make_unique<Impl>(engine)) {}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Get() {
    return Engine::Current().Module<PhysicsWorld>();
}

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (!ValidLayer(a) || !ValidLayer(b)) return;
    auto& m = Matrix();
    uint32_t before = m[a];
    if (collide) {
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    } else {
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    }
    if (m[a] == before) return;
    if (Engine::HasCurrent())
        if (PhysicsWorld* w = Engine::Current().FindModule<PhysicsWorld>()) w->m_Impl->MarkAllFilters();
}

bool PhysicsWorld::GetLayerCollision(int a, int b) {
    if (!ValidLayer(a) || !ValidLayer(b)) return false;
    return (Matrix()[a] >> b) & 1u;
}

void PhysicsWorld::ResetLayerCollisions() {
    Matrix().fill(0xffffffffu);
    if (Engine::HasCurrent())
        if (PhysicsWorld* w = Engine::Current().FindModule<PhysicsWorld>()) w->m_Impl->MarkAllFilters();
}

Vec3 PhysicsWorld::Gravity() const {
    return m_Impl->gravity;
}

void PhysicsWorld::SetGravity(Vec3 g) {
    m_Impl->gravity = g;
    m_Impl->world->setGravity(ToBt(g));
    m_Impl->world->WakeAll();
    for (BodyData* b : m_Impl->bodies) {
        if (!b->rb->UseGravity() || b->rb->IsKinematic()) continue;
        b->body->setGravity(ToBt(g));
        b->body->activate(true);
    }
}

void PhysicsWorld::FixedStep(float dt) {
    m_Impl->Step(dt);
}

void PhysicsWorld::SceneUnloaded() {
    // A fresh Bullet world per scene keeps reloads deterministic.
    m_Impl->ClearAll();
    m_Impl->DestroyWorld();
    m_Impl->CreateWorld();
}

int PhysicsWorld::RestingBodies() const {
    return m_Impl->world->RestingCount();
}

int PhysicsWorld::BodiesInWorld() const {
    return static_cast<int>(m_Impl->bodiesInWorld.size());
}

int PhysicsWorld::CollisionObjectsInWorld() const {
    return m_Impl->world->getNumCollisionObjects() + m_Impl->world->RestingCount();
}

int PhysicsWorld::OverlapCount() const {
    return static_cast<int>(m_Impl->current.size());
}

uint64_t PhysicsWorld::StepCount() const {
    return m_Impl->steps;
}
}  // namespace sk
