#pragma once
// The meshes of every kind, built once per process and shared by all renderers (so each mesh is
// one instanced batch however many units use it).
#include "content/LevelTheme.h"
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
// The boss in each setting's armour: the same parts and sizes, other colours and trim.
const BossMeshes& Boss(LevelTheme theme = LevelTheme::Grass);
// Its eyes and badge that glow in the dark (night only), on the torso.
const sk::MeshPtr& BossGlow();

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
const sk::MeshPtr& Hill(LevelTheme theme = LevelTheme::Grass);
// Settings' scenery: a cactus (2.6 tall), a sandstone rock, a pine under snow, a rock under snow,
// a heap of ice blocks (1.3 tall), a lamp post (3.4 tall) and a camp fire; a lamp's and a fire's
// glowing part and the pool of light they cast (radius 1 at scale 1) are meshes of their own,
// drawn unlit.
const sk::MeshPtr& Cactus();
const sk::MeshPtr& SandRock();
const sk::MeshPtr& SnowPine();
const sk::MeshPtr& SnowRock();
const sk::MeshPtr& IceBlocks();
const sk::MeshPtr& LampPost();
const sk::MeshPtr& LampGlow();
const sk::MeshPtr& LampPool();
const sk::MeshPtr& Campfire();
const sk::MeshPtr& CampfireGlow();
const sk::MeshPtr& FirePool();

// A ground mesh for a field of this size in a setting (built per size and setting, kept for the
// run).
sk::MeshPtr Ground(float width, float zMin, float zMax, LevelTheme theme = LevelTheme::Grass);

// Shared materials: white "lit" (the vertex colours carry the look), glossy gold, and so on.
const sk::MaterialPtr& Lit();
const sk::MaterialPtr& Gold();
const sk::MaterialPtr& Unlit();
// Lit, but showing its vertex colours whatever the light: lamps and fires at night.
const sk::MaterialPtr& Glow();
const sk::MaterialPtr& GroundMaterial();
const sk::MaterialPtr& HoleMaskMaterial();
const sk::MaterialPtr& HoleInsideMaterial(LevelTheme theme = LevelTheme::Grass);

}  // namespace art::models
