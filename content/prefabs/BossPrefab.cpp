/*
 * Assembles the boss fight's objects in a scene. BuildBoss places and turns the boss, gives it the
 * shared animator controller and its look, then a kinematic trigger body, and hangs the impact
 * points under it. The Boss component must exist before the separate controller object is made,
 * since that object is pointed at it by lookup.
 */
#include "content/prefabs/BossPrefab.h"

#include <memory>
#include <string>

#include "content/art/Art.h"
#include "game/army/Boss.h"
#include "game/army/BossController.h"
#include "game/army/BulletDecalEffect.h"
#include "platform/anim/Animator.h"
#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/RigidBody.h"

namespace prefabs {
namespace {

constexpr float kBossHeight = 5.f;
constexpr float kBossRadius = 1.5f;

// The static local is filled on the first call and shared by every boss built later, so a change
// to the returned controller reaches all of them.
sk::AnimatorControllerPtr BossAnimController() {
    static sk::AnimatorControllerPtr controller = [] {
        auto c = std::make_shared<sk::AnimatorController>();
        c->Name = "Boss";
        c->AddFloat("Speed").AddTrigger("Kick").AddTrigger("Die");
        c->AddState("Idle", 2.f, true)
            .AddState("Walk", 1.f, true)
            .AddState("Kick", 1.f, false)
            .AddState("Die", 1.5f, false);
        c->DefaultState = "Idle";
        // Both comparisons are strict: at a Speed of exactly 0.5 neither fires, and the current
        // state holds.
        c->AddTransition({"Idle", "Walk", {{"Speed", sk::ConditionMode::Greater, 0.5f}}});
        c->AddTransition({"Walk", "Idle", {{"Speed", sk::ConditionMode::Less, 0.5f}}});
        c->AddTriggerTransition("", "Kick", "Kick");
        c->AddTriggerTransition("", "Die", "Die");
        return c;
    }();
    return controller;
}

// Impact points on the boss's front (local +z), where the army's bullets seem to land.
void AddImpactPoints(sk::Scene& scene, sk::GameObject& boss) {
    // Local to the boss, so they follow its half turn: with the boss at z 40, {0.7, 3.0, 1.3} lies
    // at world {-0.7, 3.0, 38.7}.
    static const sk::Vec3 kPoints[] = {{-0.8f, 3.4f, 1.2f}, {0.7f, 3.0f, 1.3f}, {0.f, 2.2f, 1.4f},
                                       {-0.6f, 1.6f, 1.3f}, {0.9f, 1.9f, 1.2f}, {0.2f, 4.1f, 1.0f}};
    int n = 0;
    for (const sk::Vec3& p : kPoints) {
        sk::GameObject& point = scene.CreateObject("BulletImpact" + std::to_string(n++), &boss.transform());
        point.transform().SetLocalPosition(p);
        auto& ps = point.AddComponent<sk::ParticleSystem>();
        ps.PlayOnAwake = false;
        ps.Looping = false;
        ps.Duration = 0.2f;
        ps.RateOverTime = 0.f;
        // With no steady rate and no looping, this burst of six is all that one play emits.
        ps.Bursts = {{0.f, 6}};
        ps.StartLifetime = {0.12f, 0.25f};
        ps.StartSpeed = {2.f, 4.f};
        ps.StartSize = {0.12f, 0.3f};
        ps.Shape = sk::EmissionShape::Hemisphere;
        ps.ShapeRadius = 0.1f;
        ps.AlphaOverLifetimeEnd = 0.f;
        art::Dress(point, "BulletImpact");
        point.AddComponent<BulletDecalEffect>().PS_BulletImpact = &ps;
    }
}

}  // namespace

sk::GameObject& BuildBoss(sk::Scene& scene, const BossSettings& settings) {
    sk::GameObject& boss = scene.CreateObject("Boss");
    boss.SetTag("Boss");
    boss.SetLayer(sk::Layers::NameToLayer("Default"));
    boss.transform().SetPosition(settings.Position);
    // It faces the hole, which lies on its -z side.
    boss.transform().SetRotation(sk::EulerDegrees(0.f, 180.f, 0.f));

    boss.AddComponent<sk::Animator>(BossAnimController());
    art::Dress(boss, "Boss", settings.Theme);
    // Moved by the game, sensed by units and rockets.
    auto& body = boss.AddComponent<sk::RigidBody>();
    body.SetKinematic(true);
    body.SetUseGravity(false);
    body.SetInterpolate(true);
    auto& capsule = boss.AddComponent<sk::CapsuleCollider>();
    // A trigger reports overlaps without pushing anything away.
    capsule.SetTrigger(true);
    capsule.SetRadius(kBossRadius);
    capsule.SetHeight(kBossHeight);
    // Half the height, 2.5 of 5, lifts the capsule so that its foot rests at the boss's origin.
    capsule.SetCenter({0.f, kBossHeight * 0.5f, 0.f});
    AddImpactPoints(scene, boss);
    boss.AddComponent<Boss>().DamageThreshold = settings.DamageThreshold;

    // A root object of its own, so it does not move with the boss.
    sk::GameObject& controller = scene.CreateObject("BossController");
    controller.AddComponent<BossController>().BossComp = boss.GetComponent<Boss>();
    return boss;
}

}  // namespace prefabs
