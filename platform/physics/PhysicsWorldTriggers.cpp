// Trigger overlaps: the manifolds with a trigger on one side, read after each step into sorted
// pairs whose differences are the enter and exit events, delivered in that order.
#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsInternal.h"

namespace sk {

// Keeps a side list of the manifolds where at least one object has no contact response, so
// CollectOverlaps need not go through every manifold of the world.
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
        // Taken out before the base class releases the manifold, or the list would keep a dangling
        // pointer. The last entry fills the gap: the list has no order to keep.
        auto it = std::find(triggerManifolds.begin(), triggerManifolds.end(), manifold);
        if (it != triggerManifolds.end()) {
            *it = triggerManifolds.back();
            triggerManifolds.pop_back();
        }
    }
    btCollisionDispatcher::releaseManifold(manifold);
}

void PhysicsWorld::Impl::CollectOverlaps() {
    next.clear();
    // Finds the collider behind one side of a contact. A direct body stands for its first solid;
    // for others the contact's child index picks the solid, so solids must be in the order of the
    // shape's children. Null when nothing matches.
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
            // Bullet also keeps points that are close but still apart: only a distance of zero or
            // less counts as touching.
            if (pt.getDistance() > 0.f) continue;
            ColliderData* c0 = resolve(o0, pt.m_index0);
            ColliderData* c1 = resolve(o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) break;
            // Smaller id first, so a pair has one key whichever side Bullet names first: ids 7 and
            // 3 give (3 << 32) | 7.
            if (c0->id > c1->id) std::swap(c0, c1);
            next.push_back({(uint64_t(c0->id) << 32) | c1->id, c0, c1, c0->epoch, c1->epoch});
            break;
        }
    }
    std::sort(next.begin(), next.end(),
              [](const OverlapPair& x, const OverlapPair& y) { return x.key < y.key; });
    // Several manifolds can lead to the same two colliders; sorting has put their equal keys side
    // by side.
    next.erase(std::unique(next.begin(), next.end(),
                           [](const OverlapPair& x, const OverlapPair& y) { return x.key == y.key; }),
               next.end());
    events.clear();
    size_t i = 0, j = 0;
    // Walks both sorted lists together. With current keys 3, 5 and next keys 5, 8: 3 exits, 5
    // stays without an event, 8 enters.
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

// An epoch that differs from the one stored with the pair means the collider's record has changed
// since, so the event no longer applies.
bool PhysicsWorld::Impl::Valid(const OverlapPair& p) const {
    return p.a->collider && p.b->collider && p.a->epoch == p.epochA && p.b->epoch == p.epochB;
}

void PhysicsWorld::Impl::Deliver(ColliderData* self, ColliderData* other, bool enter, const OverlapPair& p) {
    GameObject* objects[2] = {&self->collider->gameObject(), nullptr};
    if (self->body && &self->body->rb->gameObject() != objects[0]) objects[1] = &self->body->rb->gameObject();
    for (GameObject* o : objects) {
        if (!o) continue;
        // Index and size are read anew each turn, as a handler may add or remove components.
        for (size_t k = 0; k < o->Components().size(); ++k) {
            Component* comp = o->Components()[k].get();
            if (!comp->IsActiveAndEnabled()) continue;
            if (enter)
                comp->OnTriggerEnter(*other->collider);
            else
                comp->OnTriggerExit(*other->collider);
            // The handler may have removed either collider, and the next call would dereference
            // it.
            if (!Valid(p)) return;
        }
    }
}

void PhysicsWorld::Impl::DeliverEvents() {
    for (size_t i = 0; i < events.size(); ++i) {
        const Event ev = events[i];
        if (!Valid(ev.pair)) continue;
        Deliver(ev.pair.a, ev.pair.b, ev.enter, ev.pair);
        // The first side's handlers may have ended the pair before the second side hears of it.
        if (!Valid(ev.pair)) continue;
        Deliver(ev.pair.b, ev.pair.a, ev.enter, ev.pair);
    }
    events.clear();
}

}  // namespace sk
