#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Math.h"

namespace sk {

class PhysicsWorld;

// The yardstick the engine's physics cost is measured against: the same kind of world built
// straight on Bullet, with none of the engine around it. Capsules without motion states and
// with rotation locked, a static ground box on a collision group that the falling capsules'
// mask leaves out, and a trigger box whose entries are found by scanning the contact manifolds
// of triggers after each step (what the engine's trigger events cost at least).
class BulletBaseline {
public:
    struct Box {
        Vec3 Centre{0.f};
        Vec3 Size{1.f};  // full extents
    };
    struct Params {
        std::vector<Vec3> Positions;  // capsule centres, one capsule each (mass 1)
        std::vector<bool> Falls;      // per capsule: passes through the ground
        std::vector<bool> Boxes;      // per capsule: a box of its width and height instead
        float Radius = 0.5f;
        float Height = 2.f;  // end to end, caps included
        Box Ground;
        Box Trigger;
        Vec3 Gravity{0.f, -9.81f, 0.f};
        Vec3 Spin{0.f};       // the starting angular velocity of every other capsule
        float Damping = 0.f;  // Bullet's linear and angular damping of every third capsule
        // The engine's dynamics world instead of Bullet's own, for checking that what it leaves
        // out of a step changes nothing (it is never asked to let bodies rest).
        bool EngineWorld = false;
    };

    explicit BulletBaseline(const Params& params);
    // A copy of what the engine's world holds right now: every body and collision object with
    // its shape, pose, mass, factors, damping, flags, sleep state and collision filter, in a plain
    // Bullet world. The shapes are shared, so `world` must outlive the copy and keep them as they
    // are. Nothing moves the kinematic bodies: the copy is the world with the game taken away.
    explicit BulletBaseline(PhysicsWorld& world);
    ~BulletBaseline();
    BulletBaseline(const BulletBaseline&) = delete;
    BulletBaseline& operator=(const BulletBaseline&) = delete;

    // One fixed step of `dt` seconds, then the trigger scan.
    void Step(float dt);
    // Trigger entries counted so far: pairs touching the trigger now that did not the step before.
    long Enters() const;
    // The capsules' poses now, in the order of `Params::Positions`.
    std::vector<Vec3> Positions() const;
    std::vector<Quat> Rotations() const;
    // Contact tests answered from the pair's last one (the engine's world only; see
    // StillPairAlgorithm), and all contact tests of primitive pairs it made.
    uint64_t ContactsReused() const;
    uint64_t ContactTests() const;

private:
    struct World;
    std::unique_ptr<World> m_World;
};

}  // namespace sk
