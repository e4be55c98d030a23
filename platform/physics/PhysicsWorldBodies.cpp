// The physics world's records of bodies and colliders, and Bullet brought in line with them:
// registration, layers and filters, shapes and compounds, bodies into and out of the world.
#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsInternal.h"

namespace sk {

namespace {

// Wakes the bodies around a changed object that its layers let it touch: a sleeping unit is
// none of the business of, say, the camera's drop floor that follows the rig across the field.
struct WakeCallback : btBroadphaseAabbCallback {
    const btBroadphaseProxy* changed = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!o || o->isStaticOrKinematicObject()) return true;
        // Both sides have to accept each other: a proxy whose mask takes the changed object still
        // sleeps on if the changed object's mask refuses it.
        if (changed && (!(changed->m_collisionFilterGroup & proxy->m_collisionFilterMask) ||
                        !(proxy->m_collisionFilterGroup & changed->m_collisionFilterMask)))
            return true;
        o->activate(true);
        return true;
    }
};

}  // namespace

// --- registration ----------------------------------------------------------------------------

BodyData* PhysicsWorld::Impl::AddBody(RigidBody& rb) {
    // Only the record is made here. Being marked, the body gets its shape, mass and place in the
    // world from the next Reconcile.
    BodyData* b = bodyPool.Make();
    b->world = this;
    b->motion.owner = b;
    b->rb = &rb;
    b->transform = &rb.transform();
    b->interpolate = rb.Interpolate();
    b->watch.owner = b;
    b->watch.list = &changed;
    b->watch.raised = true;
    changed.push_back(&b->watch);
    b->transform->SetWatch(&b->watch);
    // Mass 1, the empty shape and this inertia are placeholders that hold until Rebuild runs
    // ApplyMassAndFlags.
    btRigidBody::btRigidBodyConstructionInfo info(1.f, nullptr, &emptyShape, btVector3(0.1f, 0.1f, 0.1f));
    b->body.reset(new (b->bodySpace) btRigidBody(info));
    b->body->setUserIndex(kUserBody);
    b->body->setUserPointer(b);
    b->body->setSleepingThresholds(0.8f, 1.f);
    bodies.push_back(b);
    MarkBody(b);
    return b;
}

// The flags tell which lists hold the body, so only those are searched. The record is freed last,
// once nothing here can still reach it through a list.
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
    // A copy, because Detach erases from solids and followers while the loop runs.
    parts.insert(parts.end(), b->followers.begin(), b->followers.end());
    for (ColliderData* c : parts) {
        Detach(c);
        MarkCollider(c);
    }
    b->body->setCollisionShape(&emptyShape);
    // Erased after the loop above, since Detach marks the body for rebuild and would put it back
    // on rebuildBodies.
    EraseValue(bodies, b);
    EraseValue(dirtyBodies, b);
    EraseValue(rebuildBodies, b);
    if (b->rb) {
        // Any collider below this object may have to find another body, so the whole subtree is
        // resolved again.
        MarkSubtree(b->rb->gameObject());
        PhysicsWorld_Access::Data(*b->rb) = nullptr;
    }
    bodyPool.Free(b);
}

// Registers the collider and no more: its shape and its place in a body or in the world come from
// ResolveCollider at the next Reconcile.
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
    // Waiting events hold raw pointers to both colliders, so those naming this one have to go
    // before it is deleted.
    events.erase(std::remove_if(events.begin(), events.end(),
                                [c](const Event& e) { return e.pair.a == c || e.pair.b == c; }),
                 events.end());
    // Detach took any compound naming this shape out of the world, so it can go now.
    delete c->shape;
    if (c->collider) PhysicsWorld_Access::Data(*c->collider) = nullptr;
    delete c;
}

// The dirty flag mirrors membership of the list, so marking twice adds one entry. MarkRebuild and
// MarkCollider keep the same rule with their own flag and list.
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

// Bodies under the same parent share one group, which keeps the parent's change stamp as it was
// when the group was made. b->parent must be up to date first; Rebuild sets it before PutIn calls
// this. A body without a parent joins none.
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
    // The last body out frees the group. The map entry is found by the group's own parent, the key
    // it was filed under, whatever b->parent says by now.
    if (!g->bodies.empty()) return;
    groupOf.erase(g->parent);
    EraseValue(groups, g);
    delete g;
}

