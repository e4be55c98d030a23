/*
 * Wraps two build functions in prefabs, each of which creates one object under the parent it is
 * handed, dresses it and returns it. The rocket's function also makes an explosion template and
 * stores it in the Rocket component.
 */
#include "content/prefabs/RocketPrefab.h"

#include "content/art/Art.h"
#include "game/army/Rocket.h"
#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/RigidBody.h"

namespace prefabs {

sk::Prefab ExplosionPrefab() {
    return sk::Prefab("Explosion", [](sk::Scene& scene, sk::Transform* parent) -> sk::GameObject& {
        sk::GameObject& o = scene.CreateObject("Explosion", parent);
        auto& ps = o.AddComponent<sk::ParticleSystem>();
        ps.PlayOnAwake = true;
        // Looping has to stay off: a looping effect never finishes, so the stop action below would
        // not remove it.
        ps.Looping = false;
        ps.Duration = 0.6f;
        ps.RateOverTime = 0.f;
        // With the rate at zero, this burst at time 0 is the only emission: 30 particles at once.
        ps.Bursts = {{0.f, 30}};
        // Lifetimes reach 0.9, past the 0.6 duration, so some particles can outlive the emission
        // window.
        ps.StartLifetime = {0.4f, 0.9f};
        ps.StartSpeed = {3.f, 7.f};
        ps.StartSize = {0.5f, 1.2f};
        ps.Shape = sk::EmissionShape::Sphere;
        ps.ShapeRadius = 0.3f;
        ps.Drag = 2.f;
        ps.SizeOverLifetimeEnd = 1.6f;
        ps.AlphaOverLifetimeEnd = 0.f;
        // Nothing in the game removes an explosion: it goes once its burst has played out.
        ps.StopAction = sk::ParticleStopAction::Destroy;
        art::Dress(o, "Explosion");
        return o;
    });
}

sk::Prefab RocketPrefab() {
    return sk::Prefab("Rocket", [](sk::Scene& scene, sk::Transform* parent) -> sk::GameObject& {
        sk::GameObject& o = scene.CreateObject("Rocket", parent);
        o.SetLayer(sk::Layers::NameToLayer("Default"));
        art::Dress(o, "Rocket");
        // Kinematic so that its trigger meets the boss's; moved by its own flight step.
        auto& body = o.AddComponent<sk::RigidBody>();
        body.SetKinematic(true);
        body.SetUseGravity(false);
        auto& box = o.AddComponent<sk::BoxCollider>();
        box.SetTrigger(true);
        box.SetSize({0.15f, 0.15f, 0.9f});
        o.AddComponent<Rocket>().VFX_Expolosion = ExplosionPrefab();
        return o;
    });
}

}  // namespace prefabs
