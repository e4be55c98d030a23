/*
 * Builds a Bullet world, either from parameters or as a copy of a running engine world, and steps
 * it so that it can be compared with the engine's. Both constructors fill the same World record,
 * which owns the Bullet objects. Step advances that world, then checks the trigger pairs touching
 * now against those of the step before and adds the new ones to a running count. The pose and
 * counter methods only read this state.
 */
#include "platform/physics/BulletBaseline.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdint>

#include "platform/physics/PhysicsInternal.h"

namespace sk {

namespace {

btVector3 Bt(Vec3 v) {
    return btVector3(v.x, v.y, v.z);
}
btTransform At(Vec3 p) {
    return btTransform(btQuaternion::getIdentity(), Bt(p));
}

// Collision filter bits. Bullet's default filter lets a pair through only if each side's mask
// contains the other's group.
enum : int { kDefault = 1, kGround = 2, kFalling = 4, kAll = -1 };

}  // namespace

struct BulletBaseline::World {
    World() : groundShape(btVector3(1, 1, 1)), triggerShape(btVector3(1, 1, 1)) {}
    btDefaultCollisionConfiguration config;
    TriggerDispatcher dispatcher{&config};  // the engine's cheap way to find trigger contacts
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Declared after the dispatcher, broadphase, solver and configuration it points to, so it is
    // destroyed before them.
    std::unique_ptr<btDiscreteDynamicsWorld> world =
        std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
    btBoxShape groundShape;
    btBoxShape triggerShape;
    // Declared before the bodies, because members are destroyed in reverse order and a body must
    // not outlive its shape.
    std::vector<std::unique_ptr<btConvexInternalShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::unique_ptr<btRigidBody> ground;
    btCollisionObject trigger;
    // Stays false in a mirrored world, where the trigger above is never added and the destructor
    // must not remove it.
    bool triggerInWorld = false;
    std::vector<std::unique_ptr<btCollisionObject>> objects;  // a mirrored world's own objects
    std::vector<uint64_t> overlaps, nextOverlaps;
    long enters = 0;

    explicit World(const Params& p)
        : groundShape(Bt(p.Ground.Size * 0.5f)), triggerShape(Bt(p.Trigger.Size * 0.5f)) {
        if (p.EngineWorld)
            world = std::make_unique<RestingDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
    }

    // Everything leaves the world before it is freed: the world's destructor still reaches the
    // objects it holds.
    ~World() {
        for (auto& b : bodies) world->removeRigidBody(b.get());
        for (auto& o : objects) world->removeCollisionObject(o.get());
        if (triggerInWorld) world->removeCollisionObject(&trigger);
        if (ground) world->removeRigidBody(ground.get());
    }
};

BulletBaseline::BulletBaseline(const Params& p) : m_World(std::make_unique<World>(p)) {
    World& w = *m_World;
    w.world->setGravity(Bt(p.Gravity));
    // Bullet then refreshes the bounding boxes of active objects only, so sleeping and static ones
    // cost nothing here.
    w.world->setForceUpdateAllAabbs(false);
    w.ground =
        std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &w.groundShape));
    w.ground->setWorldTransform(At(p.Ground.Centre));
    // Ground and falling bodies leave each other out of their masks, so they make no contacts,
    // while the other bodies still land on the ground.
    w.world->addRigidBody(w.ground.get(), kGround, kAll & ~kFalling);
    w.trigger.setCollisionShape(&w.triggerShape);
    w.trigger.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                btCollisionObject::CF_NO_CONTACT_RESPONSE);
    w.trigger.setWorldTransform(At(p.Trigger.Centre));
    w.trigger.forceActivationState(DISABLE_DEACTIVATION);
    w.world->addCollisionObject(&w.trigger, kDefault, kAll);
    w.triggerInWorld = true;
    for (size_t i = 0; i < p.Positions.size(); ++i) {
        // Both shapes end up equally tall. With radius 0.5 and height 2 the box gets half extents
        // (0.5, 1, 0.5), and the capsule a straight part of 2 - 2 * 0.5 = 1 between its caps.
        if (i < p.Boxes.size() && p.Boxes[i])
            w.shapes.push_back(std::make_unique<btBoxShape>(btVector3(p.Radius, 0.5f * p.Height, p.Radius)));
        else
            w.shapes.push_back(std::make_unique<btCapsuleShape>(p.Radius, p.Height - 2 * p.Radius));
        btVector3 inertia;
        w.shapes.back()->calculateLocalInertia(1.f, inertia);
        auto body = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(1.f, nullptr, w.shapes.back().get(), inertia));
        body->setWorldTransform(At(p.Positions[i]));
        // The factor scales torques and impulses, not a velocity set directly, so contacts cannot
        // turn the body but the spin given below still does.
        body->setAngularFactor(btVector3(0, 0, 0));
        // Indices 1, 3, 5 spin and indices 2, 5, 8 are damped, so index 5 is the first to have
        // both.
        if (i % 2 == 1) body->setAngularVelocity(Bt(p.Spin));
        if (i % 3 == 2) body->setDamping(p.Damping, p.Damping);
        bool falls = i < p.Falls.size() && p.Falls[i];
        w.world->addRigidBody(body.get(), falls ? kFalling : kDefault, falls ? (kAll & ~kGround) : kAll);
        w.bodies.push_back(std::move(body));
    }
}

