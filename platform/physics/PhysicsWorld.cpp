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

bool ValidLayer(int l) {
    return l >= 0 && l < Layers::kCount;
}

int GroupFor(int layer) {
    return static_cast<int>(1u << (ValidLayer(layer) ? layer : 0));
}

BodyData* OwnerBody(const btCollisionObject* o) {
    if (o->getUserIndex() == kUserBody) return static_cast<BodyData*>(o->getUserPointer());
    if (o->getUserIndex() == kUserCollider) return static_cast<ColliderData*>(o->getUserPointer())->body;
    return nullptr;
}

template <class T>
void EraseValue(std::vector<T>& v, const T& x) {
    v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

template <class T>
void InsertById(std::vector<T*>& v, T* x) {
    auto it = std::lower_bound(v.begin(), v.end(), x, [](T* a, T* b) { return a->id < b->id; });
    v.insert(it, x);
}

bool SamePose(const WorldPose& a, const WorldPose& b) {
    return a.p == b.p && a.q == b.q;
}

// Wakes the bodies around a changed object that its layers let it touch: a sleeping unit is
// none of the business of, say, the camera's drop floor that follows the rig across the field.
struct WakeCallback : btBroadphaseAabbCallback {
    const btBroadphaseProxy* changed = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!o || o->isStaticOrKinematicObject()) return true;
        if (changed && (!(changed->m_collisionFilterGroup & proxy->m_collisionFilterMask) ||
                        !(proxy->m_collisionFilterGroup & changed->m_collisionFilterMask)))
            return true;
        o->activate(true);
        return true;
    }
};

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

void BodyMotionState::setWorldTransform(const btTransform&) {
    // Only dynamic bodies are called, only those awake after the step, once per step.
    if (owner && !owner->stepped) {
        owner->stepped = true;
        owner->world->stepped.push_back(owner);
    }
}

btPersistentManifold* TriggerDispatcher::getNewManifold(const btCollisionObject* b0,
                                                        const btCollisionObject* b1) {
    btPersistentManifold* m = btCollisionDispatcher::getNewManifold(b0, b1);
    if (!b0->hasContactResponse() || !b1->hasContactResponse()) triggerManifolds.push_back(m);
    return m;
}

void TriggerDispatcher::releaseManifold(btPersistentManifold* manifold) {
    const btCollisionObject* b0 = manifold->getBody0();
    const btCollisionObject* b1 = manifold->getBody1();
    if (!b0->hasContactResponse() || !b1->hasContactResponse()) {
        auto it = std::find(triggerManifolds.begin(), triggerManifolds.end(), manifold);
        if (it != triggerManifolds.end()) {
            *it = triggerManifolds.back();
            triggerManifolds.pop_back();
        }
    }
    btCollisionDispatcher::releaseManifold(manifold);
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
        delete b;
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
    stepped.clear();
    current.clear();
    next.clear();
    events.clear();
}

// --- registration ----------------------------------------------------------------------------

BodyData* PhysicsWorld::Impl::AddBody(RigidBody& rb) {
    auto* b = new BodyData;
    b->world = this;
    b->motion.owner = b;
    b->rb = &rb;
    b->transform = &rb.transform();
    b->watch.owner = b;
    b->watch.list = &changed;
    b->watch.raised = true;
    changed.push_back(&b->watch);
    b->transform->SetWatch(&b->watch);
    btRigidBody::btRigidBodyConstructionInfo info(1.f, nullptr, &emptyShape, btVector3(0.1f, 0.1f, 0.1f));
    b->body = std::make_unique<btRigidBody>(info);
    b->body->setUserIndex(kUserBody);
    b->body->setUserPointer(b);
    b->body->setSleepingThresholds(0.8f, 1.f);
    bodies.push_back(b);
    MarkBody(b);
    return b;
}

void PhysicsWorld::Impl::RemoveBody(BodyData* b) {
    if (b->inWorld) TakeOut(b, true);
    b->transform->SetWatch(nullptr);
    if (b->watch.raised) EraseValue(changed, &b->watch);
    if (b->unsettled) EraseValue(unsettled, b);
    if (b->visiting) EraseValue(visits, b);
    if (b->toPrepare) EraseValue(toPrepare, b);
    if (b->stepped) EraseValue(stepped, b);
    // Its colliders fall back to a body further up, or become static.
    std::vector<ColliderData*> parts = b->solids;
    parts.insert(parts.end(), b->followers.begin(), b->followers.end());
    for (ColliderData* c : parts) {
        Detach(c);
        MarkCollider(c);
    }
    b->body->setCollisionShape(&emptyShape);
    EraseValue(bodies, b);
    EraseValue(dirtyBodies, b);
    EraseValue(rebuildBodies, b);
    if (b->rb) {
        MarkSubtree(b->rb->gameObject());
        PhysicsWorld_Access::Data(*b->rb) = nullptr;
    }
    delete b;
}

