#pragma once
// The art room (content/art). Offers: the look of every kind of thing (meshes built in code,
// materials, effect settings), added to objects by kind. Depends on: platform/render, fx, anim.
// Limits: adds no colliders and no behaviour, so headless runs and game rules never need it.

#include <functional>
#include <string>
#include <string_view>

#include "content/LevelTheme.h"
#include "platform/core/Math.h"

namespace sk {
class Camera;
class DirectionalLight;
class GameObject;
}  // namespace sk

namespace art {

// Gives a scene object its look: adds mesh renderers (on the object or on child objects named
// "Model" and below) for one kind of thing. Runs headless too; it adds no colliders and no
// behaviour, so game logic never depends on it. Unknown kinds add nothing.
//
// Kinds: "Ground", "Hole", "HoleRing", "SmallSoldier", "BigSoldier", "Jeep", "Tank", "Gold",
// "Boss", "Rocket", "Explosion", "GroundSmack", "MuzzleFlash", "GunLine", "WinEffect",
// "BulletImpact", "PropTree", "PropRock", "PropCrate", "PropBarrier", "PropCactus", "PropIce",
// "PropLamp", "PropCampfire".
//
// Sizes in world units at scale 1, models standing on the object's origin (y = 0 is the
// ground), facing +z, so that colliders can be sized to match:
//   SmallSoldier  1.0 tall, 0.5 wide          BigSoldier  1.6 tall, 0.8 wide
//   Jeep          1.4 wide, 2.4 long, 1.1 tall; rider seats at (-0.32, 0.35, -0.2),
//                 (0.32, 0.35, -0.2), (0, 0.45, -0.85) (riders are soldiers placed there)
//   Tank          2.0 wide, 3.0 long, 1.4 tall; barrel tip at (0, 1.05, 2.3)
//   Gold          1.0 wide pile, 0.6 tall     Boss  5.0 tall, 3.0 wide
//   Hole          opening of radius 1.0, inner wall 4 deep; the rim sits on y = 0
//   HoleRing      annulus from radius 1.05 to 1.35 just above the ground, on the object itself
//                 (its material float "_Progress" is the filled share)
//   Rocket        0.9 long along +z, 0.15 thick     GunLine  1.0 long along +z from the pivot
//   Ground        a field 40 wide (x -20..20) and 110 long (z -35..75) with an outer margin of
//                 grass, and props (trees, rocks, crates, sandbags) just outside the field
//   Props         about 1 to 4 tall: trees 3.3, cactus 2.6, lamp 3.4, rock 0.8, ice 1.3,
//                 crate 0.8, sandbags 0.6 tall and 3.1 wide, camp fire 0.6
// Effects ("Explosion", "GroundSmack", "MuzzleFlash", "WinEffect", "BulletImpact") add a small
// marker mesh where it helps and tune the look (colour, size) of a ParticleSystem on the object
// when there is one; their timing stays with whoever built the effect.
//
// Material shaders the renderer knows (sk::Material::Shader()):
//   "lit"          lambert + hemisphere ambient from the scene's DirectionalLight; vertex colour
//                  x material colour; material float "_Gloss" (0..1) adds a highlight
//   "unlit"        vertex colour x material colour, no light (tracers, flashes); alpha blends
//   "ground"       lit, never drawn inside a hole opening (stencil)
//   "stencil_mask"   writes the hole opening into the stencil; draws no colour
//   "stencil_inside" unlit, drawn only through an opening (the hole's inner wall and floor)
//   "ring_overlay"   an annulus around the object's local y axis, filled clockwise from +z over
//                  the share "_Progress" (0..1) in the material colour, the rest a faint track
//   "shadow"       reserved for the renderer's blob shadows
// Mesh renderers that cast (MeshRenderer::CastShadow) get a soft round blob shadow on the
// ground; each model casts from one part only, so shadows do not stack.
void Dress(sk::GameObject& object, std::string_view kind);
// The same in a setting: the boss wears its armour, the ground and the props take its look
// ("PropTree" is a cactus in the desert and a pine under snow, "PropRock" sandstone or snowy).
// Units, the hole and effects look the same everywhere.
void Dress(sk::GameObject& object, std::string_view kind, LevelTheme theme);

// The ground with a field of the given size (x -width/2..width/2, z from zMin to zMax) in a
// setting, with its scenery round the field.
void DressGround(sk::GameObject& object, float width, float zMin, float zMax,
                 LevelTheme theme = LevelTheme::Grass);

class SceneryClearance;
// Hands a dressed prop's parts to the scene's clearance, which keeps them off the holes' openings.
void KeepOffOpenings(sk::GameObject& prop, std::string_view kind, SceneryClearance& clearance);

// How big a prop of this kind stands on the ground at scale 1: the radius round its origin that
// its model covers (0 for kinds that are not props).
float PropFootprint(std::string_view kind);

// The sky, fog and light of a setting, for the scene's main camera and sun.
struct SceneLook {
    sk::Vec4 Clear;     // the sky overhead
    sk::Vec3 FogColor;  // and at the horizon
    float FogStart, FogEnd, FogAmount;
    sk::Vec3 LightColor;
    float LightIntensity, Ambient;
    sk::Vec3 SkyAmbient, GroundAmbient;
    sk::Vec3 LightEuler;  // the sun's direction, degrees
};
const SceneLook& LookOf(LevelTheme theme);
void DressSky(sk::Camera& camera, LevelTheme theme);
void DressLight(sk::DirectionalLight& light, LevelTheme theme);

// Pose for an animator state of a kind's model: applied by the animator every frame with the
// object that carries it, the state's name and the time in the state. Dress installs it on an
// Animator found on the object when the animator has no pose function yet; builders that add
// the Animator after dressing can install it themselves. Empty for kinds without poses.
// States: soldiers "Idle", "Falling", "ReadyAttack", "Attack", "Win", "Lose"; the boss "Idle",
// "Walk", "Kick", "Die". Unknown states hold the idle pose.
using PoseFunction = std::function<void(sk::GameObject& root, const std::string& state, float time)>;
PoseFunction PoseFor(std::string_view kind);
// Whether that pose of `state` on `root` is the same at every time: animators holding it stop
// posing it every frame.
bool PoseIsStill(const sk::GameObject& root, const std::string& state);

}  // namespace art
