#pragma once
// Bullet's contact tests of two convex primitives (boxes, spheres, capsules), remembered: when a
// pair is tested again with both sides exactly where they were at its last test (the same
// shapes, the same poses to the bit, the same thresholds), the distance query would find the
// same contacts again, so the ones it found are handed to the manifold once more instead. The
// manifold sees the very calls it would have seen: a unit standing on the ground, awake but not
// moving, costs its contact no distance query. Physics sources only.
#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace sk {

class StillPairAlgorithm : public btCollisionAlgorithm {
public:
    // The Bullet test taken over: its calls are what a remembered test repeats.
    enum class Kind : uint8_t { ConvexConvex, BoxBox };
    // Made in place of Bullet's test for the pairs it serves (see Install).
    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        CreateFunc(btCollisionAlgorithmCreateFunc* inner, Kind kind, int type0, int type1,
                   int poolElementSize);
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* body0,
                                                       const btCollisionObjectWrapper* body1) override;
        btCollisionAlgorithmCreateFunc* inner;  // Bullet's, which made the dispatcher's table
        Kind kind;
        int type0, type1;
        int poolElementSize;  // the dispatcher's pool serves algorithms up to this size
        // Tests made, and of them those answered from the last one (for tests and benchmarks).
        uint64_t* tests = nullptr;
        uint64_t* reused = nullptr;
    };

    // Takes the place of Bullet's convex-convex and box-box tests for every pair of boxes,
    // spheres and capsules that `dispatcher` tests with them; `funcs` keeps what the dispatcher
    // now names and must outlive its use. Uninstall puts Bullet's own back.
    struct Installed {
        std::vector<std::unique_ptr<CreateFunc>> funcs;
        uint64_t tests = 0, reused = 0;
    };
    static void Install(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config, Installed& out);
    static void Uninstall(btCollisionDispatcher& dispatcher, Installed& installed);

    StillPairAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, btCollisionAlgorithm* inner, Kind kind,
                       bool ownManifold, uint64_t* tests, uint64_t* reused);
    ~StillPairAlgorithm() override;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* resultOut) override;
    btScalar calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1,
                                   const btDispatcherInfo& info, btManifoldResult* resultOut) override;
    void getAllContactManifolds(btManifoldArray& manifolds) override;

    static constexpr int kMaxPoints = 4;
    // What a test depends on, as it stood at the last one.
    struct Inputs {
        float pose0[12], pose1[12];  // basis rows and origin, x y z each
        float shape0[7], shape1[7];  // dimensions, scaling, margin
        const btCollisionObject* object0 = nullptr;
        const btCollisionObject* object1 = nullptr;
        const btCollisionShape* shapeOf0 = nullptr;
        const btCollisionShape* shapeOf1 = nullptr;
        float breaking = 0.f, closest = 0.f;
        int up0 = 0, up1 = 0;
    };
    struct Point {  // plain floats: the dispatcher's pool keeps no vector alignment
        float normal[3], point[3];
        float depth;
    };

private:
    btCollisionAlgorithm* m_Inner;  // Bullet's test, made from the dispatcher's pool
    Kind m_Kind;
    bool m_OwnManifold;  // Bullet's test makes its manifold (it was given none to share)
    uint64_t* m_Tests;
    uint64_t* m_Reused;
    bool m_Known = false;  // the last test's inputs and contacts are kept
    Inputs m_Last;
    btPersistentManifold* m_Manifold = nullptr;
    int m_Count = 0;
    Point m_Points[kMaxPoints];
};

}  // namespace sk
