#include "platform/physics/RestingDynamicsWorld.h"

#include <algorithm>

#include "platform/physics/PhysicsInternal.h"

namespace sk {

namespace {

BodyData* BodyOfObject(const btCollisionObject* o) {
    return o->getUserIndex() == kUserBody ? static_cast<BodyData*>(o->getUserPointer()) : nullptr;
}

bool Settling(const btBroadphaseProxy* p) {
    const BodyData* b = BodyOfObject(static_cast<const btCollisionObject*>(p->m_clientObject));
    return b && b->settling;
}

// The resting bodies in a box whose filter meets the searcher's, each listed once.
struct FindResting : btDbvt::ICollide {
    std::vector<BodyData*>* out = nullptr;
    int group = 0, mask = 0;
    void Process(const btDbvtNode* leaf) override {
        auto* b = static_cast<BodyData*>(leaf->data);
        if (b->found || !(group & b->restMask) || !(b->restGroup & mask)) return;
        b->found = true;
        out->push_back(b);
    }
};

}  // namespace

RestingDynamicsWorld::RestingDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                                           btConstraintSolver* solver, btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
    if (auto* collision = dynamic_cast<btCollisionDispatcher*>(dispatcher))
        StillPairAlgorithm::Install(*collision, *config, m_StillPairs);
}

RestingDynamicsWorld::~RestingDynamicsWorld() {
    // The bodies belong to their owners; only the tree's nodes are ours.
    m_Resting.clear();
    // The pairs' algorithms go with the world's objects (Bullet's destructor, after this one);
    // the dispatcher names Bullet's own tests again, for whatever it serves next.
    if (auto* collision = dynamic_cast<btCollisionDispatcher*>(getDispatcher()))
        StillPairAlgorithm::Uninstall(*collision, m_StillPairs);
}

namespace {
// Bullet's damping scales a velocity by (1 - damping)^dt: by exactly 1 when there is no damping,
// and a zero velocity stays what it is. The world's bodies have no additional damping.
bool DampingKeeps(btScalar damping, const btVector3& v) {
    return damping == 0.f || (v.x() == 0.f && v.y() == 0.f && v.z() == 0.f);
}
}  // namespace

void RestingDynamicsWorld::predictUnconstraintMotion(btScalar timeStep) {
    // A sleeping body has no velocity to damp, and its predicted pose is read only once it moves.
    // Damping that changes nothing is not worked out (two powers a body).
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject() || !body->isActive()) continue;
        if (!DampingKeeps(body->getLinearDamping(), body->getLinearVelocity()) ||
            !DampingKeeps(body->getAngularDamping(), body->getAngularVelocity()))
            body->applyDamping(timeStep);
        body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
    }
}

void RestingDynamicsWorld::createPredictiveContacts(btScalar timeStep) {
    releasePredictiveContacts();
    const bool continuous = getDispatchInfo().m_useContinuous;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (continuous && body->getCcdSquareMotionThreshold() != 0.f)
            createPredictiveContactsInternal(&m_nonStaticRigidBodies[i], 1, timeStep);
        else
            body->setHitFraction(1.f);
    }
}

void RestingDynamicsWorld::synchronizeMotionStates() {
    // One pass over the bodies, with no call per body: the awake dynamic ones are listed for the
    // write-back, the sleeping ones are this step's candidates for rest (see RestSettled).
    m_Settled.clear();
    const int n = m_nonStaticRigidBodies.size();
    for (int i = 0; i < n; ++i) {
        // The records of the bodies a few places ahead are asked for (see FetchRecord).
        if (i + static_cast<int>(kFetchAhead) < n)
            if (const BodyData* ahead =
                    BodyOfObject(m_nonStaticRigidBodies[i + static_cast<int>(kFetchAhead)]))
                FetchRecord(ahead, 1);
        btRigidBody* body = m_nonStaticRigidBodies[i];
        const int state = body->getActivationState();
        if (state == ISLAND_SLEEPING) {
            if (BodyData* b = BodyOfObject(body)) m_Settled.push_back(b);
            continue;
        }
        if (state == FIXED_BASE_MULTI_BODY || body->isStaticOrKinematicObject()) continue;
        btMotionState* motion = body->getMotionState();
        if (!motion) continue;
        if (BodyData* b = BodyOfObject(body))
            b->world->ListStepped(b);
        else
            motion->setWorldTransform(body->getWorldTransform());
    }
}

void RestingDynamicsWorld::performDiscreteCollisionDetection() {
    updateAabbs();
    if (m_RestingCount > 0) {
        m_Found.clear();
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            const btCollisionObject* o = m_collisionObjects[i];
            if (o->getActivationState() == ISLAND_SLEEPING) continue;
            const btBroadphaseProxy* p = o->getBroadphaseHandle();
            if (!p || !p->m_collisionFilterMask) continue;
            Collect(p->m_aabbMin, p->m_aabbMax, p->m_collisionFilterGroup, p->m_collisionFilterMask);
        }
        // Still asleep: Bullet wakes them, or not, as if they had never left.
        WakeCollected(false);
    }
    computeOverlappingPairs();
    if (btDispatcher* dispatcher = getDispatcher())
        dispatcher->dispatchAllCollisionPairs(m_broadphasePairCache->getOverlappingPairCache(),
                                              getDispatchInfo(), dispatcher);
}

