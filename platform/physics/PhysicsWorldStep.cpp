// A step's moves: what changed since the last step (only the bodies that may have something to
// do are visited), moves made by code, the write-back of what Bullet moved and the drawn poses.
#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsInternal.h"

namespace sk {

void BodyMotionState::setWorldTransform(const btTransform&) {
    // Only dynamic bodies are called, only those awake after the step.
    if (owner) owner->world->ListStepped(owner);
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

namespace {
// In the order the bodies entered the world. The lists come mostly in that order already (they
// are made by passes in it): those are not sorted again.
void SortByOrder(std::vector<BodyData*>& list) {
    auto before = [](const BodyData* a, const BodyData* b) { return a->order < b->order; };
    if (!std::is_sorted(list.begin(), list.end(), before)) std::sort(list.begin(), list.end(), before);
}
}  // namespace

void PhysicsWorld::Impl::DetectChanges() {
    // The moves and drawn poses of this step are listed here, and by bodies (re)entering the
    // world. Only bodies that may have something to do are visited: those not at rest after the
    // last step, those whose transform was written since, and those under a parent that moved.
    // A body at rest that nothing touched is not looked at.
    visits.clear();
    bool inOrder = true;
    uint64_t last = 0;
    auto visit = [&](BodyData* b) {
        if (b->visiting || !b->inWorld) return;
        b->visiting = true;
        if (!visits.empty() && b->order < last) inOrder = false;
        last = b->order;
        visits.push_back(b);
    };
    for (size_t i = 0; i < unsettled.size(); ++i) {
        FetchRecordAhead(unsettled, i, 1);
        BodyData* b = unsettled[i];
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
    if (!inOrder) SortByOrder(visits);
    for (size_t i = 0; i < visits.size(); ++i) {
        // The visit reads the body's component too: asked for once its record is in.
        FetchRecordAhead(visits, i);
        if (i + kFetchAhead / 2 < visits.size()) __builtin_prefetch(visits[i + kFetchAhead / 2]->rb);
        BodyData* b = visits[i];
        b->visiting = false;
        Visit(b);
        // Riders are placed and parts on child objects looked at in every step.
        if (b->hasParts) Unsettle(b);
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
            (b->hasParts && !b->followers.empty()))
            ListForPrepare(b);
    }
    // Parts on child objects: their local placement or scale may have changed.
    if (!b->hasParts || b->offObject.empty()) return;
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
    for (size_t i = 0; i < toPrepare.size(); ++i) {
        FetchRecordAhead(toPrepare, i);
        BodyData* b = toPrepare[i];
        if (!b->inWorld) continue;  // taken out since it was listed
        if (b->hasMovePos || b->hasMoveRot || b->angularAccel != Vec3(0.f)) Wake(b);
        btRigidBody& body = *b->body;
        if (b->entering) {
            b->entering = false;
            // Placed at rest where it stands: asleep from its first step, which then finds it
            // touching nothing awake and lets it rest (see RestingDynamicsWorld::RestSettled).
            const bool still = !b->hasMovePos && !b->hasMoveRot && b->angularAccel == Vec3(0.f) &&
                               body.getLinearVelocity().isZero() && body.getAngularVelocity().isZero();
            if (still && b->rb->StartsAtRest() && !b->rb->IsKinematic())
                body.forceActivationState(ISLAND_SLEEPING);
        }
        // The drawn pose before the step (unchanged for a settled body).
        b->begun = !b->poseSettled;
        if (b->begun && b->interpolate) b->rb->BeginStepPose();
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
            if (kinematic) ListStepped(b);
        }
        if (b->angularAccel != Vec3(0.f)) {
            if (!b->rb->IsKinematic()) {
                body.setAngularVelocity(body.getAngularVelocity() +
                                        ToBt(b->angularAccel * dt) * body.getAngularFactor());
                body.activate(true);
            }
            b->angularAccel = Vec3(0.f);
        }
        if (b->hasParts && !b->followers.empty()) {
            // Riding triggers sit where the body is during this step's collision pass.
            const btTransform& bodyT = b->rb->IsKinematic() ? b->motion.xf : body.getWorldTransform();
            for (ColliderData* f : b->followers) f->object->setWorldTransform(bodyT * f->offset);
        }
    }
}

void PhysicsWorld::Impl::WriteBack() {
    // In the order of bodiesInWorld, as a pass over all of them would: a body under another
    // body takes its place from its parent's new pose.
    if (!steppedInOrder) SortByOrder(stepped);
    interpolating.clear();
    for (size_t i = 0; i < stepped.size(); ++i) {
        // The record first, then (once it is in) the Bullet pose and the transform it names.
        FetchRecordAhead(stepped, i);
        if (i + kFetchAhead / 2 < stepped.size()) {
            const BodyData* ahead = stepped[i + kFetchAhead / 2];
            const char* pose = reinterpret_cast<const char*>(&ahead->body->getWorldTransform());
            __builtin_prefetch(pose);
            __builtin_prefetch(pose + 63);
            __builtin_prefetch(ahead->transform);
            __builtin_prefetch(reinterpret_cast<const char*>(ahead->transform) + 64);
        }
        BodyData* b = stepped[i];
        b->stepped = false;
        if (!b->inWorld) continue;
        b->poseSettled = false;
        // Its drawn pose after the step is taken once every body is written.
        if (b->interpolate)
            interpolating.push_back(b);
        else
            b->begun = false;
        Unsettle(b);
        btRigidBody& body = *b->body;
        Transform& t = *b->transform;
        // Its own writes are no change to look at: the watch is off while they are made.
        t.SetWatch(nullptr);
        const btTransform& T = body.getWorldTransform();
        Vec3 p = FromBt(T.getOrigin());
        Quat q = FromBt(T.getRotation());
        if (!t.Parent()) {
            t.SetLocalPose(p, q);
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
            t.SetLocalPose(local, inv * q);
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
    for (BodyData* b : interpolating) {
        b->rb->EndStepPose();
        b->begun = false;
    }
    interpolating.clear();
    ClearStepped();
    // Not moved by the step: the drawn pose after it is the one before. (Carried by a parent
    // that the step moved, a body is drawn where it is: see RenderPosition.)
    for (size_t i = 0; i < toPrepare.size(); ++i) {
        FetchRecordAhead(toPrepare, i, 1);
        BodyData* b = toPrepare[i];
        b->toPrepare = false;
        if (!b->inWorld || !b->begun) continue;
        if (b->interpolate) b->rb->EndStepPose();
        b->begun = false;
        b->poseSettled = true;
    }
    toPrepare.clear();
}

}  // namespace sk