// A resting body keeps inWorld set though it is out of Bullet's world; restLeaf is what tells the
// two states apart. For a body that is not resting this does nothing.
void PhysicsWorld::Impl::Wake(BodyData* b) {
    if (b->restLeaf) world->Wake(b, false);
}

// Changes the filter in place, without taking the object out of the world. An object with no
// broadphase proxy is left alone; it gets its filter when it is added.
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
            // The walk only collects; pairs are changed after it ends. The cast is needed because
            // the pair cache takes proxies that are not const.
            if (p != self) found.push_back(const_cast<btBroadphaseProxy*>(p));
            return true;
        }
    } near;
    near.self = proxy;
    broadphase->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, near);
    btOverlappingPairCache* cache = broadphase->getOverlappingPairCache();
    // Four cases: a pair that exists and is still wanted stays with its contacts, one no longer
    // wanted is removed, a missing one that is wanted is added, and the rest need nothing.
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
    // With a rebuild due anyway, or the body out of the world, the short way below is skipped:
    // Rebuild reads the layer itself.
    if (!b->inWorld || b->dirty || b->rebuild || !b->rb) {
        MarkRebuild(b);
        return;
    }
    const int layer = b->rb->gameObject().Layer();
    const int group = GroupFor(layer), mask = b->shapeless ? 0 : LayerMaskFor(layer);
    // The old groups are taken from wakeGroup, not from the layer, which has already changed. A
    // body moving from group bit 3 to bit 8 lowers count 3 here and raises count 8 below.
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
    // Woken before SetFilter, which needs the body back in Bullet's world with a proxy to work on.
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
    // True for static solids only. Triggers push nothing, so changing their layer wakes no one.
    const bool solid = c->object->hasContactResponse() && !c->body;
    // WakeAround reads the filter from the proxy, so it runs on both sides of the change: first
    // for bodies that could touch the object until now, perhaps resting on it, then for those that
    // can from now on.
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

// FindBody climbs from a collider through its ancestors, so a change to a body can concern any
// collider below it. Colliders without a record are passed over.
void PhysicsWorld::Impl::MarkSubtree(GameObject& root) {
    for (Collider* col : root.GetComponentsInChildren<Collider>(true))
        if (ColliderData* c = DataOf(*col)) MarkCollider(c);
}

void PhysicsWorld::Impl::MarkAllFilters() {
    // Masks are read from the layer matrix when an object enters the world, so a changed matrix
    // means entering again. Parts of a compound have no object of their own and are covered by
    // their body's rebuild.
    for (ColliderData* c : colliders)
        if (c->object) MarkCollider(c);
    for (BodyData* b : bodies)
        if (b->inWorld) MarkRebuild(b);
}

void PhysicsWorld::Impl::ForgetOverlaps(ColliderData* c) {
    // The pairs are dropped without queueing an exit event for them.
    ++c->epoch;
    current.erase(std::remove_if(current.begin(), current.end(),
                                 [c](const OverlapPair& p) { return p.a == c || p.b == c; }),
                  current.end());
}

// --- reconciliation --------------------------------------------------------------------------

void PhysicsWorld::Impl::Reconcile() {
    if (dirtyBodies.empty() && dirtyColliders.empty() && rebuildBodies.empty()) return;
    // The three lists are worked in this order because each feeds the next: FindBody needs every
    // body's wanted flag settled, and Rebuild needs the final list of solids. A body that gains
    // three box colliders is marked by each of them but rebuilt once.
    for (size_t i = 0; i < dirtyBodies.size(); ++i) {
        BodyData* b = dirtyBodies[i];
        b->dirty = false;
        bool want = b->rb && b->rb->IsActiveAndEnabled();
        if (want != b->wanted) {
            b->wanted = want;
            // A body entering for the first time is left out, so a velocity given to it before
            // then is not wiped here.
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

// The nearest body wins, starting with the collider's own object. A body that is not wanted, such
// as a disabled one, is passed over, so its colliders go to one further up; null makes the
// collider static.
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
    // The centre is scaled, then turned, then moved. With scale 2, a quarter turn about z,
    // position (10, 0, 0) and centre (1, 0, 0), it becomes (2, 0, 0), then (0, 2, 0), then (10, 2,
    // 0). The transform carries no scale; BuildShape puts that into the shape.
    Vec3 centre = op.p + op.q * (op.s * c->collider->Center());
    return ToBt(centre, op.q);
}

// Frees the old shape, so nothing may still use it: ResolveCollider calls Detach first. The scale
// is kept so that a later resolve at the same scale can reuse the shape.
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
    // If the mask has bits 0 and 2 and the only dynamic bodies are in group 1, no body could
    // answer and both searches are skipped.
    if (!any) return;
    WakeCallback cb;
    cb.changed = proxy;
    broadphase->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, cb);
    // Resting bodies are out of the broadphase, so the test above cannot find them; the world
    // looks for them in the same box with the same filter.
    world->WakeIn(proxy->m_aabbMin, proxy->m_aabbMax, proxy->m_collisionFilterGroup,
                  proxy->m_collisionFilterMask);
}