ColliderData* PhysicsWorld::Impl::AddCollider(Collider& col) {
    auto* c = new ColliderData;
    c->world = this;
    c->collider = &col;
    c->id = col.Id();
    c->layer = col.gameObject().Layer();
    colliders.push_back(c);
    MarkCollider(c);
    return c;
}

void PhysicsWorld::Impl::RemoveCollider(ColliderData* c) {
    ForgetOverlaps(c);
    Detach(c);
    EraseValue(colliders, c);
    EraseValue(dirtyColliders, c);
    events.erase(std::remove_if(events.begin(), events.end(),
                                [c](const Event& e) { return e.pair.a == c || e.pair.b == c; }),
                 events.end());
    // Detach took any compound naming this shape out of the world, so it can go now.
    delete c->shape;
    if (c->collider) PhysicsWorld_Access::Data(*c->collider) = nullptr;
    delete c;
}

void PhysicsWorld::Impl::MarkBody(BodyData* b) {
    if (!b->dirty) {
        b->dirty = true;
        dirtyBodies.push_back(b);
    }
}

void PhysicsWorld::Impl::Unsettle(BodyData* b) {
    if (b->unsettled) return;
    b->unsettled = true;
    unsettled.push_back(b);
}

void PhysicsWorld::Impl::JoinGroup(BodyData* b) {
    if (!b->parent || b->group) return;
    auto [it, fresh] = groupOf.try_emplace(b->parent, nullptr);
    if (fresh) {
        it->second = new ParentGroup{b->parent, b->parent->ChangeStamp(), {}};
        groups.push_back(it->second);
    }
    b->group = it->second;
    b->group->bodies.push_back(b);
}

void PhysicsWorld::Impl::LeaveGroup(BodyData* b) {
    ParentGroup* g = b->group;
    if (!g) return;
    b->group = nullptr;
    // Visits are sorted: the group's order does not matter.
    auto it = std::find(g->bodies.begin(), g->bodies.end(), b);
    *it = g->bodies.back();
    g->bodies.pop_back();
    if (!g->bodies.empty()) return;
    groupOf.erase(g->parent);
    EraseValue(groups, g);
    delete g;
}

void PhysicsWorld::Impl::Wake(BodyData* b) {
    if (b->restLeaf) world->Wake(b, false);
}

void PhysicsWorld::Impl::SetFilter(btCollisionObject* o, int group, int mask) {
    btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    if (!proxy || (proxy->m_collisionFilterGroup == group && proxy->m_collisionFilterMask == mask)) return;
    proxy->m_collisionFilterGroup = group;
    proxy->m_collisionFilterMask = mask;
    // Only this object's pairs: those the filter now refuses go (their contacts with them),
    // those it now lets through are made at once, as its re-entry into the world would.
    struct Near : btBroadphaseAabbCallback {
        const btBroadphaseProxy* self = nullptr;
        std::vector<btBroadphaseProxy*> found;
        bool process(const btBroadphaseProxy* p) override {
            if (p != self) found.push_back(const_cast<btBroadphaseProxy*>(p));
            return true;
        }
    } near;
    near.self = proxy;
    broadphase->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, near);
    btOverlappingPairCache* cache = broadphase->getOverlappingPairCache();
    for (btBroadphaseProxy* other : near.found) {
        const bool want = filter.needBroadphaseCollision(proxy, other);
        if (cache->findPair(proxy, other)) {
            if (!want) cache->removeOverlappingPair(proxy, other, dispatcher.get());
        } else if (want) {
            cache->addOverlappingPair(proxy, other);
        }
    }
}

void PhysicsWorld::Impl::BodyLayerChanged(BodyData* b) {
    if (!b->inWorld || b->dirty || b->rebuild || !b->rb) {
        MarkRebuild(b);
        return;
    }
    const int layer = b->rb->gameObject().Layer();
    const int group = GroupFor(layer), mask = b->shapeless ? 0 : LayerMaskFor(layer);
    for (int g = 0; g < 32; ++g)
        if (b->wakeGroup & (1 << g)) --dynamicByGroup[static_cast<size_t>(g)];
    b->wakeGroup = 0;
    if (mask != 0 && !b->body->isStaticOrKinematicObject()) {
        for (int g = 0; g < 32; ++g)
            if (group & (1 << g)) ++dynamicByGroup[static_cast<size_t>(g)];
        b->wakeGroup = group;
    }
    b->restGroup = group;
    b->restMask = mask;
    Wake(b);
    SetFilter(b->body.get(), group, mask);
    // As a body put back into the world: awake, its poses taken afresh.
    b->body->activate(true);
    b->poseSettled = false;
    Unsettle(b);
}

