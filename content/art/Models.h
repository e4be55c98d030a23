#pragma once
// The meshes of every kind, built once per process and shared by all renderers (so each mesh is
// one instanced batch however many units use it).
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace art::models {

struct SoldierMeshes {
    sk::MeshPtr Body, Arm, Leg, Gun;
};
const SoldierMeshes& Soldier(bool big);

const sk::MeshPtr& JeepBody();
const sk::MeshPtr& TankHull();
const sk::MeshPtr& TankTurret();
const sk::MeshPtr& TankBarrel();
const sk::MeshPtr& GoldPile();

struct BossMeshes {
    sk::MeshPtr Torso, Arm, Leg;
};
const BossMeshes& Boss();

const sk::MeshPtr& RocketBody();
const sk::MeshPtr& RocketFlame();
const sk::MeshPtr& GunLine();
const sk::MeshPtr& ImpactMarker();

const sk::MeshPtr& HoleMask();
const sk::MeshPtr& HoleInside();
const sk::MeshPtr& HoleRim();
const sk::MeshPtr& HoleShade();
const sk::MeshPtr& HoleRing();

const sk::MeshPtr& PineTree();
const sk::MeshPtr& RoundTree();
const sk::MeshPtr& Rock();
const sk::MeshPtr& Crate();
const sk::MeshPtr& Sandbags();
const sk::MeshPtr& Hill();

// A ground mesh for a field of this size (built per size, kept while in use).
sk::MeshPtr Ground(float width, float zMin, float zMax);

// Shared materials: white "lit" (the vertex colours carry the look), glossy gold, and so on.
const sk::MaterialPtr& Lit();
const sk::MaterialPtr& Gold();
const sk::MaterialPtr& Unlit();
const sk::MaterialPtr& GroundMaterial();
const sk::MaterialPtr& HoleMaskMaterial();
const sk::MaterialPtr& HoleInsideMaterial();

}  // namespace art::models
