#include "content/prefabs/UnitPrefabs.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>

#include "content/art/Art.h"
#include "content/prefabs/RocketPrefab.h"
#include "game/army/AnimatorEventSender.h"
#include "game/army/JeepComp.h"
#include "game/army/SoldierComp.h"
#include "game/army/SoldiersController.h"
#include "game/audio/GameClips.h"
#include "platform/anim/AnimationCurve.h"
#include "platform/anim/Animator.h"
#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/RigidBody.h"

namespace prefabs {
namespace {

// The shot event of the attack clip, relayed to the unit's muzzle flash.
constexpr const char* kShootEvent = "Shoot";

sk::AnimatorControllerPtr UnitController() {
    static sk::AnimatorControllerPtr controller = [] {
        auto c = std::make_shared<sk::AnimatorController>();
        c->Name = "Unit";
        c->AddBool("IsFalling")
            .AddTrigger("ReadyAttack")
            .AddTrigger("Attack")
            .AddTrigger("Win")
            .AddTrigger("Lose");
        c->AddState("Idle", 1.2f, true)
            .AddState("Falling", 0.6f, true)
            .AddState("ReadyAttack", 0.8f, true)
            .AddState("Attack", 0.45f, true)
            .AddState("Win", 1.0f, true)
            .AddState("Lose", 1.4f, false);
        c->AddEvent("Attack", 0.1f, kShootEvent);
        c->DefaultState = "Idle";
        // Only a standing unit starts to fall: a released unit keeps "IsFalling" from its fall
        // and must still take its fight poses.
        c->AddTransition({"Idle", "Falling", {{"IsFalling", sk::ConditionMode::If}}});
        c->AddTransition({"Falling", "Idle", {{"IsFalling", sk::ConditionMode::IfNot}}});
        // Fight poses come from the standing, falling or ready poses only, so that a trigger
        // left over from the shooting (the ripple fires "Attack" once more) cannot pull a unit
        // out of its win or lose pose.
        auto fromStates = [&c](std::initializer_list<const char*> from, const char* to) {
            for (const char* f : from) c->AddTransition({f, to, {{to, sk::ConditionMode::If}}});
        };
        fromStates({"Idle", "Falling"}, "ReadyAttack");
        fromStates({"Idle", "Falling", "ReadyAttack"}, "Attack");
        c->AddTriggerTransition("", "Win", "Win");
        c->AddTriggerTransition("", "Lose", "Lose");
        return c;
    }();
    return controller;
}

sk::ParticleSystem& AddGroundSmack(sk::Scene& scene, sk::GameObject& unit, float radius) {
    sk::GameObject& fx = scene.CreateObject("VFX_GroundSmack", &unit.transform());
    auto& ps = fx.AddComponent<sk::ParticleSystem>();
    ps.PlayOnAwake = false;
    ps.Looping = false;
    ps.Duration = 0.5f;
    ps.RateOverTime = 0.f;
    ps.Bursts = {{0.f, 14}};
    ps.StartLifetime = {0.3f, 0.6f};
    ps.StartSpeed = {1.5f, 3.f};
    ps.StartSize = {0.2f, 0.45f};
    ps.Shape = sk::EmissionShape::Hemisphere;
    ps.ShapeRadius = radius;
    ps.GravityModifier = 0.4f;
    ps.SizeOverLifetimeEnd = 0.3f;
    ps.AlphaOverLifetimeEnd = 0.f;
    art::Dress(fx, "GroundSmack");
    // Shown only when the unit lands.
    fx.SetActive(false);
    return ps;
}

// Muzzle flash and tracer of a soldier, at its gun.
void AddGun(sk::Scene& scene, sk::GameObject& soldier, SoldierComp& comp, float height) {
    sk::GameObject& flash = scene.CreateObject("VFX_MuzzleFlash", &soldier.transform());
    flash.transform().SetLocalPosition({0.15f, height, 0.45f});
    auto& ps = flash.AddComponent<sk::ParticleSystem>();
    ps.PlayOnAwake = false;
    ps.Looping = false;
    ps.Duration = 0.1f;
    ps.RateOverTime = 0.f;
    ps.Bursts = {{0.f, 5}};
    ps.StartLifetime = {0.05f, 0.08f};
    ps.StartSpeed = {0.5f, 1.5f};
    ps.StartSize = {0.2f, 0.3f};
    ps.Space = sk::SimulationSpace::Local;
    ps.Shape = sk::EmissionShape::Point;
    art::Dress(flash, "MuzzleFlash");
    comp.VFX_MuzzleFlash = &ps;

    sk::GameObject& line = scene.CreateObject("VFX_GunLine", &soldier.transform());
    line.transform().SetLocalPosition({0.15f, height, 0.5f});
    art::Dress(line, "GunLine");
    comp.VFX_GunLine = &line;

    auto& sender = soldier.AddComponent<AnimatorEventSender>();
    sender.m_EventParam = kShootEvent;
    sk::Ref<SoldierComp> shooter(comp);
    sender.OnAnimatorSendEvent.AddListener([shooter](const std::string&) {
        if (SoldierComp* s = shooter.Get()) s->PlayMuzzleFlash();
    });
}

void SetCommon(SoldierComp& comp, const UnitSettings& s) {
    comp.SoldierType = s.Type;
    comp.SoldierSize = s.Size;
    comp.VehType = s.VehType;
    comp.DamageAmount = s.Damage;
    comp.JumpCurve = sk::AnimationCurve::Arc();
    comp.SFX_Throw = GameClips::Throw();
}

sk::RigidBody& AddBody(sk::GameObject& o, float mass) {
    auto& body = o.AddComponent<sk::RigidBody>();
    body.Mass = mass;
    body.Drag = 0.f;
    body.AngularDrag = 0.05f;
    // Units stand upright on the field and fall straight into the hole.
    body.SetConstraints(sk::RigidBody::FreezeRotationX | sk::RigidBody::FreezeRotationY |
                        sk::RigidBody::FreezeRotationZ);
    // Falling into the hole and knocked away by the boss, they move in physics steps.
    body.SetInterpolate(true);
    return body;
}

// A soldier on its own (with a body and a collider) or riding a jeep (no body: it moves with
// its jeep and is swallowed with it).
sk::GameObject& BuildSoldier(sk::Scene& scene, const UnitSettings& s, sk::Transform* parent, bool rider) {
    const bool big = s.Size == ESoldierSize::BIG;
    sk::GameObject& o = scene.CreateObject(big ? "BigSoldier" : "SmallSoldier", parent);
    o.AddComponent<sk::Animator>(UnitController());
    art::Dress(o, big ? "BigSoldier" : "SmallSoldier");
    const float height = big ? 1.6f : 1.0f;
    const float radius = big ? 0.4f : 0.25f;
    if (!rider) {
        AddBody(o, big ? 2.f : 1.f);
        auto& capsule = o.AddComponent<sk::CapsuleCollider>();
        capsule.SetRadius(radius);
        capsule.SetHeight(height);
        capsule.SetCenter({0.f, height * 0.5f, 0.f});
    }
    auto& comp = o.AddComponent<SoldierComp>();
    UnitSettings human = s;
    human.Type = ESoldierType::HUMAN;
    human.VehType = EVehType::NONE;
    SetCommon(comp, human);
    if (!rider) comp.VFX_GroundSmack = &AddGroundSmack(scene, o, radius * 2.f);
    AddGun(scene, o, comp, height * 0.6f);
    return o;
}

sk::GameObject& BuildVehicle(sk::Scene& scene, const UnitSettings& s, sk::Transform* parent, const char* kind,
                             sk::Vec3 size, float mass) {
    sk::GameObject& o = scene.CreateObject(kind, parent);
    // A jeep has no animator of its own: its riders' animators play its fall.
    if (s.VehType != EVehType::JEEP) o.AddComponent<sk::Animator>(UnitController());
    art::Dress(o, kind);
    AddBody(o, mass);
    auto& box = o.AddComponent<sk::BoxCollider>();
    box.SetSize(size);
    box.SetCenter({0.f, size.y * 0.5f, 0.f});
    auto& comp = o.AddComponent<SoldierComp>();
    SetCommon(comp, s);
    comp.VFX_GroundSmack = &AddGroundSmack(scene, o, std::max(size.x, size.z) * 0.5f);
    return o;
}

}  // namespace

sk::GameObject& BuildArmy(sk::Scene& scene) {
    // At x = 0, on the boss's line: on a win the boss dies at this x.
    sk::GameObject& army = scene.CreateObject("SoldiersController");
    army.AddComponent<SoldiersController>();
    return army;
}

sk::GameObject& BuildUnit(sk::Scene& scene, const UnitSettings& s, sk::Transform* parent) {
    sk::GameObject* made = nullptr;
    switch (s.Type) {
        case ESoldierType::HUMAN:
            made = &BuildSoldier(scene, s, parent, false);
            break;
        case ESoldierType::GOLD:
            made = &BuildVehicle(scene, s, parent, "Gold", {1.f, 0.6f, 1.f}, 1.f);
            // A pile lies where the level puts it, on the ground, until the hole comes for it.
            made->GetComponent<sk::RigidBody>()->SetStartAtRest(true);
            break;
        case ESoldierType::VEHICULE:
            if (s.VehType == EVehType::TANK) {
                made = &BuildVehicle(scene, s, parent, "Tank", {2.f, 1.4f, 3.f}, 6.f);
                auto* comp = made->GetComponent<SoldierComp>();
                comp->VFX_Rocket = RocketPrefab();
                sk::GameObject& launch = scene.CreateObject("RocketLaunchPos", &made->transform());
                launch.transform().SetLocalPosition({0.f, 1.05f, 2.3f});
            } else if (s.VehType == EVehType::JEEP) {
                made = &BuildVehicle(scene, s, parent, "Jeep", {1.4f, 1.1f, 2.4f}, 3.f);
                static const sk::Vec3 kSeats[] = {
                    {-0.32f, 0.35f, -0.2f}, {0.32f, 0.35f, -0.2f}, {0.f, 0.45f, -0.85f}};
                size_t seat = 0;
                for (const UnitSettings& r : s.Riders) {
                    if (seat >= std::size(kSeats)) {
                        sk::Log::Warn("a jeep has seats for " + std::to_string(std::size(kSeats)) +
                                      " riders; " + std::to_string(s.Riders.size() - seat) +
                                      " more are left out");
                        break;
                    }
                    sk::GameObject& rider = BuildSoldier(scene, r, &made->transform(), true);
                    rider.transform().SetLocalPosition(kSeats[seat++]);
                    rider.transform().SetLocalScale(sk::Vec3(0.8f));
                }
                made->AddComponent<JeepComp>();
            } else {
                made = &BuildVehicle(scene, s, parent, "Vehicle", {1.4f, 1.1f, 2.4f}, 3.f);
            }
            break;
    }
    made->SetLayer(sk::Layers::NameToLayer("Default"));
    made->transform().SetPosition(s.Position);
    made->transform().SetRotation(sk::EulerDegrees(0.f, s.RotationY, 0.f));
    return *made;
}

}  // namespace prefabs