// The body's collision flags have to be set already, as they decide below whether it counts as
// dynamic.
void PhysicsWorld::Impl::PutIn(BodyData* b, int group, int mask) {
    world->addRigidBody(b->body.get(), group, mask);
    b->inWorld = true;
    b->entering = !b->everInWorld;
    b->everInWorld = true;
    // A body that leaves and comes back takes a new number, after all bodies that entered before
    // it.
    b->order = nextOrder++;
    bodiesInWorld.push_back(b);
    ListForPrepare(b);
    Unsettle(b);
    JoinGroup(b);
    // wakeGroup records exactly which groups were counted, so TakeOut subtracts the same ones even
    // if the layer or the kinematic flag has changed since. Kinematic bodies and those with mask 0
    // are not counted, as WakeAround has no use for them.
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
    // Has to come before the removal, which destroys the proxy whose box and filter are searched.
    // Rebuild passes false for a body it is about to put straight back.
    if (wakeAround) WakeAround(b->body.get());
    world->removeRigidBody(b->body.get());
    LeaveGroup(b);
    b->inWorld = false;
    EraseValue(bodiesInWorld, b);
    for (int g = 0; g < 32; ++g)
        if (b->wakeGroup & (1 << g)) --dynamicByGroup[static_cast<size_t>(g)];
    b->wakeGroup = 0;
}

// Undoes every tie ResolveCollider can have made, leaving the collider with no body and no Bullet
// object. The shape itself survives, for reuse or for the caller to delete.
void PhysicsWorld::Impl::Detach(ColliderData* c) {
    if (c->inCompound) {
        EraseValue(c->body->solids, c);
        EraseValue(c->body->offObject, c);
        c->body->PartsChanged();
        MarkRebuild(c->body);
        // The compound names this shape until the rebuild: take the body out now.
        if (c->body->inWorld) TakeOut(c->body, true);
        // The body lets go of the compound before the compound is freed. Its velocity stays in the
        // Bullet body, so a rebuild later in the same Reconcile carries it on.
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
        // The shape is not owned by the collision object and outlives it.
        delete c->object;
        c->object = nullptr;
    }
    if (c->body) {
        EraseValue(c->body->followers, c);
        EraseValue(c->body->offObject, c);
        c->body->PartsChanged();
    }
    c->body = nullptr;
}

// Ends in one of four ways: inactive, with nothing in the world; a solid under a body, as part of
// that body's shape; a trigger under a body, as a kinematic object that follows it; or, with no
// body, a static object.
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
        // The shape's place as seen from the body, so that body transform times offset gives it
        // back. An unturned body at (5, 0, 0) with a shape centred at (5, 2, 0) gives (0, 2, 0).
        c->offset = ToBt(bp.p, bp.q).inverse() * ShapeWorld(c, wp);
    }
    if (nb && !col.IsTrigger()) {
        InsertById(nb->solids, c);
        if (!onBodyObject) nb->offObject.push_back(c);
        nb->PartsChanged();
        c->body = nb;
        c->inCompound = true;
        // No collision object is made for a part; Rebuild adds its shape to the body.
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
        nb->PartsChanged();
        // Its riders are placed with it every step.
        Wake(nb);
        Unsettle(nb);
        // A kinematic body in the world is followed by the pose in its motion state, which is
        // where Bullet takes a kinematic body's transform from.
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
    // Only possible after the add, which creates the proxy that WakeAround reads.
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
    // The values and dt last used are kept for comparison; dt matters because the same drag gives
    // another damping at another step length.
    b->appliedDrag = rb.Drag;
    b->appliedAngularDrag = rb.AngularDrag;
    b->dampingDt = dt;
}

