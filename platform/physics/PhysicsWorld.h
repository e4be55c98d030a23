#pragma once
// The physics room: rigid bodies, box, sphere and capsule colliders, trigger volumes and the layer
// collision matrix, for game code that never sees Bullet. Depends on platform/core (objects,
// transforms, the engine's fixed step) and Bullet. Cannot do joints, continuous collision, ray
// casts or per-contact callbacks; triggers report enter and exit only. A body asleep with nothing
// awake near it rests out of the simulation and costs a step nothing (see RestingDynamicsWorld.h).
#include <cstdint>
#include <memory>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"

namespace sk {

class Collider;
class RigidBody;

// The Bullet world of the running engine: rigid bodies, colliders, trigger volumes and the
// layer collision matrix. Created on first use through Engine::Module<PhysicsWorld>().
//
// Each fixed step: bodies whose object was moved by code are teleported (kinematic moves go
// through their motion state), one Bullet step of exactly dt runs, dynamic bodies write their
// pose back to their objects, then trigger enter/exit callbacks are delivered in a stable order.
class PhysicsWorld : public EngineModule {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The running engine's world (created if needed).
    static PhysicsWorld& Get();

    // The layer matrix decides both contacts and trigger overlaps; every pair collides unless
    // switched off. It is shared by all worlds and may change at run time.
    static void SetLayerCollision(int layerA, int layerB, bool collide);
    static bool GetLayerCollision(int layerA, int layerB);
    // Back to "everything collides with everything" (tests, tools).
    static void ResetLayerCollisions();

    Vec3 Gravity() const;
    void SetGravity(Vec3 gravity);

    void FixedStep(float dt) override;
    void SceneUnloaded() override;

    // Numbers for tests and tools.
    int BodiesInWorld() const;  // resting ones included
    // Bodies asleep out of the simulation until something awake reaches them.
    int RestingBodies() const;
    int CollisionObjectsInWorld() const;
    int OverlapCount() const;
    uint64_t StepCount() const;

    struct Impl;
    Impl& impl() { return *m_Impl; }

private:
    std::unique_ptr<Impl> m_Impl;
};

}  // namespace sk
