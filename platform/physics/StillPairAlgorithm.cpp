#include "platform/physics/StillPairAlgorithm.h"

#include <BulletCollision/CollisionDispatch/btBoxBoxCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <LinearMath/btPoolAllocator.h>

#include <cstring>

namespace sk {

namespace {

// The dispatcher's table of contact tests, which it only lets be written.
struct DispatchTable : btCollisionDispatcher {
    using btCollisionDispatcher::m_doubleDispatchContactPoints;
};

constexpr int kServed[] = {BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE};

void Rows(const btTransform& t, float* out) {
    const btMatrix3x3& m = t.getBasis();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[3 * r + c] = m[r][c];
    for (int c = 0; c < 3; ++c) out[9 + c] = t.getOrigin()[c];
}

// The side of a pair as the test reads it; false for a shape this algorithm does not know, or a
// box with polyhedral features (Bullet clips hulls for those).
bool Capture(const btCollisionObjectWrapper* w, float* pose, float* shape, const btCollisionShape*& of,
             int& up) {
    const btCollisionShape* s = w->getCollisionShape();
    const int type = s->getShapeType();
    if (type != BOX_SHAPE_PROXYTYPE && type != SPHERE_SHAPE_PROXYTYPE && type != CAPSULE_SHAPE_PROXYTYPE)
        return false;
    if (type == BOX_SHAPE_PROXYTYPE && static_cast<const btBoxShape*>(s)->getConvexPolyhedron()) return false;
    const auto* convex = static_cast<const btConvexInternalShape*>(s);
    Rows(w->getWorldTransform(), pose);
    const btVector3& dims = convex->getImplicitShapeDimensions();
    const btVector3& scaling = convex->getLocalScaling();
    for (int c = 0; c < 3; ++c) {
        shape[c] = dims[c];
        shape[3 + c] = scaling[c];
    }
    shape[6] = convex->getMarginNV();
    up = type == CAPSULE_SHAPE_PROXYTYPE ? static_cast<const btCapsuleShape*>(s)->getUpAxis() : 0;
    of = s;
    return true;
}

bool Same(const StillPairAlgorithm::Inputs& a, const StillPairAlgorithm::Inputs& b) {
    // Bit for bit: a pose that moved by the last bit of a float is a new pose.
    return a.object0 == b.object0 && a.object1 == b.object1 && a.shapeOf0 == b.shapeOf0 &&
           a.shapeOf1 == b.shapeOf1 && a.up0 == b.up0 && a.up1 == b.up1 &&
           std::memcmp(a.pose0, b.pose0, sizeof a.pose0) == 0 &&
           std::memcmp(a.pose1, b.pose1, sizeof a.pose1) == 0 &&
           std::memcmp(a.shape0, b.shape0, sizeof a.shape0) == 0 &&
           std::memcmp(a.shape1, b.shape1, sizeof a.shape1) == 0 &&
           std::memcmp(&a.breaking, &b.breaking, sizeof a.breaking) == 0 &&
           std::memcmp(&a.closest, &b.closest, sizeof a.closest) == 0;
}

// Stands in for the dispatcher's result during Bullet's test: every call reaches the real
// result as it would have, and the contacts found are noted on the way.
struct Recorder : btManifoldResult {
    btManifoldResult* real;
    StillPairAlgorithm::Point* points;
    int count = 0;
    bool other = false;  // a call besides the contacts: not to be repeated from memory

    Recorder(btManifoldResult* r, StillPairAlgorithm::Point* out)
        : btManifoldResult(*r), real(r), points(out) {}
    void setShapeIdentifiersA(int part, int index) override {
        other = true;
        btManifoldResult::setShapeIdentifiersA(part, index);
        real->setShapeIdentifiersA(part, index);
    }
    void setShapeIdentifiersB(int part, int index) override {
        other = true;
        btManifoldResult::setShapeIdentifiersB(part, index);
        real->setShapeIdentifiersB(part, index);
    }
    void addContactPoint(const btVector3& normal, const btVector3& point, btScalar depth) override {
        if (count < StillPairAlgorithm::kMaxPoints) {
            StillPairAlgorithm::Point& p = points[count];
            for (int c = 0; c < 3; ++c) {
                p.normal[c] = normal[c];
                p.point[c] = point[c];
            }
            p.depth = depth;
        }
        ++count;
        real->setPersistentManifold(m_manifoldPtr);
        real->addContactPoint(normal, point, depth);
    }
};

}  // namespace

StillPairAlgorithm::CreateFunc::CreateFunc(btCollisionAlgorithmCreateFunc* inner, Kind kind, int type0,
                                           int type1, int poolElementSize)
    : inner(inner), kind(kind), type0(type0), type1(type1), poolElementSize(poolElementSize) {
    m_swapped = inner->m_swapped;
}

btCollisionAlgorithm* StillPairAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
    // Bullet's box-box test is never given a manifold to share; the convex-convex one is, for
    // the parts of a compound.
    const bool own = kind == Kind::BoxBox || ci.m_manifold == nullptr;
    btCollisionAlgorithm* made = inner->CreateCollisionAlgorithm(ci, body0, body1);
    if (!made) return nullptr;
    // From the dispatcher's pool where its places are big enough (it frees either kind).
    void* mem = static_cast<int>(sizeof(StillPairAlgorithm)) <= poolElementSize
                    ? ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(StillPairAlgorithm))
                    : btAlignedAlloc(sizeof(StillPairAlgorithm), 16);
    return new (mem) StillPairAlgorithm(ci, made, kind, own, tests, reused);
}