void PhysicsWorld::Impl::ApplyMassAndFlags(BodyData* b) {
    RigidBody& rb = *b->rb;
    btRigidBody& body = *b->body;
    // Both kind bits are cleared first, so a body that changes between kinematic and dynamic keeps
    // nothing of its former kind.
    int flags = body.getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (rb.IsKinematic()) {
        body.setMassProps(0.f, btVector3(0, 0, 0));
        // Set before setMotionState, which makes Bullet read the transform back from the motion
        // state at once; an old pose there would move the body.
        b->motion.xf = body.getWorldTransform();
        body.setMotionState(&b->motion);
        // Has to follow setMassProps, which marks a body of mass 0 as static; this replaces that
        // mark with the kinematic one.
        body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.forceActivationState(DISABLE_DEACTIVATION);
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
    } else {
        // Bullet takes mass 0 to mean static, so a dynamic body is kept just above it.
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
        // Forced, because a plain state change does not lift the DISABLE_DEACTIVATION left from a
        // time as kinematic.
        body.forceActivationState(ACTIVE_TAG);
        body.setDeactivationTime(0.f);
    }
    body.updateInertiaTensor();
    b->appliedMass = rb.Mass;
    uint32_t k = rb.Constraints();
    // A factor of 0 stops Bullet from changing velocity along that axis: freezing only y gives (1,
    // 0, 1).
    body.setLinearFactor(btVector3((k & RigidBody::FreezePositionX) ? 0.f : 1.f,
                                   (k & RigidBody::FreezePositionY) ? 0.f : 1.f,
                                   (k & RigidBody::FreezePositionZ) ? 0.f : 1.f));
    body.setAngularFactor(btVector3((k & RigidBody::FreezeRotationX) ? 0.f : 1.f,
                                    (k & RigidBody::FreezeRotationY) ? 0.f : 1.f,
                                    (k & RigidBody::FreezeRotationZ) ? 0.f : 1.f));
    // Bullet checks this flag when the body is added and gives it the world's gravity if the flag
    // is clear, so it has to be right before PutIn.
    if (rb.UseGravity())
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    else
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    ApplyDamping(b, lastDt);
}

// Works from the body's current object and solids, whatever was there before. A body no longer
// wanted is left outside the world with the empty shape.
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
    // A single solid on the body's own object with no centre offset already sits at the body's
    // origin, so its shape is used as it is. A centre of (0, 1, 0) would need the compound to hold
    // the offset.
    if (b->solids.size() == 1 && &b->solids[0]->collider->gameObject() == &b->rb->gameObject() &&
        b->solids[0]->collider->Center() == Vec3(0.f)) {
        shape = b->solids[0]->shape;
        b->direct = true;
    } else if (!b->solids.empty()) {
        // Above eight parts the compound keeps a bounds tree over its children: nine parts get
        // one, eight do not.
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
    // The interpolation state is brought to the new pose too, so that the jump is not taken for
    // movement.
    b->body->setInterpolationWorldTransform(bodyT);
    b->body->setInterpolationLinearVelocity(b->body->getLinearVelocity());
    b->body->setInterpolationAngularVelocity(b->body->getAngularVelocity());
    ApplyMassAndFlags(b);
    int layer = b->rb->gameObject().Layer();
    // A body without solids still moves, but with mask 0 it touches nothing.
    PutIn(b, GroupFor(layer), b->shapeless ? 0 : LayerMaskFor(layer));
    // Adding a body with the no-gravity flag leaves its old acceleration in place, so one that
    // used gravity before has to have it cleared.
    if (!b->rb->UseGravity() && !b->rb->IsKinematic()) b->body->setGravity(btVector3(0, 0, 0));
    if (!b->rb->IsKinematic()) b->body->activate(true);
    // Followers may have been placed earlier in this Reconcile against the body's former
    // transform; this puts them at the new one.
    for (ColliderData* f : b->followers) f->object->setWorldTransform(bodyT * f->offset);
}

// Changes the mass without leaving the world, so contacts and sleep state are not disturbed. A
// kinematic body, or one outside the world, only has the value noted; ApplyMassAndFlags reads the
// mass again when it is rebuilt.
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

}  // namespace sk