void PhysicsWorld::Impl::ColliderLayerChanged(ColliderData* c) {
    const int layer = c->collider->gameObject().Layer();
    if (c->dirty || !c->collider->IsActiveAndEnabled() || (!c->inCompound && !c->object)) {
        MarkCollider(c);
        return;
    }
    c->layer = layer;
    // A part of a body's shape collides as its body: the body's own layer decides.
    if (c->inCompound || !c->object->getBroadphaseHandle()) return;
    const bool solid = c->object->hasContactResponse() && !c->body;
    if (solid) WakeAround(c->object);
    SetFilter(c->object, GroupFor(layer), LayerMaskFor(layer));
    if (solid) WakeAround(c->object);
}

void PhysicsWorld::Impl::MarkRebuild(BodyData* b) {
    if (!b->rebuild) {
        b->rebuild = true;
        rebuildBodies.push_back(b);
    }
}

void PhysicsWorld::Impl::MarkCollider(ColliderData* c) {
    if (!c->dirty) {
        c->dirty = true;
        dirtyColliders.push_back(c);
    }
}

void PhysicsWorld::Impl::MarkSubtree(GameObject& root) {
    for (Collider* col : root.GetComponentsInChildren<Collider>(true))
        if (ColliderData* c = DataOf(*col)) MarkCollider(c);
}

void PhysicsWorld::Impl::MarkAllFilters() {
    for (ColliderData* c : colliders)
        if (c->object) MarkCollider(c);
    for (BodyData* b : bodies)
        if (b->inWorld) MarkRebuild(b);
}

void PhysicsWorld::Impl::ForgetOverlaps(ColliderData* c) {
    ++c->epoch;
    current.erase(std::remove_if(current.begin(), current.end(),
                                 [c](const OverlapPair& p) { return p.a == c || p.b == c; }),
                  current.end());
}

// --- reconciliation --------------------------------------------------------------------------

void PhysicsWorld::Impl::Reconcile() {
    if (dirtyBodies.empty() && dirtyColliders.empty() && rebuildBodies.empty()) return;
    for (size_t i = 0; i < dirtyBodies.size(); ++i) {
        BodyData* b = dirtyBodies[i];
        b->dirty = false;
        bool want = b->rb && b->rb->IsActiveAndEnabled();
        if (want != b->wanted) {
            b->wanted = want;
            if (want && b->everInWorld) {
                // Back from inactive: a fresh start, as a newly placed body.
                b->body->setLinearVelocity(btVector3(0, 0, 0));
                b->body->setAngularVelocity(btVector3(0, 0, 0));
                b->body->clearForces();
            }
            MarkSubtree(b->rb->gameObject());
        }
        MarkRebuild(b);
    }
    dirtyBodies.clear();
    for (size_t i = 0; i < dirtyColliders.size(); ++i) {
        ColliderData* c = dirtyColliders[i];
        c->dirty = false;
        ResolveCollider(c);
    }
    dirtyColliders.clear();
    for (size_t i = 0; i < rebuildBodies.size(); ++i) {
        BodyData* b = rebuildBodies[i];
        b->rebuild = false;
        Rebuild(b);
    }
    rebuildBodies.clear();
}

BodyData* PhysicsWorld::Impl::FindBody(ColliderData* c) {
    for (Transform* t = &c->collider->transform(); t; t = t->Parent()) {
        if (RigidBody* rb = t->gameObject().GetComponent<RigidBody>()) {
            BodyData* b = BodyOf(*rb);
            if (b && b->wanted) return b;
        }
    }
    return nullptr;
}

btTransform PhysicsWorld::Impl::ShapeWorld(ColliderData* c, const WorldPose& op) const {
    Vec3 centre = op.p + op.q * (op.s * c->collider->Center());
    return ToBt(centre, op.q);
}

void PhysicsWorld::Impl::BuildShape(ColliderData* c, Vec3 scale) {
    delete c->shape;
    c->shape = c->collider->BuildShape(scale);
    c->shapeScale = scale;
    c->shapeDirty = false;
}

void PhysicsWorld::Impl::WakeAround(const btCollisionObject* o) {
    const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    if (!proxy) return;
    // The callback below would pass over every proxy in the box and wake none of them: the
    // drop floor under the camera rig spans the whole field and moves with it every step.
    bool any = false;
    for (int g = 0; g < 32 && !any; ++g)
        any = dynamicByGroup[static_cast<size_t>(g)] > 0 && (proxy->m_collisionFilterMask & (1 << g));
    if (!any) return;
    WakeCallback cb;
    cb.changed = proxy;
    broadphase->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, cb);
    world->WakeIn(proxy->m_aabbMin, proxy->m_aabbMax, proxy->m_collisionFilterGroup,
                  proxy->m_collisionFilterMask);
}