void StillPairAlgorithm::Install(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config,
                                 Installed& out) {
    auto& table = dispatcher.*(&DispatchTable::m_doubleDispatchContactPoints);
    const int poolElementSize = config.getCollisionAlgorithmPool()->getElementSize();
    for (int t0 : kServed)
        for (int t1 : kServed) {
            btCollisionAlgorithmCreateFunc* bullet = table[t0][t1];
            // Only Bullet's own tests whose calls this one repeats (spheres against spheres have
            // one of their own, cheap as it is).
            Kind kind;
            if (dynamic_cast<btConvexConvexAlgorithm::CreateFunc*>(bullet))
                kind = Kind::ConvexConvex;
            else if (dynamic_cast<btBoxBoxCollisionAlgorithm::CreateFunc*>(bullet))
                kind = Kind::BoxBox;
            else
                continue;
            out.funcs.push_back(std::make_unique<CreateFunc>(bullet, kind, t0, t1, poolElementSize));
            out.funcs.back()->tests = &out.tests;
            out.funcs.back()->reused = &out.reused;
            dispatcher.registerCollisionCreateFunc(t0, t1, out.funcs.back().get());
        }
}

void StillPairAlgorithm::Uninstall(btCollisionDispatcher& dispatcher, Installed& installed) {
    for (const auto& f : installed.funcs)
        dispatcher.registerCollisionCreateFunc(f->type0, f->type1, f->inner);
    installed.funcs.clear();
}

StillPairAlgorithm::StillPairAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                       btCollisionAlgorithm* inner, Kind kind, bool ownManifold,
                                       uint64_t* tests, uint64_t* reused)
    : btCollisionAlgorithm(ci),
      m_Inner(inner),
      m_Kind(kind),
      m_OwnManifold(ownManifold),
      m_Tests(tests),
      m_Reused(reused) {}

StillPairAlgorithm::~StillPairAlgorithm() {
    m_Inner->~btCollisionAlgorithm();
    m_dispatcher->freeCollisionAlgorithm(m_Inner);
}

void StillPairAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                          const btCollisionObjectWrapper* body1, const btDispatcherInfo& info,
                                          btManifoldResult* resultOut) {
    ++*m_Tests;
    Inputs now;
    // A debug drawer sees the distance query: it is made every time then.
    bool known = !info.m_debugDraw && Capture(body0, now.pose0, now.shape0, now.shapeOf0, now.up0) &&
                 Capture(body1, now.pose1, now.shape1, now.shapeOf1, now.up1);
    now.object0 = body0->getCollisionObject();
    now.object1 = body1->getCollisionObject();
    now.closest = resultOut->m_closestPointDistanceThreshold;
    if (known && m_Known) {
        now.breaking = m_Manifold->getContactBreakingThreshold();
        if (Same(now, m_Last)) {
            ++*m_Reused;
            // Bullet's test, call for call: the manifold, the contacts found, and the refresh
            // that follows the convex-convex test's capsule and sphere cases always, the rest
            // when the manifold is the test's own.
            resultOut->setPersistentManifold(m_Manifold);
            for (int i = 0; i < m_Count; ++i) {
                const Point& p = m_Points[i];
                resultOut->addContactPoint(btVector3(p.normal[0], p.normal[1], p.normal[2]),
                                           btVector3(p.point[0], p.point[1], p.point[2]), p.depth);
            }
            const int t0 = now.shapeOf0->getShapeType(), t1 = now.shapeOf1->getShapeType();
            const bool capsuleCase = m_Kind == Kind::ConvexConvex &&
                                     (t0 == CAPSULE_SHAPE_PROXYTYPE || t1 == CAPSULE_SHAPE_PROXYTYPE) &&
                                     t0 != BOX_SHAPE_PROXYTYPE && t1 != BOX_SHAPE_PROXYTYPE;
            if (capsuleCase || m_OwnManifold) resultOut->refreshContactPoints();
            return;
        }
    }
    Recorder recorder(resultOut, m_Points);
    // Set by Bullet's test before any use; left unset when it has no manifold to fill (the
    // box-box test of a pair that needs no contacts), which is then no test to remember.
    recorder.setPersistentManifold(nullptr);
    m_Inner->processCollision(body0, body1, info, &recorder);
    m_Manifold = recorder.getPersistentManifold();
    if (m_Manifold) resultOut->setPersistentManifold(m_Manifold);
    m_Known = known && m_Manifold && !recorder.other && recorder.count <= kMaxPoints;
    if (!m_Known) return;
    now.breaking = m_Manifold->getContactBreakingThreshold();
    m_Last = now;
    m_Count = recorder.count;
}

btScalar StillPairAlgorithm::calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1,
                                                   const btDispatcherInfo& info,
                                                   btManifoldResult* resultOut) {
    return m_Inner->calculateTimeOfImpact(body0, body1, info, resultOut);
}

void StillPairAlgorithm::getAllContactManifolds(btManifoldArray& manifolds) {
    m_Inner->getAllContactManifolds(manifolds);
}

}  // namespace sk