void RestingDynamicsWorld::Collect(const btVector3& lo, const btVector3& hi, int group, int mask) {
    if (!m_Resting.m_root) return;
    FindResting find;
    find.out = &m_Found;
    find.group = group;
    find.mask = mask;
    m_Resting.collideTV(m_Resting.m_root, btDbvtVolume::FromMM(lo, hi), find);
}

void RestingDynamicsWorld::WakeCollected(bool activate) {
    if (m_Found.empty()) return;
    // In the order the bodies entered the world, whatever the tree's shape.
    std::sort(m_Found.begin(), m_Found.end(),
              [](const BodyData* a, const BodyData* b) { return a->order < b->order; });
    for (BodyData* b : m_Found) {
        b->found = false;
        Return(b);
        if (activate) b->body->activate(true);
    }
    m_Found.clear();
}

void RestingDynamicsWorld::Return(BodyData* b) {
    m_Resting.remove(b->restLeaf);
    b->restLeaf = nullptr;
    --m_RestingCount;
    addRigidBody(b->body.get(), b->restGroup, b->restMask);
}

bool RestingDynamicsWorld::Wake(BodyData* b, bool activate) {
    if (!b->restLeaf) return false;
    Return(b);
    if (activate) b->body->activate(true);
    return true;
}

void RestingDynamicsWorld::Forget(BodyData* b) {
    if (!b->restLeaf) return;
    m_Resting.remove(b->restLeaf);
    b->restLeaf = nullptr;
    --m_RestingCount;
}

void RestingDynamicsWorld::WakeIn(const btVector3& lo, const btVector3& hi, int group, int mask) {
    if (m_RestingCount == 0) return;
    m_Found.clear();
    Collect(lo, hi, group, mask);
    WakeCollected(true);
}

void RestingDynamicsWorld::WakeAll() {
    if (m_RestingCount == 0) return;
    m_Found.clear();
    Collect(btVector3(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT),
            btVector3(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), -1, -1);
    WakeCollected(true);
}

void RestingDynamicsWorld::RestSettled() {
    // The bodies asleep after the step, as its last pass over the bodies found them.
    int candidates = 0;
    for (BodyData* b : m_Settled) {
        btRigidBody* body = b->body.get();
        if (body->getActivationState() != ISLAND_SLEEPING || !b->MayRest() || !body->getBroadphaseHandle())
            continue;
        b->settling = true;
        m_Settled[static_cast<size_t>(candidates++)] = b;
    }
    m_Settled.resize(static_cast<size_t>(candidates));
    if (m_Settled.empty()) return;
    // Something awake overlapping it (a trigger, a moving body) keeps a body in: it may act on it.
    const btBroadphasePairArray& pairs = getPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        const auto* o0 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
        const auto* o1 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
        const bool awake0 = o0->getActivationState() != ISLAND_SLEEPING;
        const bool awake1 = o1->getActivationState() != ISLAND_SLEEPING;
        if (awake0 == awake1) continue;
        if (BodyData* b = BodyOfObject(awake0 ? o1 : o0)) b->settling = false;
    }
    m_Settled.erase(
        std::remove_if(m_Settled.begin(), m_Settled.end(), [](BodyData* b) { return !b->settling; }),
        m_Settled.end());
    if (m_Settled.empty()) return;
    // Their pairs go in one pass over the pair cache, not in passes of their own.
    struct DropSettling : btOverlapCallback {
        bool processOverlap(btBroadphasePair& pair) override {
            return Settling(pair.m_pProxy0) || Settling(pair.m_pProxy1);
        }
    } drop;
    getPairCache()->processAllOverlappingPairs(&drop, getDispatcher());
    for (BodyData* b : m_Settled) {
        btRigidBody* body = b->body.get();
        btBroadphaseProxy* proxy = body->getBroadphaseHandle();
        b->restGroup = proxy->m_collisionFilterGroup;
        b->restMask = proxy->m_collisionFilterMask;
        b->restLeaf = m_Resting.insert(btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax), b);
        getBroadphase()->destroyProxy(proxy, getDispatcher());
        body->setBroadphaseHandle(nullptr);
        ++m_RestingCount;
    }
    // The world's lists keep the order of those that stay.
    int kept = 0;
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        const BodyData* b = BodyOfObject(o);
        if (b && b->settling) {
            o->setWorldArrayIndex(-1);
            continue;
        }
        o->setWorldArrayIndex(kept);
        m_collisionObjects[kept++] = o;
    }
    m_collisionObjects.resize(kept);
    kept = 0;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        const BodyData* b = BodyOfObject(body);
        if (b && b->settling) continue;
        m_nonStaticRigidBodies[kept++] = body;
    }
    m_nonStaticRigidBodies.resize(kept);
    for (BodyData* b : m_Settled) b->settling = false;
    m_Settled.clear();
}

}  // namespace sk
