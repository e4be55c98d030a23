#pragma once
// Bullet's dynamics world with bodies at rest taken out of the simulation: a body that has
// fallen asleep with nothing awake near it leaves the world's lists, islands and pair cache
// and waits in a tree of its own, so that a field asleep costs a step nothing per body. It comes
// back (still asleep, for Bullet to wake or not as before) as soon as something awake whose
// filter meets its own reaches its bounds: a moving body, a kinematic one, a trigger volume.
// Physics sources only; the world's owner decides which bodies may rest (see MayRest).
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <vector>

#include "platform/physics/StillPairAlgorithm.h"

namespace sk {

struct BodyData;

class RestingDynamicsWorld : public btDiscreteDynamicsWorld {
public:
    // Pairs of primitives that have not moved since their last test take their contacts from it
    // (see StillPairAlgorithm), when `dispatcher` is Bullet's collision dispatcher.
    RestingDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                         btConstraintSolver* solver, btCollisionConfiguration* config);
    ~RestingDynamicsWorld() override;

    // Bodies that fell asleep in the last step, may rest and touch nothing awake leave the world.
    void RestSettled();
    // A resting body back into the world (woken when `activate`); false if it was not resting.
    bool Wake(BodyData* b, bool activate);
    // A resting body forgotten without coming back (it leaves the world for good).
    void Forget(BodyData* b);
    // Every resting body in the box whose filter meets `group`/`mask` back in the world, awake.
    void WakeIn(const btVector3& lo, const btVector3& hi, int group, int mask);
    void WakeAll();
    int RestingCount() const { return m_RestingCount; }
    // Contact tests of primitive pairs made so far, and of those the ones answered from the last.
    uint64_t ContactTests() const { return m_StillPairs.tests; }
    uint64_t ContactsReused() const { return m_StillPairs.reused; }

protected:
    // Bullet damps and predicts every body each step; only awake ones move.
    void predictUnconstraintMotion(btScalar timeStep) override;
    // Bullet predicts every awake body's pose here and reads it only for bodies with a motion
    // threshold for continuous collision; the others only have their hit fraction reset.
    void createPredictiveContacts(btScalar timeStep) override;
    // Between the bounds update and the pair search: resting bodies that something awake now
    // reaches come back, so that this step's pairs and contacts include them.
    void performDiscreteCollisionDetection() override;
    // The engine's motion states take no pose: the awake bodies are listed for the write-back,
    // which reads the body itself, and the sleeping ones kept for RestSettled. Bullet would
    // extrapolate a pose for each first and make a call per body.
    void synchronizeMotionStates() override;

private:
    void Collect(const btVector3& lo, const btVector3& hi, int group, int mask);
    void WakeCollected(bool activate);
    void Return(BodyData* b);

    StillPairAlgorithm::Installed m_StillPairs;
    btDbvt m_Resting;
    int m_RestingCount = 0;
    std::vector<BodyData*> m_Found;
    std::vector<BodyData*> m_Settled;  // asleep after the step, then those that rest
};

}  // namespace sk