void PhysicsWorld::Impl::PutIn(BodyData* b, int group, int mask) {
    world->addRigidBody(b->body.get(), group, mask);
    b->inWorld = true;
    b->everInWorld = true;
    b->order = nextOrder++;
    bodiesInWorld.push_back(b);
    ListForPrepare(b);
    Unsettle(b);
    JoinGroup(b);
    b->wakeGroup = 0;
    if (mask != 0 && !b->body->isStaticOrKinematicObject()) {
        for (int g = 0; g < 32; ++g)
            if (group & (1 << g)) ++dynamicByGroup[static_cast<size_t>(g)];
        b->wakeGroup = group;
    }
}

void PhysicsWorld::Impl::ListForPrepare(BodyData* b) {
    if (b->toPrepare) return;
    b->toPrepare = true;
    toPrepare.push_back(b);
}

void PhysicsWorld::Impl::TakeOut(BodyData* b, bool wakeAround) {
    Wake(b);  // what rests on it sees it go, as it would had it never rested
    if (wakeAround) WakeAround(b->body.get());
    world->removeRigidBody(b->body.get());
    LeaveGroup(b);
    b->inWorld = false;
    EraseValue(bodiesInWorld, b);
    for (int g = 0; g < 32; ++g)
        if (b->wakeGroup & (1 << g)) --dynamicByGroup[static_cast<size_t>(g)];
    b->wakeGroup = 0;
}

void PhysicsWorld::Impl::Detach(ColliderData* c) {
    if (c->inCompound) {
        EraseValue(c->body->solids, c);
        EraseValue(c->body->offObject, c);
        MarkRebuild(c->body);
        // The compound names this shape until the rebuild: take the body out now.
        if (c->body->inWorld) TakeOut(c->body, true);
        c->body->body->setCollisionShape(&emptyShape);
        c->body->compound.reset();
        c->inCompound = false;
    }
    if (c->object) {
        if (c->object->getBroadphaseHandle()) {
            if (!c->body && c->object->hasContactResponse()) WakeAround(c->object);
            world->removeCollisionObject(c->object);
        }
        if (!c->body) EraseValue(staticObjects, c);
        delete c->object;
        c->object = nullptr;
    }
    if (c->body) {
        EraseValue(c->body->followers, c);
        EraseValue(c->body->offObject, c);
    }
    c->body = nullptr;
}

