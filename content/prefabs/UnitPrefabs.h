#pragma once
// The prefab room (content/prefabs). Offers: the builders that put a level's objects together
// (units, hole, boss, rockets, ground, managers, canvas, camera rig, audio) from game/ components
// and art. Depends on: game/, content/art, platform/. Limits: builds and wires objects only; the
// behaviour lives in game/, the numbers a level may change come from its LevelFile.

#include <vector>

#include "game/army/SoldierTypes.h"
#include "platform/core/Math.h"

namespace sk {
class GameObject;
class Scene;
class Transform;
}  // namespace sk

namespace prefabs {

// One unit of a level: what it is, what it weighs in the fight and where it stands.
struct UnitSettings {
    ESoldierType Type = ESoldierType::HUMAN;
    ESoldierSize Size = ESoldierSize::SMALL;
    EVehType VehType = EVehType::NONE;
    int Damage = 1;
    sk::Vec3 Position{0.f};  // world position on the ground (y is the ground height)
    float RotationY = 0.f;   // degrees about world up
    // Soldiers riding a jeep; they get the jeep's seats (their Position is not used). Ignored
    // for every other kind.
    std::vector<UnitSettings> Riders;
};

// The army controller's object: the parent of every unit of the level.
sk::GameObject& BuildArmy(sk::Scene& scene);

// A unit with its body, collider, SoldierComp, animator and effects, under `parent` (the army).
// Jeeps get their riders as child units and a JeepComp; tanks a child "RocketLaunchPos".
sk::GameObject& BuildUnit(sk::Scene& scene, const UnitSettings& settings, sk::Transform* parent);

}  // namespace prefabs