// The World made here has no ground and its trigger stays out of the simulation; everything
// simulated comes from the engine's world. Copies point at the engine's own shapes instead of
// owning any.
BulletBaseline::BulletBaseline(PhysicsWorld& engineWorld) : m_World(std::make_unique<World>()) {
    World& w = *m_World;
    btDiscreteDynamicsWorld& from = *engineWorld.impl().world;
    w.world->setGravity(from.getGravity());
    w.world->setForceUpdateAllAabbs(false);
    auto copyObject = [&w](btCollisionObject* o, int group, int mask) {
        if (btRigidBody* rb = btRigidBody::upcast(o)) {
            // Bullet stores the inverse mass, with 0 for bodies that forces cannot move. An
            // inverse of 0.5 gives mass 2, and 0 stays 0 instead of being divided by.
            btScalar inv = rb->getInvMass();
            btScalar mass = inv > 0 ? 1 / inv : 0;
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, rb->getCollisionShape(),
                                                          rb->getLocalInertia());
            auto copy = std::make_unique<btRigidBody>(info);
            copy->setWorldTransform(rb->getWorldTransform());
            copy->setInterpolationWorldTransform(rb->getWorldTransform());
            // The flags go in before the body is added, since addRigidBody reads them to tell
            // static and kinematic bodies apart and to decide whether world gravity applies.
            copy->setCollisionFlags(rb->getCollisionFlags());
            copy->setFlags(rb->getFlags());
            copy->setLinearFactor(rb->getLinearFactor());
            copy->setAngularFactor(rb->getAngularFactor());
            copy->setDamping(rb->getLinearDamping(), rb->getAngularDamping());
            copy->setSleepingThresholds(rb->getLinearSleepingThreshold(), rb->getAngularSleepingThreshold());
            copy->setLinearVelocity(rb->getLinearVelocity());
            copy->setAngularVelocity(rb->getAngularVelocity());
            w.world->addRigidBody(copy.get(), group, mask);
            // Gravity and sleep state follow addRigidBody, which may overwrite both: it gives
            // dynamic bodies the world's gravity and puts static ones to sleep.
            copy->setGravity(rb->getGravity());
            copy->forceActivationState(rb->getActivationState());
            copy->setDeactivationTime(rb->getDeactivationTime());
            w.bodies.push_back(std::move(copy));
        } else {
            auto copy = std::make_unique<btCollisionObject>();
            copy->setCollisionShape(o->getCollisionShape());
            copy->setWorldTransform(o->getWorldTransform());
            copy->setCollisionFlags(o->getCollisionFlags());
            copy->forceActivationState(o->getActivationState());
            w.world->addCollisionObject(copy.get(), group, mask);
            w.objects.push_back(std::move(copy));
        }
    };
    const btCollisionObjectArray& all = from.getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i) {
        btCollisionObject* o = all[i];
        btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        copyObject(o, proxy ? proxy->m_collisionFilterGroup : kAll,
                   proxy ? proxy->m_collisionFilterMask : kAll);
    }
    // Bodies resting out of the engine's simulation are in plain Bullet's, asleep.
    for (BodyData* b : engineWorld.impl().bodiesInWorld)
        if (b->restLeaf) copyObject(b->body.get(), b->restGroup, b->restMask);
}

BulletBaseline::~BulletBaseline() = default;

void BulletBaseline::Step(float dt) {
    World& w = *m_World;
    // With zero substeps allowed, Bullet takes one step of exactly dt instead of collecting time
    // into fixed steps.
    w.world->stepSimulation(dt, 0, dt);
    w.nextOverlaps.clear();
    for (btPersistentManifold* m : w.dispatcher.triggerManifolds) {
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        if (a->hasContactResponse() && b->hasContactResponse()) continue;
        for (int j = 0; j < m->getNumContacts(); ++j) {
            // A manifold can also keep points that are close but still apart, so only a distance
            // of zero or less counts as touching. One such point is enough, and stopping there
            // lists the manifold once.
            if (m->getContactPoint(j).getDistance() <= 0.f) {
                // Ordering the two addresses first gives the same key whichever side Bullet puts
                // first: 0x10 and 0x30 give 0x10 ^ 0x60 = 0x70 either way.
                uint64_t ka = reinterpret_cast<uintptr_t>(a), kb = reinterpret_cast<uintptr_t>(b);
                w.nextOverlaps.push_back(std::min(ka, kb) ^ (std::max(ka, kb) << 1));
                break;
            }
        }
    }
    // The binary search below needs sorted keys, and after the swap this list is the one searched
    // in the next step.
    std::sort(w.nextOverlaps.begin(), w.nextOverlaps.end());
    for (uint64_t k : w.nextOverlaps)
        if (!std::binary_search(w.overlaps.begin(), w.overlaps.end(), k)) ++w.enters;
    w.overlaps.swap(w.nextOverlaps);
}

long BulletBaseline::Enters() const {
    return m_World->enters;
}

std::vector<Vec3> BulletBaseline::Positions() const {
    std::vector<Vec3> out;
    // Only the rigid bodies in the bodies list are reported. In a mirrored world they come in the
    // engine world's object order, followed by the resting ones.
    for (const auto& b : m_World->bodies) out.push_back(FromBt(b->getWorldTransform().getOrigin()));
    return out;
}

std::vector<Quat> BulletBaseline::Rotations() const {
    std::vector<Quat> out;
    for (const auto& b : m_World->bodies) out.push_back(FromBt(b->getWorldTransform().getRotation()));
    return out;
}

uint64_t BulletBaseline::ContactsReused() const {
    // Plain Bullet keeps no such counter, so the cast yields null there and the result is 0.
    auto* engine = dynamic_cast<const RestingDynamicsWorld*>(m_World->world.get());
    return engine ? engine->ContactsReused() : 0;
}

uint64_t BulletBaseline::ContactTests() const {
    auto* engine = dynamic_cast<const RestingDynamicsWorld*>(m_World->world.get());
    return engine ? engine->ContactTests() : 0;
}

}  // namespace sk