void PhysicsWorld::Impl::ResolveCollider(ColliderData* c) {
    Collider& col = *c->collider;
    bool want = col.IsActiveAndEnabled();
    BodyData* nb = want ? FindBody(c) : nullptr;
    Detach(c);
    if (!want) return;
    Transform& t = col.transform();
    WorldPose wp = ComputeWorldPose(t);
    if (c->shapeDirty || !c->shape || wp.s != c->shapeScale) BuildShape(c, wp.s);
    c->pose = wp;
    c->stamp = t.ChangeStamp();
    c->parent = t.Parent();
    c->layer = col.gameObject().Layer();
    bool onBodyObject = nb && &nb->rb->gameObject() == &col.gameObject();
    if (nb) {
        WorldPose bp = ComputeWorldPose(nb->rb->transform());
        c->offset = ToBt(bp.p, bp.q).inverse() * ShapeWorld(c, wp);
    }
    if (nb && !col.IsTrigger()) {
        InsertById(nb->solids, c);
        if (!onBodyObject) nb->offObject.push_back(c);
        c->body = nb;
        c->inCompound = true;
        MarkRebuild(nb);
        return;
    }
    c->object = new btCollisionObject();
    c->object->setCollisionShape(c->shape);
    c->object->setUserIndex(kUserCollider);
    c->object->setUserPointer(c);
    int flags = nb ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (col.IsTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    c->object->setCollisionFlags(flags);
    if (nb) {
        c->body = nb;
        InsertById(nb->followers, c);
        if (!onBodyObject) nb->offObject.push_back(c);
        // Its riders are placed with it every step.
        Wake(nb);
        Unsettle(nb);
        btTransform bodyT =
            nb->inWorld && nb->rb->IsKinematic() ? nb->motion.xf : nb->body->getWorldTransform();
        c->object->setWorldTransform(bodyT * c->offset);
    } else {
        c->object->setWorldTransform(ShapeWorld(c, wp));
        staticObjects.push_back(c);
    }
    // Triggers stay awake so that they see what moves into them; static solids sleep, so that
    // resting bodies cost nothing.
    bool awake = col.IsTrigger() || nb;
    c->object->forceActivationState(awake ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    world->addCollisionObject(c->object, GroupFor(c->layer), LayerMaskFor(c->layer));
    if (!awake) WakeAround(c->object);
}

void PhysicsWorld::Impl::ApplyDamping(BodyData* b, float dt) {
    RigidBody& rb = *b->rb;
    auto damping = [dt](float drag) {
        if (drag <= 0.f || dt <= 0.f) return 0.f;
        // Bullet scales velocity by (1 - d)^dt per step; this makes it 1 / (1 + drag dt).
        float keep = std::pow(1.f + drag * dt, -1.f / dt);
        return std::clamp(1.f - keep, 0.f, 1.f);
    };
    b->body->setDamping(damping(rb.Drag), damping(rb.AngularDrag));
    b->appliedDrag = rb.Drag;
    b->appliedAngularDrag = rb.AngularDrag;
    b->dampingDt = dt;
}

void PhysicsWorld::Impl::ApplyMassAndFlags(BodyData* b) {
    RigidBody& rb = *b->rb;
    btRigidBody& body = *b->body;
    int flags = body.getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (rb.IsKinematic()) {
        body.setMassProps(0.f, btVector3(0, 0, 0));
        b->motion.xf = body.getWorldTransform();
        body.setMotionState(&b->motion);
        body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.forceActivationState(DISABLE_DEACTIVATION);
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
    } else {
        float mass = std::max(rb.Mass, 1e-7f);
        btVector3 inertia(0, 0, 0);
        if (b->shapeless)
            inertia = btVector3(0.1f, 0.1f, 0.1f) * mass;
        else
            body.getCollisionShape()->calculateLocalInertia(mass, inertia);
        b->motion.xf = body.getWorldTransform();
        body.setMotionState(&b->motion);
        body.setMassProps(mass, inertia);
        body.setCollisionFlags(flags);
        body.forceActivationState(ACTIVE_TAG);
        body.setDeactivationTime(0.f);
    }
    body.updateInertiaTensor();
    b->appliedMass = rb.Mass;
    uint32_t k = rb.Constraints();
    body.setLinearFactor(btVector3((k & RigidBody::FreezePositionX) ? 0.f : 1.f,
                                   (k & RigidBody::FreezePositionY) ? 0.f : 1.f,
                                   (k & RigidBody::FreezePositionZ) ? 0.f : 1.f));
    body.setAngularFactor(btVector3((k & RigidBody::FreezeRotationX) ? 0.f : 1.f,
                                    (k & RigidBody::FreezeRotationY) ? 0.f : 1.f,
                                    (k & RigidBody::FreezeRotationZ) ? 0.f : 1.f));
    if (rb.UseGravity())
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    else
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    ApplyDamping(b, lastDt);
}

void PhysicsWorld::Impl::Rebuild(BodyData* b) {
    if (b->inWorld) TakeOut(b, !b->wanted);
    b->poseSettled = false;
    b->compound.reset();
    b->body->setCollisionShape(&emptyShape);
    if (!b->wanted) return;
    Transform& t = b->rb->transform();
    WorldPose bp = ComputeWorldPose(t);
    b->pose = bp;
    b->stamp = t.ChangeStamp();
    b->watch.raised = false;
    b->parent = t.Parent();
    btTransform bodyT = ToBt(bp.p, bp.q);
    btTransform inv = bodyT.inverse();
    btCollisionShape* shape = &emptyShape;
    b->shapeless = b->solids.empty();
    b->direct = false;
    if (b->solids.size() == 1 && &b->solids[0]->collider->gameObject() == &b->rb->gameObject() &&
        b->solids[0]->collider->Center() == Vec3(0.f)) {
        shape = b->solids[0]->shape;
        b->direct = true;
    } else if (!b->solids.empty()) {
        b->compound = std::make_unique<btCompoundShape>(b->solids.size() > 8);
        for (ColliderData* c : b->solids) {
            WorldPose cp = ComputeWorldPose(c->collider->transform());
            c->pose = cp;
            c->offset = inv * ShapeWorld(c, cp);
            b->compound->addChildShape(c->offset, c->shape);
        }
        shape = b->compound.get();
    }
    b->body->setCollisionShape(shape);
    b->body->setWorldTransform(bodyT);
    b->body->setInterpolationWorldTransform(bodyT);
    b->body->setInterpolationLinearVelocity(b->body->getLinearVelocity());
    b->body->setInterpolationAngularVelocity(b->body->getAngularVelocity());
    ApplyMassAndFlags(b);
    int layer = b->rb->gameObject().Layer();
    PutIn(b, GroupFor(layer), b->shapeless ? 0 : LayerMaskFor(layer));
    if (!b->rb->UseGravity() && !b->rb->IsKinematic()) b->body->setGravity(btVector3(0, 0, 0));
    if (!b->rb->IsKinematic()) b->body->activate(true);
    for (ColliderData* f : b->followers) f->object->setWorldTransform(bodyT * f->offset);
}

void PhysicsWorld::Impl::UpdateMass(BodyData* b) {
    RigidBody& rb = *b->rb;
    b->appliedMass = rb.Mass;
    if (rb.IsKinematic() || !b->inWorld) return;
    float mass = std::max(rb.Mass, 1e-7f);
    btVector3 inertia(0.1f * mass, 0.1f * mass, 0.1f * mass);
    if (!b->shapeless) b->body->getCollisionShape()->calculateLocalInertia(mass, inertia);
    // setMassProps keeps the gravity force, not the acceleration: restore the acceleration.
    btVector3 g = b->body->getGravity();
    b->body->setMassProps(mass, inertia);
    b->body->setGravity(g);
    b->body->updateInertiaTensor();
}

// --- the step --------------------------------------------------------------------------------

void PhysicsWorld::Impl::Teleport(BodyData* b, const WorldPose& wp) {
    Wake(b);
    btTransform T = ToBt(wp.p, wp.q);
    b->body->setWorldTransform(T);
    b->body->setInterpolationWorldTransform(T);
    if (b->rb->IsKinematic()) b->motion.xf = T;
    b->body->activate(true);
    b->pose = wp;
}

void PhysicsWorld::Impl::DetectChanges() {
    // The moves and drawn poses of this step are listed here, and by bodies (re)entering the
    // world. Only bodies that may have something to do are visited: those not at rest after the
    // last step, those whose transform was written since, and those under a parent that moved.
    // A body at rest that nothing touched is not looked at.
    visits.clear();
    auto visit = [this](BodyData* b) {
        if (b->visiting || !b->inWorld) return;
        b->visiting = true;
        visits.push_back(b);
    };
    for (BodyData* b : unsettled) {
        b->unsettled = false;
        visit(b);
    }
    unsettled.clear();
    for (TransformWatch* w : changed) {
        if (!w->raised) continue;
        auto* b = static_cast<BodyData*>(w->owner);
        // Moved to another parent: out of the old one's group now, as that parent may be gone.
        if (b->transform->Parent() != b->parent) LeaveGroup(b);
        visit(b);
    }
    changed.clear();
    for (ParentGroup* g : groups) {
        const uint64_t stamp = g->parent->ChangeStamp();
        if (stamp == g->seen) continue;
        g->seen = stamp;
        for (BodyData* b : g->bodies) visit(b);
    }
    // In the order the bodies entered the world, as a pass over all of them would go.
    std::sort(visits.begin(), visits.end(),
              [](const BodyData* a, const BodyData* b) { return a->order < b->order; });
    for (BodyData* b : visits) {
        b->visiting = false;
        Visit(b);
        // Riders are placed and parts on child objects looked at in every step.
        if (!b->followers.empty() || !b->offObject.empty()) Unsettle(b);
    }
    visits.clear();
    DetectStaticChanges();
}

void PhysicsWorld::Impl::Visit(BodyData* b) {
    {
        // Nothing at the body (its own flag) or above it (its parent's stamp) has changed since
        // its pose was taken: it is where it was, and its transform is not read. The flag comes
        // first: a body moved to another parent has raised it, and its old parent may be gone.
        const bool touched = b->watch.raised || (b->parent && b->parent->ChangeStamp() > b->stamp);
        if (touched) {
            b->watch.raised = false;
            Transform& t = *b->transform;
            if (t.Parent() != b->parent) {
                MarkRebuild(b);
                MarkSubtree(b->rb->gameObject());
                return;
            }
            const uint64_t stamp = t.ChangeStamp();
            if (stamp != b->stamp) {
                const WorldPose wp = ComputeWorldPose(t);
                if (wp.s != b->pose.s) {
                    for (ColliderData* c : b->solids) {
                        c->shapeDirty = true;
                        MarkCollider(c);
                    }
                    for (ColliderData* c : b->followers) {
                        c->shapeDirty = true;
                        MarkCollider(c);
                    }
                    MarkRebuild(b);
                    return;
                }
                if (!SamePose(wp, b->pose)) Teleport(b, wp);
                b->stamp = stamp;
                b->poseSettled = false;
            }
        }
        // Written tuning fields are read while the body moves (a sleeping one feels none of
        // them), and for every body when the step's length changes.
        if (!b->poseSettled || b->dampingDt != lastDt) {
            const RigidBody& rb = *b->rb;
            if (rb.Mass != b->appliedMass) UpdateMass(b);
            if (rb.Drag != b->appliedDrag || rb.AngularDrag != b->appliedAngularDrag ||
                b->dampingDt != lastDt)
                ApplyDamping(b, lastDt);
        }
        if (!b->poseSettled || b->hasMovePos || b->hasMoveRot || b->angularAccel != Vec3(0.f) ||
            !b->followers.empty())
            ListForPrepare(b);
    }
    // Parts on child objects: their local placement or scale may have changed.
    if (b->offObject.empty()) return;
    {
        const WorldPose& wp = b->pose;
        for (ColliderData* c : b->offObject) {
            Transform& ct = c->collider->transform();
            if (ct.Parent() != c->parent) {
                MarkCollider(c);
                continue;
            }
            WorldPose cp = ComputeWorldPose(ct);
            if (cp.s != c->shapeScale) {
                c->shapeDirty = true;
                MarkCollider(c);
                continue;
            }
            btTransform off = ToBt(wp.p, wp.q).inverse() * ShapeWorld(c, cp);
            if (!(off == c->offset)) {
                c->offset = off;
                if (c->inCompound) MarkRebuild(b);
            }
        }
    }
}

void PhysicsWorld::Impl::DetectStaticChanges() {
    for (size_t i = 0; i < staticObjects.size(); ++i) {
        ColliderData* c = staticObjects[i];
        Transform& t = c->collider->transform();
        if (t.Parent() != c->parent) {
            MarkCollider(c);
            continue;
        }
        const uint64_t stamp = t.ChangeStamp();
        if (stamp == c->stamp) continue;
        WorldPose wp = ComputeWorldPose(t);
        if (wp.s != c->shapeScale) {
            c->shapeDirty = true;
            MarkCollider(c);
            continue;
        }
        c->stamp = stamp;
        if (SamePose(wp, c->pose)) continue;
        c->pose = wp;
        bool solid = c->object->hasContactResponse();
        if (solid) WakeAround(c->object);
        c->object->setWorldTransform(ShapeWorld(c, wp));
        world->updateSingleAabb(c->object);
        if (solid) WakeAround(c->object);
    }
}

void PhysicsWorld::Impl::PrepareMoves(float dt) {
    // Each body's moves touch only itself and its riders: the list's order does not matter.
    for (BodyData* b : toPrepare) {
        if (!b->inWorld) continue;  // taken out since it was listed
        if (b->hasMovePos || b->hasMoveRot || b->angularAccel != Vec3(0.f)) Wake(b);
        btRigidBody& body = *b->body;
        // The drawn pose before the step (unchanged for a settled body).
        b->begun = !b->poseSettled;
        if (b->begun) b->rb->BeginStepPose();
        if (b->hasMovePos || b->hasMoveRot) {
            const bool kinematic = b->rb->IsKinematic();
            const btTransform& cur = body.getWorldTransform();
            btTransform target = cur;
            if (b->hasMovePos) target.setOrigin(ToBt(b->movePos));
            if (b->hasMoveRot) target.setRotation(ToBt(b->moveRot));
            if (kinematic) {
                b->motion.xf = target;
            } else {
                body.setWorldTransform(target);
                body.setInterpolationWorldTransform(target);
                body.activate(true);
            }
            b->hasMovePos = b->hasMoveRot = false;
            // A kinematic body's move is its step's move: Bullet does not report it.
            if (kinematic && !b->stepped) {
                b->stepped = true;
                stepped.push_back(b);
            }
        }
        if (b->angularAccel != Vec3(0.f)) {
            if (!b->rb->IsKinematic()) {
                body.setAngularVelocity(body.getAngularVelocity() +
                                        ToBt(b->angularAccel * dt) * body.getAngularFactor());
                body.activate(true);
            }
            b->angularAccel = Vec3(0.f);
        }
        if (!b->followers.empty()) {
            // Riding triggers sit where the body is during this step's collision pass.
            const btTransform& bodyT = b->rb->IsKinematic() ? b->motion.xf : body.getWorldTransform();
            for (ColliderData* f : b->followers) f->object->setWorldTransform(bodyT * f->offset);
        }
    }
}

void PhysicsWorld::Impl::WriteBack() {
    // In the order of bodiesInWorld, as a pass over all of them would: a body under another
    // body takes its place from its parent's new pose.
    std::sort(stepped.begin(), stepped.end(),
              [](const BodyData* a, const BodyData* b) { return a->order < b->order; });
    for (BodyData* b : stepped) {
        b->stepped = false;
        if (!b->inWorld) continue;
        b->poseSettled = false;
        Unsettle(b);
        btRigidBody& body = *b->body;
        Transform& t = b->rb->transform();
        // Its own writes are no change to look at: the watch is off while they are made.
        t.SetWatch(nullptr);
        const btTransform& T = body.getWorldTransform();
        Vec3 p = FromBt(T.getOrigin());
        Quat q = FromBt(T.getRotation());
        if (!t.Parent()) {
            t.SetLocalPosition(p);
            t.SetLocalRotation(q);
            b->pose.p = t.LocalPosition();
            b->pose.q = t.LocalRotation();
            b->stamp = t.ChangeStamp();
        } else {
            WorldPose pp = ComputeWorldPose(*t.Parent());
            Quat inv = glm::inverse(pp.q);
            Vec3 local = inv * (p - pp.p);
            local =
                Vec3(pp.s.x != 0.f ? local.x / pp.s.x : local.x, pp.s.y != 0.f ? local.y / pp.s.y : local.y,
                     pp.s.z != 0.f ? local.z / pp.s.z : local.z);
            t.SetLocalPosition(local);
            t.SetLocalRotation(inv * q);
            WorldPose now = ComputeWorldPose(t);
            b->pose.p = now.p;
            b->pose.q = now.q;
            b->stamp = t.ChangeStamp();
        }
        b->watch.raised = false;
        t.SetWatch(&b->watch);
    }
}

void PhysicsWorld::Impl::TakeStepPoses() {
    // After every write: a body's drawn pose may hang on a parent body's.
    for (BodyData* b : stepped) {
        if (!b->inWorld) continue;
        b->rb->EndStepPose();
        b->begun = false;
    }
    stepped.clear();
    // Not moved by the step: the drawn pose after it is the one before. (Carried by a parent
    // that the step moved, a body is drawn where it is: see RenderPosition.)
    for (BodyData* b : toPrepare) {
        b->toPrepare = false;
        if (!b->inWorld || !b->begun) continue;
        b->rb->EndStepPose();
        b->begun = false;
        b->poseSettled = true;
    }
    toPrepare.clear();
}

void PhysicsWorld::Impl::CollectOverlaps() {
    next.clear();
    auto resolve = [](const btCollisionObject* o, int index) -> ColliderData* {
        if (o->getUserIndex() == kUserCollider) return static_cast<ColliderData*>(o->getUserPointer());
        if (o->getUserIndex() != kUserBody) return nullptr;
        auto* b = static_cast<BodyData*>(o->getUserPointer());
        if (b->direct) return b->solids.empty() ? nullptr : b->solids[0];
        if (index >= 0 && index < static_cast<int>(b->solids.size())) return b->solids[index];
        return nullptr;
    };
    // In any order: the pairs are sorted below.
    for (btPersistentManifold* m : dispatcher->triggerManifolds) {
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        int np = m->getNumContacts();
        for (int j = 0; j < np; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() > 0.f) continue;
            ColliderData* c0 = resolve(o0, pt.m_index0);
            ColliderData* c1 = resolve(o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) break;
            if (c0->id > c1->id) std::swap(c0, c1);
            next.push_back({(uint64_t(c0->id) << 32) | c1->id, c0, c1, c0->epoch, c1->epoch});
            break;
        }
    }
    std::sort(next.begin(), next.end(),
              [](const OverlapPair& x, const OverlapPair& y) { return x.key < y.key; });
    next.erase(std::unique(next.begin(), next.end(),
                           [](const OverlapPair& x, const OverlapPair& y) { return x.key == y.key; }),
               next.end());
    events.clear();
    size_t i = 0, j = 0;
    while (i < current.size() || j < next.size()) {
        if (j == next.size() || (i < current.size() && current[i].key < next[j].key)) {
            events.push_back({current[i++], false});
        } else if (i == current.size() || next[j].key < current[i].key) {
            events.push_back({next[j++], true});
        } else {
            ++i;
            ++j;
        }
    }
    current.swap(next);
}

bool PhysicsWorld::Impl::Valid(const OverlapPair& p) const {
    return p.a->collider && p.b->collider && p.a->epoch == p.epochA && p.b->epoch == p.epochB;
}

void PhysicsWorld::Impl::Deliver(ColliderData* self, ColliderData* other, bool enter, const OverlapPair& p) {
    GameObject* objects[2] = {&self->collider->gameObject(), nullptr};
    if (self->body && &self->body->rb->gameObject() != objects[0]) objects[1] = &self->body->rb->gameObject();
    for (GameObject* o : objects) {
        if (!o) continue;
        for (size_t k = 0; k < o->Components().size(); ++k) {
            Component* comp = o->Components()[k].get();
            if (!comp->IsActiveAndEnabled()) continue;
            if (enter)
                comp->OnTriggerEnter(*other->collider);
            else
                comp->OnTriggerExit(*other->collider);
            if (!Valid(p)) return;
        }
    }
}

void PhysicsWorld::Impl::DeliverEvents() {
    for (size_t i = 0; i < events.size(); ++i) {
        const Event ev = events[i];
        if (!Valid(ev.pair)) continue;
        Deliver(ev.pair.a, ev.pair.b, ev.enter, ev.pair);
        if (!Valid(ev.pair)) continue;
        Deliver(ev.pair.b, ev.pair.a, ev.enter, ev.pair);
    }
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
