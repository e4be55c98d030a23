/*
 * Turns a kind name into meshes on a game object and moves them while the game runs. Models are
 * hung as named parts under a child called "Model", and InstallPose gives the animator's
 * controller a pose function for the kinds that have one. The pose finds the parts again by name,
 * reads an action from the state's name and works out places and angles from the time passed in.
 * Part names thus tie the two halves together: a renamed part stops moving. DressGround lays
 * scenery round a field, and LookOf holds each setting's colours and light.
 */
#include "content/art/Art.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/art/MeshBuilder.h"
#include "content/art/Models.h"
#include "content/art/SceneryClearance.h"
#include "platform/anim/Animator.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"

namespace art {

using sk::GameObject;
using sk::Transform;
using sk::Vec3;
using sk::Vec4;

namespace {

// The position is local to the parent, so a part hung on a moving part travels with it.
GameObject& Child(GameObject& parent, const std::string& name, Vec3 pos = Vec3(0.f)) {
    GameObject& o = parent.scene().CreateObject(name, &parent.transform());
    o.transform().SetLocalPosition(pos);
    return o;
}

sk::MeshRenderer& Draw(GameObject& o, const sk::MeshPtr& mesh, const sk::MaterialPtr& mat, bool castShadow) {
    auto& r = o.AddComponent<sk::MeshRenderer>(mesh, mat);
    r.SetCastShadow(castShadow);
    return r;
}

// Shadows are off unless asked for: a model's main piece passes true, and small parts such as
// legs, arms and guns cast none.
GameObject& Part(GameObject& parent, const std::string& name, Vec3 pos, const sk::MeshPtr& mesh,
                 bool castShadow = false, const sk::MaterialPtr& mat = models::Lit()) {
    GameObject& o = Child(parent, name, pos);
    Draw(o, mesh, mat, castShadow);
    return o;
}

// Rest placements of the soldier's parts (model space, 1.0 tall).
constexpr Vec3 kBodyPos{0.f, 0.42f, 0.f};
constexpr Vec3 kLegLPos{-0.09f, 0.42f, 0.f};
constexpr Vec3 kLegRPos{0.09f, 0.42f, 0.f};
// Measured from the body's origin, not the model's: 0.42 for the body plus 0.36 puts the arm's
// pivot 0.78 up a model 1.0 tall.
constexpr Vec3 kArmLPos{-0.245f, 0.36f, 0.f};  // on the body
constexpr Vec3 kArmRPos{0.245f, 0.36f, 0.f};
constexpr Vec3 kGunPos{0.09f, 0.2f, 0.17f};

// Rest placements of the boss's parts (model space, 5.0 tall).
constexpr Vec3 kTorsoPos{0.f, 2.0f, 0.f};
constexpr Vec3 kBossLegLPos{-0.55f, 2.0f, 0.f};
constexpr Vec3 kBossLegRPos{0.55f, 2.0f, 0.f};
// On the torso, so the pivot is 2.0 + 1.45 = 3.45 up the model.
constexpr Vec3 kBossArmLPos{-1.32f, 1.45f, 0.f};  // on the torso
constexpr Vec3 kBossArmRPos{1.32f, 1.45f, 0.f};

// The scale sits on the "Model" child and leaves the object's own transform alone. Poses and
// KeepOffOpenings look this child up by its name.
GameObject& NewModel(GameObject& object, float scale = 1.f) {
    GameObject& model = Child(object, "Model");
    model.transform().SetLocalScale(Vec3(scale));
    return model;
}

// Both sizes share one layout in model space, and the big one is scaled by 1.6 as a whole, so
// SoldierPose serves both with the same numbers. Arms and gun hang on the body and lean with it;
// the legs hang on the model and stay planted.
void DressSoldier(GameObject& object, bool big) {
    const auto& m = models::Soldier(big);
    GameObject& model = NewModel(object, big ? 1.6f : 1.f);
    GameObject& body = Part(model, "Body", kBodyPos, m.Body, true);
    Part(model, "LegL", kLegLPos, m.Leg);
    Part(model, "LegR", kLegRPos, m.Leg);
    Part(body, "ArmL", kArmLPos, m.Arm);
    Part(body, "ArmR", kArmRPos, m.Arm);
    Part(body, "Gun", kGunPos, m.Gun);
}

void DressJeep(GameObject& object) {
    GameObject& model = NewModel(object);
    Part(model, "Chassis", Vec3(0.f), models::JeepBody(), true);
}

void DressTank(GameObject& object) {
    GameObject& model = NewModel(object);
    Part(model, "Hull", Vec3(0.f), models::TankHull(), true);
    // VehiclePose writes this same placement as the turret's rest position, so the two must change
    // together. The barrel is the turret's child and follows its recoil.
    GameObject& turret = Part(model, "Turret", {0.f, 0.84f, -0.1f}, models::TankTurret());
    Part(turret, "Barrel", {0.f, 0.21f, 0.72f}, models::TankBarrel());
}

void DressGold(GameObject& object) {
    GameObject& model = NewModel(object);
    Part(model, "Pile", Vec3(0.f), models::GoldPile(), true, models::Gold());
}

void DressBoss(GameObject& object, LevelTheme theme) {
    const auto& m = models::Boss(theme);
    GameObject& model = NewModel(object);
    GameObject& torso = Part(model, "Torso", kTorsoPos, m.Torso, true);
    // In the dark its eyes and badge light up.
    if (theme == LevelTheme::Night) Part(torso, "Glow", Vec3(0.f), models::BossGlow(), false, models::Glow());
    Part(model, "BossLegL", kBossLegLPos, m.Leg);
    Part(model, "BossLegR", kBossLegRPos, m.Leg);
    Part(torso, "BossArmL", kBossArmLPos, m.Arm);
    Part(torso, "BossArmR", kBossArmRPos, m.Arm);
}

// BuildLevelScene looks up "Model" and then "Opening" by name to tell the scenery where the hole
// is; under another name no opening would be registered.
void DressHole(GameObject& object, LevelTheme theme) {
    GameObject& model = NewModel(object);
    Part(model, "Opening", Vec3(0.f), models::HoleMask(), false, models::HoleMaskMaterial());
    Part(model, "Inside", Vec3(0.f), models::HoleInside(), false, models::HoleInsideMaterial(theme));
    Part(model, "Rim", Vec3(0.f), models::HoleRim(), false);
    Part(model, "Shade", Vec3(0.f), models::HoleShade(), false, models::Unlit());
}

void DressRing(GameObject& object) {
    // On the object itself: the ring widget drives the renderer next to it. Its own material,
    // so that filling one ring never fills another.
    auto mat = std::make_shared<sk::Material>("ring_overlay", Rgb(255, 214, 48));
    mat->SetFloat("_Progress", 0.f);
    Draw(object, models::HoleRing(), mat, false);
}

void DressRocket(GameObject& object) {
    GameObject& model = NewModel(object);
    Part(model, "Body", Vec3(0.f), models::RocketBody(), true);
    Part(model, "Flame", Vec3(0.f), models::RocketFlame(), false, models::Unlit());
}

void DressGunLine(GameObject& object) {
    GameObject& model = NewModel(object);
    Part(model, "Tracer", Vec3(0.f), models::GunLine(), false, models::Unlit());
}

// Colours for a particle effect, unless its builder chose some already.
void TuneParticles(GameObject& object, Vec4 a, Vec4 b) {
    auto* ps = object.GetComponent<sk::ParticleSystem>();
    if (!ps) return;
    // Plain white without random colours counts as "not chosen". After the first tuning the colour
    // is no longer white, so a second call changes nothing.
    if (ps->RandomColor || ps->StartColor != Vec4(1.f)) return;
    ps->StartColor = a;
    ps->StartColor2 = b;
    ps->RandomColor = a != b;
}

// The pools of light round a lamp and a fire.
constexpr float kLampPool = 2.6f, kFirePool = 3.f;

// An empty mesh means the kind is not a prop; Dress relies on that to go on to its other kinds.
// Glow and pool may each be missing.
struct PropLook {
    sk::MeshPtr mesh;
    sk::MeshPtr glow = nullptr, pool = nullptr;
    float poolRadius = 0.f;
};

// A prop's model: its body, and what glows on it (a lamp, a fire) with the light it casts on the
// ground, drawn unlit and see-through.
void DressProp(GameObject& object, const PropLook& look) {
    GameObject& model = NewModel(object);
    Part(model, "Prop", Vec3(0.f), look.mesh, true);
    if (look.glow) Part(model, "Glow", Vec3(0.f), look.glow, false, models::Unlit());
    // The pool is stretched over the ground only, by its radius on x and z, while its height scale
    // stays 1.
    if (look.pool)
        Part(model, "Pool", Vec3(0.f), look.pool, false, models::Unlit())
            .transform()
            .SetLocalScale(Vec3(look.poolRadius, 1.f, look.poolRadius));
}

// A prop kind's model in a setting; no mesh for kinds that are not props.
PropLook PropModel(std::string_view kind, LevelTheme theme) {
    // Only trees and rocks change with the setting. Night falls through to the grass models.
    if (kind == "PropTree") {
        if (theme == LevelTheme::Desert) return {models::Cactus()};
        if (theme == LevelTheme::Snow) return {models::SnowPine()};
        return {models::PineTree()};
    }
    if (kind == "PropRock") {
        if (theme == LevelTheme::Desert) return {models::SandRock()};
        if (theme == LevelTheme::Snow) return {models::SnowRock()};
        return {models::Rock()};
    }
    if (kind == "PropCrate") return {models::Crate()};
    if (kind == "PropBarrier") return {models::Sandbags()};
    if (kind == "PropCactus") return {models::Cactus()};
    if (kind == "PropIce") return {models::IceBlocks()};
    if (kind == "PropLamp") return {models::LampPost(), models::LampGlow(), models::LampPool(), kLampPool};
    if (kind == "PropCampfire")
        return {models::Campfire(), models::CampfireGlow(), models::FirePool(), kFirePool};
    // The empty look has a null mesh, the sign for "not a prop".
    return {};
}

// --- Poses -----------------------------------------------------------------------------------

std::string Lower(const std::string& s) {
    std::string out = s;
    // The character is taken as unsigned because tolower is undefined for negative values, which a
    // plain char may hold outside ASCII.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// One list serves every unit, but each pose handles only some of it: a soldier has no walk, a boss
// no attack. What a pose does not handle falls to its default.
enum class Action { Idle, Falling, Ready, Attack, Win, Lose, Walk, Kick, Die };

// The first word found wins, so the order of the tests matters: "AttackReady" is Ready because
// that is tested before attack, and "RunAttack" is Attack because run comes later. A name with
// none of the words, the empty one included, is Idle.
Action ClassifyName(const std::string& state) {
    std::string s = Lower(state);
    auto has = [&](const char* w) { return s.find(w) != std::string::npos; };
    if (has("fall")) return Action::Falling;
    if (has("ready")) return Action::Ready;
    if (has("attack") || has("shoot")) return Action::Attack;
    if (has("win") || has("victory") || has("dance")) return Action::Win;
    if (has("lose") || has("defeat")) return Action::Lose;
    if (has("walk") || has("run")) return Action::Walk;
    if (has("kick")) return Action::Kick;
    if (has("die") || has("dead") || has("death")) return Action::Die;
    return Action::Idle;
}

// Every unit asks each frame, and a game has a handful of state names: the last few are kept.
Action Classify(const std::string& state) {
    struct Known {
        std::string name;
        Action action;
    };
    static std::vector<Known> known;
    for (const Known& k : known)
        if (k.name == state) return k.action;
    const Action a = ClassifyName(state);
    // The entry added first goes, however often it is used: a seventeenth name pushes out the
    // first, which is then worked out again when next asked for.
    if (known.size() >= 16) known.erase(known.begin());
    known.push_back({state, a});
    return a;
}

// A part already where the pose puts it is not written: a still pose (an idle pile of gold)
// changes nothing that is drawn.
void Set(Transform* t, Vec3 pos, Vec3 eulerDeg) {
    // A missing part is skipped, so a model without a gun or an arm can still be posed.
    if (!t) return;
    const sk::Quat rot =
        eulerDeg == Vec3(0.f) ? sk::IdentityQuat() : sk::EulerDegrees(eulerDeg.x, eulerDeg.y, eulerDeg.z);
    // The comparison is exact on purpose of the rule above: a tolerance would hold back the small
    // steps of a slow sway and make it move in jerks.
    if (t->LocalPosition() == pos && t->LocalRotation() == glm::normalize(rot)) return;
    t->SetLocalPose(pos, rot);
}

// One full turn in radians: sin(t / P * kTau) repeats whenever t grows by P, which is how the
// poses below state their periods.
constexpr float kTau = 6.2831853f;

// Eases in and out with no speed at either end: 0.25 gives about 0.16, 0.5 gives 0.5. The clamp
// makes a one-time movement hold its last position once its time is over.
float Smooth(float x) {
    x = std::clamp(x, 0.f, 1.f);
    return x * x * (3.f - 2.f * x);
}

// Each call starts from the rest placement and writes all the parts, so nothing adds up between
// frames and no angle is left over from the action before. Angles are in degrees.
void SoldierPose(Transform& model, Transform& body, Action a, float t) {
    Transform* legL = model.Find("LegL");
    Transform* legR = model.Find("LegR");
    Transform* armL = body.Find("ArmL");
    Transform* armR = body.Find("ArmR");
    Transform* gun = body.Find("Gun");
    Vec3 bodyPos = kBodyPos, bodyRot(0.f);
    // These are the resting angles. Idle sways round them, and actions without a case of their own
    // show them unchanged.
    Vec3 legLRot(0.f), legRRot(0.f), armLRot(-30.f, 0.f, -6.f), armRRot(-40.f, 0.f, 6.f);
    Vec3 gunPos = kGunPos, gunRot(35.f, 0.f, 0.f);
    float lift = 0.f;
    switch (a) {
        case Action::Idle: {
            // A breath every 1.2: the body rises by 0.008 and leans 2 degrees while both arms
            // follow by 3.
            float s = std::sin(t / 1.2f * kTau);
            bodyPos.y += 0.008f * s;
            bodyRot.x = 2.f * s;
            armLRot.x += 3.f * s;
            armRRot.x += 3.f * s;
            break;
        }
        case Action::Falling: {
            // The arms flail overhead in opposite phase: with w at 1 the left is at -140 degrees
            // and the right at -180, and with w at -1 they have changed places.
            float w = std::sin(t / 0.3f * kTau);
            armLRot = {-160.f + 20.f * w, 0.f, -25.f};
            armRRot = {-160.f - 20.f * w, 0.f, 25.f};
            legLRot = {25.f * w, 0.f, -12.f};
            legRRot = {-25.f * w, 0.f, 12.f};
            bodyRot.x = -12.f;
            gunRot = {-60.f, 0.f, 20.f * w};
            gunPos = {0.12f, 0.35f, 0.1f};
            break;
        }
        case Action::Ready:
        case Action::Attack: {
            float kick = 0.f;
            if (a == Action::Attack) {
                // A recoil on each of three shots a cycle.
                float p = std::fmod(t, 0.15f) / 0.15f;
                // The kick jumps to 1 at the start of each shot and dies away fast: halfway
                // through, at p = 0.5, it is about 0.03. The next shot therefore starts from an
                // arm that is practically at rest.
                kick = std::exp(-p * 7.f);
            }
            legLRot = {-8.f, 0.f, -7.f};
            legRRot = {10.f, 0.f, 7.f};
            armRRot = {-82.f + 6.f * kick, 0.f, 8.f};
            armLRot = {-80.f + 6.f * kick, 0.f, -32.f};
            // A full kick draws the gun back from 0.22 to 0.17, and the arms and body give way
            // with it.
            gunPos = {0.07f, 0.28f, 0.22f - 0.05f * kick};
            gunRot = {-4.f * kick, 0.f, 0.f};
            bodyRot.x = 4.f - 3.f * kick;
            // Only the waiting soldier breathes; while firing, the recoil is the movement.
            if (a == Action::Ready) bodyPos.y += 0.006f * std::sin(t / 0.8f * kTau);
            break;
        }
        case Action::Win: {
            // One hop every 0.5. Half a sine wave starts and ends at zero, so the jump from one
            // hop to the next does not show; at t = 0.25 the lift is at its top, 0.22.
            float ph = std::fmod(t, 0.5f) / 0.5f;
            lift = 0.22f * std::sin(ph * 3.1415927f);
            float wave = std::sin(t / 0.5f * kTau);
            armLRot = {-165.f, 0.f, -28.f + 10.f * wave};
            armRRot = {-165.f, 0.f, 28.f - 10.f * wave};
            // The legs are drawn up by 15 degrees at take-off and straighten until landing.
            legLRot = {-15.f * (1.f - ph), 0.f, -5.f};
            legRRot = {-15.f * (1.f - ph), 0.f, 5.f};
            gunPos = {0.1f, 0.55f, 0.0f};
            gunRot = {-80.f, 0.f, 0.f};
            break;
        }
        case Action::Lose: {
            // The slump is done at t = 0.5 and then held. Halfway, at t = 0.25, k is 0.5: the body
            // leans 16 degrees and is 0.06 lower.
            float k = Smooth(t / 0.5f);
            bodyRot.x = 32.f * k;
            bodyPos.y -= 0.12f * k;
            legLRot = {-40.f * k, 0.f, -6.f};
            legRRot = {-40.f * k, 0.f, 6.f};
            armLRot = {-10.f * k, 0.f, -4.f};
            armRRot = {-10.f * k, 0.f, 4.f};
            gunRot = {75.f * k, 0.f, 0.f};
            gunPos = {0.12f, 0.05f, 0.2f};
            // The shaking waits until the slump is over, then turns the body by up to 1.5 degrees
            // either way.
            float shake = std::sin(t * 18.f) * (t > 0.5f ? 1.5f : 0.f);
            bodyRot.y = shake;
            break;
        }
        // Walk, Kick and Die end here and leave a soldier in the resting pose.
        default:
            break;
    }
    // Written for every action, so a soldier who stops hopping comes back to the ground. The lift
    // is on the model's own position, which its scale does not multiply: small and big soldiers
    // hop equally high.
    model.SetLocalPosition({0.f, lift, 0.f});
    Set(&body, bodyPos, bodyRot);
    Set(legL, kLegLPos, legLRot);
    Set(legR, kLegRPos, legRRot);
    Set(armL, kArmLPos, armLRot);
    Set(armR, kArmRPos, armRRot);
    Set(gun, gunPos, gunRot);
}

// Like the soldier's pose, it is built afresh from the rest placement on each call. The whole
// model turns only in Die; in other actions it is set upright again.
void BossPose(Transform& model, Transform& torso, Action a, float t) {
    Transform* legL = model.Find("BossLegL");
    Transform* legR = model.Find("BossLegR");
    Transform* armL = torso.Find("BossArmL");
    Transform* armR = torso.Find("BossArmR");
    Vec3 torsoPos = kTorsoPos, torsoRot(0.f), modelRot(0.f), modelPos(0.f);
    Vec3 legLRot(0.f), legRRot(0.f), armLRot(-8.f, 0.f, -10.f), armRRot(-8.f, 0.f, 10.f);
    switch (a) {
        case Action::Walk: {
            // One stride per 1 of t. The legs swing against each other, and each arm swings
            // against the leg on its own side.
            float s = std::sin(t / 1.f * kTau);
            legLRot.x = 28.f * s;
            legRRot.x = -28.f * s;
            armLRot.x = -8.f - 24.f * s;
            armRRot.x = -8.f + 24.f * s;
            // The torso bobs twice a stride, highest when the legs pass each other and lowest when
            // they are furthest apart.
            torsoPos.y += 0.1f * std::abs(std::cos(t / 1.f * kTau));
            torsoRot = {6.f, 6.f * s, 0.f};
            break;
        }
        case Action::Kick: {
            // Wind up, kick forward, settle.
            float k;
            // k runs from 0 to -0.4, up to 1, and back to 0 at t = 1. Neighbouring pieces meet at
            // the same value (-0.4 at 0.3, 1 at 0.45), so changing one number means changing its
            // partner or the leg jumps. At t = 0.375, k is -0.4 + 1.4 * 0.5 = 0.3 and the leg is
            // at -24 degrees.
            if (t < 0.3f)
                k = -Smooth(t / 0.3f) * 0.4f;
            else if (t < 0.45f)
                k = -0.4f + 1.4f * Smooth((t - 0.3f) / 0.15f);
            else
                k = 1.f - Smooth((t - 0.45f) / 0.55f);
            legRRot.x = -80.f * k;
            legLRot.x = 10.f * k;
            torsoRot.x = -12.f * k;
            // The absolute value opens the arms outward both while the leg goes back (k below 0)
            // and while it kicks.
            armLRot = {-30.f * std::abs(k), 0.f, -35.f * std::abs(k) - 10.f};
            armRRot = {-30.f * std::abs(k), 0.f, 35.f * std::abs(k) + 10.f};
            break;
        }
        case Action::Die: {
            float k = std::clamp(t / 1.1f, 0.f, 1.f);
            // Squaring makes the fall gather speed: at t = 0.55 the boss has tipped a quarter of
            // the way, 21.5 of 86 degrees.
            k = k * k;
            // The bounce starts from zero at the moment of landing, so it joins the fall without a
            // jump, and fades out within a fraction of 1.
            float bounce = t > 1.1f ? std::exp(-(t - 1.1f) * 8.f) * std::sin((t - 1.1f) * 30.f) * 3.f : 0.f;
            modelRot.x = -86.f * k + bounce;
            armLRot = {-150.f * k, 0.f, -40.f * k - 10.f};
            armRRot = {-150.f * k, 0.f, 40.f * k + 10.f};
            legLRot.x = -15.f * k;
            legRRot.x = 10.f * k;
            break;
        }
        // Every action but Walk, Kick and Die gets this slow sway, one every 2.
        default: {
            float s = std::sin(t / 2.f * kTau);
            torsoPos.y += 0.04f * s;
            armLRot.z -= 4.f * s;
            armRRot.z += 4.f * s;
            break;
        }
    }
    Set(&model, modelPos, modelRot);
    Set(&torso, torsoPos, torsoRot);
    Set(legL, kBossLegLPos, legLRot);
    Set(legR, kBossLegRPos, legRRot);
    Set(armL, kBossArmLPos, armLRot);
    Set(armR, kBossArmRPos, armRRot);
}

void VehiclePose(Transform& model, Transform* turret, Action a, float t) {
    // Vehicles and gold wobble as they drop into the hole; a tank's turret rocks when it fires.
    Vec3 rot(0.f);
    // The two tilts run at different rates, so the wobble does not settle into a plain circle.
    if (a == Action::Falling) rot = {12.f * std::sin(t * 9.f), 0.f, 10.f * std::cos(t * 7.f)};
    Set(&model, Vec3(0.f), rot);
    if (turret) {
        // A shot every 0.45 throws the turret back by 0.08, and the push fades to about a third
        // after 0.1. In any other action k is 0, which puts the turret back at rest.
        float k = a == Action::Attack ? std::exp(-std::fmod(t, 0.45f) * 10.f) : 0.f;
        Set(turret, {0.f, 0.84f, -0.1f - 0.08f * k}, Vec3(0.f));
    }
}

// The parts that tell the kinds apart, the first of each name, in one pass over the model's.
struct UnitParts {
    Transform* model = nullptr;
    Transform *body = nullptr, *legL = nullptr, *torso = nullptr, *turret = nullptr;
    // Set by a turret, a "Pile" or a "Chassis", so gold is posed with the vehicles.
    bool vehicle = false;
};

// Only the model's direct children are looked at; arms, guns and barrels lie deeper and are found
// by the poses themselves. The pointers are borrowed from the scene and looked up afresh on each
// call.
UnitParts FindUnitParts(const GameObject& root) {
    UnitParts p;
    p.model = root.transform().Find("Model");
    if (!p.model) return p;
    for (Transform* part : p.model->Children()) {
        const std::string& name = part->gameObject().Name();
        Transform** slot = name == "Body"     ? &p.body
                           : name == "LegL"   ? &p.legL
                           : name == "Torso"  ? &p.torso
                           : name == "Turret" ? &p.turret
                                              : nullptr;
        if (slot && !*slot) *slot = part;
        p.vehicle = p.vehicle || slot == &p.turret || name == "Pile" || name == "Chassis";
    }
    return p;
}

// One function fits all the kinds, since a shared controller can hold only one.
void UnitPose(GameObject& root, const std::string& state, float time) {
    const UnitParts p = FindUnitParts(root);
    if (!p.model) return;
    Action a = Classify(state);
    // A rocket's model has a "Body" too, so the leg is needed to know a soldier.
    if (p.body && p.legL) {
        SoldierPose(*p.model, *p.body, a, time);
    } else if (p.torso) {
        BossPose(*p.model, *p.torso, a, time);
    } else if (p.vehicle) {
        VehiclePose(*p.model, p.turret, a, time);
    }
}

// Soldiers and the boss always move; a vehicle or gold only while falling, a turret only while
// firing; a model with no posed parts never.
bool UnitPoseIsStill(const GameObject& root, const std::string& state) {
    // The tests follow UnitPose's branches in the same order. A kind added there needs its answer
    // here, or its movement could be reported as still.
    const UnitParts p = FindUnitParts(root);
    if (!p.model) return true;
    if ((p.body && p.legL) || p.torso) return false;
    if (!p.vehicle) return true;
    const Action a = Classify(state);
    return a != Action::Falling && !(p.turret && a == Action::Attack);
}

bool HasPoses(std::string_view kind) {
    return kind == "SmallSoldier" || kind == "BigSoldier" || kind == "Boss" || kind == "Tank" ||
           kind == "Jeep" || kind == "Gold";
}

void InstallPose(GameObject& object, std::string_view kind) {
    if (!HasPoses(kind)) return;
    auto* animator = object.GetComponent<sk::Animator>();
    // The animator and its controller must be on the object before Dress is called; without them
    // the model is built but gets no pose.
    if (!animator || !animator->Controller()) return;
    // Controllers are shared between kinds; the pose tells the kinds apart by their parts.
    if (!animator->Controller()->Pose) {
        // Both functions are set together, and only when the controller has no pose yet, so one
        // supplied earlier stays, along with its own test for stillness.
        animator->Controller()->Pose = UnitPose;
        animator->Controller()->PoseIsStill = UnitPoseIsStill;
    }
}

}  // namespace

void Dress(GameObject& object, std::string_view kind) {
    Dress(object, kind, LevelTheme::Grass);
}

// Props are tried first and return at once, as they have no poses. An unknown kind changes
// nothing. Each call adds a new "Model" rather than replacing one, so an object is dressed once.
void Dress(GameObject& object, std::string_view kind, LevelTheme theme) {
    if (PropLook prop = PropModel(kind, theme); prop.mesh) {
        DressProp(object, prop);
        return;
    }
    if (kind == "Ground") {
        DressGround(object, 40.f, -35.f, 75.f, theme);
    } else if (kind == "Hole") {
        DressHole(object, theme);
    } else if (kind == "HoleRing") {
        DressRing(object);
    } else if (kind == "SmallSoldier" || kind == "BigSoldier") {
        DressSoldier(object, kind == "BigSoldier");
    } else if (kind == "Jeep") {
        DressJeep(object);
    } else if (kind == "Tank") {
        DressTank(object);
    } else if (kind == "Gold") {
        DressGold(object);
    } else if (kind == "Boss") {
        DressBoss(object, theme);
    } else if (kind == "Rocket") {
        DressRocket(object);
    } else if (kind == "GunLine") {
        DressGunLine(object);
    } else if (kind == "Explosion") {
        // The effect kinds only recolour a particle system that is already there; without one the
        // call does nothing.
        TuneParticles(object, Rgb(255, 200, 60), Rgb(240, 80, 30));
    } else if (kind == "GroundSmack") {
        TuneParticles(object, Rgb(210, 180, 130, 230), Rgb(170, 140, 100, 200));
    } else if (kind == "MuzzleFlash") {
        TuneParticles(object, Rgb(255, 240, 150), Rgb(255, 170, 50));
    } else if (kind == "WinEffect") {
        TuneParticles(object, Rgb(255, 90, 90), Rgb(90, 170, 255));
    } else if (kind == "BulletImpact") {
        TuneParticles(object, Rgb(255, 230, 120), Rgb(255, 150, 40));
        GameObject& model = NewModel(object);
        Part(model, "Marker", Vec3(0.f), models::ImpactMarker());
    } else {
        return;
    }
    InstallPose(object, kind);
}

// Needs a prop that Dress has already given its model, and returns without effect on one that has
// none.
void KeepOffOpenings(GameObject& prop, std::string_view kind, SceneryClearance& clearance) {
    Transform* model = prop.transform().Find("Model");
    if (!model) return;
    // Most props lack a glow and a pool; a part that is not found is passed over.
    for (const char* part : {"Prop", "Glow", "Pool"}) {
        Transform* t = model->Find(part);
        auto* r = t ? t->gameObject().GetComponent<sk::MeshRenderer>() : nullptr;
        // A pool's size is its scale.
        if (r) clearance.AddScenery(*r, std::string_view(part) == "Pool" ? 1.f : PropFootprint(kind));
    }
}

// A prop's reach at scale 1, by kind alone, and 0 for unknown kinds. DressGround passes its own
// numbers for the same models, so a changed size has to be changed there as well.
float PropFootprint(std::string_view kind) {
    if (kind == "PropTree") return 1.1f;
    if (kind == "PropRock") return 0.95f;
    if (kind == "PropCrate") return 0.6f;
    if (kind == "PropBarrier") return 1.6f;
    if (kind == "PropCactus") return 0.75f;
    if (kind == "PropIce") return 0.85f;
    if (kind == "PropLamp") return 0.35f;
    if (kind == "PropCampfire") return 0.7f;
    return 0.f;
}

namespace {

// The scenery round a field in a setting: a wall along the sides, two kinds of tree in rows
// behind it, rocks and crates between, hills far out.
struct EdgeKit {
    sk::MeshPtr barrier, treeA, treeB, rock, crate, hill;
    // At scale 1; rockR also serves the second tree, which in the desert is a rock.
    float treeR, rockR, crateR;  // footprints
    float treeShare;             // of the tree slots that get a tree
};

// The values are matched to the fields by position, so a field added or moved in EdgeKit shifts
// each list here.
EdgeKit KitOf(LevelTheme theme) {
    switch (theme) {
        case LevelTheme::Desert:
            return {models::Sandbags(),
                    models::Cactus(),
                    models::SandRock(),
                    models::SandRock(),
                    models::Crate(),
                    models::Hill(theme),
                    0.75f,
                    1.f,
                    0.6f,
                    0.55f};
        case LevelTheme::Snow:
            return {models::Sandbags(),
                    models::SnowPine(),
                    models::SnowPine(),
                    models::SnowRock(),
                    models::IceBlocks(),
                    models::Hill(theme),
                    1.1f,
                    0.95f,
                    0.85f,
                    1.f};
        // Night takes the grass scenery; its lamps and fires are added by DressGround.
        case LevelTheme::Night:
        case LevelTheme::Grass:
        default:
            return {models::Sandbags(),
                    models::PineTree(),
                    models::RoundTree(),
                    models::Rock(),
                    models::Crate(),
                    models::Hill(theme),
                    1.1f,
                    0.95f,
                    0.6f,
                    1.f};
    }
}

}  // namespace

// The same size and setting always give the same scenery. The clearance component stays on the
// object, where BuildLevelScene picks it up to add the level's props and the hole's opening.
void DressGround(GameObject& object, float width, float zMin, float zMax, LevelTheme theme) {
    // Written as negated tests so that a NaN size is turned away too; the object is then left
    // without a model.
    if (!(width > 0.f) || !(zMax > zMin)) return;
    GameObject& model = NewModel(object);
    Part(model, "Field", Vec3(0.f), models::Ground(width, zMin, zMax, theme), false,
         models::GroundMaterial());

    // Props just outside the field: sandbags along the sides, then trees and rocks, crates at
    // the corners, hills on the horizon. Placed from a fixed hash, the same every time. What a
    // hole's opening can reach is kept off it (the scene names the openings).
    auto& clearance = object.GetComponent<SceneryClearance>() ? *object.GetComponent<SceneryClearance>()
                                                              : object.AddComponent<SceneryClearance>();
    const EdgeKit kit = KitOf(theme);
    GameObject& props = Child(model, "Props");
    const float hx = width * 0.5f;
    auto place = [&](const sk::MeshPtr& mesh, Vec3 pos, float yaw, float scale, float footprint,
                     bool shadow = true, const sk::MaterialPtr& mat = models::Lit()) -> GameObject& {
        GameObject& p = Child(props, "Prop", pos);
        p.transform().SetLocalRotation(sk::EulerDegrees(0.f, yaw, 0.f));
        p.transform().SetLocalScale(Vec3(scale));
        auto& r = Draw(p, mesh, mat, shadow);
        // A footprint of 0 keeps a piece out of the clearance altogether, as for the hills. Light
        // pools pass 1, since their scale already is their radius.
        if (footprint > 0.f) clearance.AddScenery(r, footprint);
        return p;
    };
    const float length = zMax - zMin;
    for (float side : {-1.f, 1.f}) {
        // For the field from -35 to 75 this gives 14 slots a side, from z = -32 to 65.5.
        for (float z = zMin + 3.f; z < zMax - 2.f; z += 7.5f) {
            // The slot's seed, 75 higher from one slot to the next, with the right side moved up
            // by 5000. Each choice below adds its own offset to it, so no two share a number; an
            // offset of 75 or 76 would repeat the next slot's first two.
            uint32_t h = static_cast<uint32_t>((z - zMin) * 10.f) + (side > 0 ? 5000u : 0u);
            place(kit.barrier, {side * (hx + 1.2f), 0.f, z + Hash01(h) * 2.f},
                  90.f + 8.f * (Hash01(h + 1) - 0.5f), 1.f, 1.6f);
            // Trees in loose rows behind the sandbags.
            for (int row = 0; row < 3; ++row) {
                if (Hash01(h + 80 + row) >= kit.treeShare) continue;
                // Rows are 3.2 apart and shift by at most 1.5 for hashes up to 1, so they do not
                // run into each other. With a width of 40 they start at 23.5, 26.7 and 29.9 from
                // the middle.
                float x = side * (hx + 3.5f + static_cast<float>(row) * 3.2f + Hash01(h + 10 + row) * 1.5f);
                float zz = z + Hash01(h + 20 + row) * 6.f;
                float sc = 0.9f + Hash01(h + 30 + row) * 0.6f;
                bool first = Hash01(h + 40 + row) < 0.55f;
                place(first ? kit.treeA : kit.treeB, {x, 0.f, zz}, Hash01(h + 50 + row) * 360.f, sc,
                      first ? kit.treeR : kit.rockR);
            }
            // Rocks and crates stand between the sandbags, 1.2 outside the field, and the first
            // row of trees at 3.5.
            if (Hash01(h + 60) < 0.45f)
                place(kit.rock, {side * (hx + 2.3f), 0.f, z + 3.5f}, Hash01(h + 61) * 360.f,
                      0.7f + Hash01(h + 62) * 0.6f, kit.rockR);
            if (Hash01(h + 70) < 0.3f)
                place(kit.crate, {side * (hx + 2.2f), 0.f, z + 5.5f}, Hash01(h + 71) * 40.f, 1.f, kit.crateR);
            // At night, lamps light the field's sides.
            if (theme == LevelTheme::Night && static_cast<int>((z - zMin) / 7.5f) % 2 == 0) {
                Vec3 at{side * (hx + 2.6f), 0.f, z + 1.2f};
                place(models::LampPost(), at, 0.f, 1.f, 0.35f);
                place(models::LampGlow(), at, 0.f, 1.f, 0.35f, false, models::Unlit());
                place(models::LampPool(), at, 0.f, kLampPool, 1.f, false, models::Unlit());
            }
        }
    }
    // The near and far ends of the field.
    for (float end : {zMin - 1.5f, zMax + 1.5f}) {
        for (float x = -hx + 2.f; x <= hx - 2.f; x += 4.f) {
            // The sign of end tells the far end from the near one, here and below, which takes a
            // field that lies across z = 0.
            uint32_t h = static_cast<uint32_t>((x + hx) * 10.f + (end > 0 ? 9000.f : 7000.f));
            if (Hash01(h) < 0.6f) {
                place(kit.barrier, {x, 0.f, end}, 0.f, 1.f, 1.6f);
            } else if (theme == LevelTheme::Night) {
                // Camp fires behind the lines.
                Vec3 at{x + 0.4f, 0.f, end + (end > 0 ? 0.6f : -0.6f)};
                place(models::Campfire(), at, Hash01(h + 1) * 360.f, 1.f, 0.7f);
                place(models::CampfireGlow(), at, 0.f, 1.f, 0.7f, false, models::Unlit());
                place(models::FirePool(), at, 0.f, kFirePool, 1.f, false, models::Unlit());
            } else {
                place(kit.crate, {x, 0.f, end}, Hash01(h + 1) * 30.f, 0.9f, kit.crateR);
                place(kit.crate, {x + 0.9f, 0.f, end + 0.2f}, Hash01(h + 2) * 30.f, 0.8f, kit.crateR);
            }
        }
        // This row reaches 4 past the field on both sides, to close the corners.
        for (float x = -hx - 4.f; x <= hx + 4.f; x += 3.6f) {
            uint32_t h = static_cast<uint32_t>((x + hx) * 13.f + (end > 0 ? 19000.f : 17000.f));
            if (Hash01(h + 5) >= kit.treeShare) continue;
            // Trees stand 4 to 8 beyond the end, away from the field: for an end at 76.5, between
            // 80.5 and 84.5.
            float zz = end + (end > 0 ? 4.f : -4.f) + Hash01(h) * 4.f * (end > 0 ? 1.f : -1.f);
            bool first = Hash01(h + 1) < 0.5f;
            place(first ? kit.treeA : kit.treeB, {x, 0.f, zz}, Hash01(h + 2) * 360.f,
                  1.f + Hash01(h + 3) * 0.5f, first ? kit.treeR : kit.rockR);
        }
    }
    // Hills far out, beyond any hole's reach.
    for (int i = 0; i < 10; ++i) {
        float a = static_cast<float>(i) / 10.f;
        // Spreads the ten hills from -100 to 80 in steps of 20.
        float x = (a - 0.5f) * 200.f;
        float z = zMax + 45.f + Hash01(12000u + i) * 40.f;
        float sc = 14.f + Hash01(12100u + i) * 16.f;
        place(kit.hill, {x, -0.5f, z}, Hash01(12200u + i) * 360.f, sc, 0.f, false);
    }
    for (float side : {-1.f, 1.f}) {
        for (int i = 0; i < 5; ++i) {
            // The middle of each fifth of the field's length: for 110 from -35 the first is at
            // -24.
            float z = zMin + length * (static_cast<float>(i) + 0.5f) / 5.f;
            float sc = 12.f + Hash01(13000u + i + (side > 0 ? 50u : 0u)) * 10.f;
            // Larger hills stand further out, by 0.4 of their scale, so their near slopes do not
            // close in on the field.
            place(kit.hill, {side * (hx + 30.f + sc * 0.4f), -0.5f, z}, 0.f, sc, 0.f, false);
        }
    }
}

const SceneLook& LookOf(LevelTheme theme) {
    // The rows stand in the order of LevelTheme's values, which pick them by index, and each lists
    // SceneLook's fields in order. A new setting needs its row in the matching place.
    static const SceneLook looks[] = {
        // Grass: a clear blue day.
        {{0.53f, 0.75f, 0.92f, 1.f},
         {0.7415f, 0.8625f, 0.956f},
         50.f,
         200.f,
         1.f,
         {1.f, 0.97f, 0.9f},
         1.f,
         0.45f,
         {0.665f, 0.815f, 0.96f},
         {0.55f, 0.5f, 0.4f},
         {50.f, -30.f, 0.f}},
        // Desert: a high hot sun and a warm haze on the horizon.
        {{0.5f, 0.68f, 0.86f, 1.f},
         {0.9f, 0.78f, 0.62f},
         40.f,
         200.f,
         1.f,
         {1.f, 0.94f, 0.8f},
         1.f,
         0.5f,
         {0.74f, 0.8f, 0.88f},
         {0.7f, 0.58f, 0.42f},
         {60.f, -20.f, 0.f}},
        // Snow: an overcast sky, soft light, a white mist far out.
        {{0.62f, 0.7f, 0.8f, 1.f},
         {0.86f, 0.89f, 0.94f},
         30.f,
         180.f,
         1.f,
         {0.92f, 0.95f, 1.f},
         0.9f,
         0.55f,
         {0.78f, 0.84f, 0.94f},
         {0.7f, 0.72f, 0.78f},
         {42.f, -40.f, 0.f}},
        // Night: a moonlit field under a deep blue sky.
        {{0.05f, 0.07f, 0.16f, 1.f},
         {0.12f, 0.15f, 0.27f},
         30.f,
         170.f,
         1.f,
         {0.86f, 0.9f, 1.f},
         1.15f,
         0.5f,
         {0.46f, 0.52f, 0.76f},
         {0.24f, 0.22f, 0.28f},
         {55.f, 25.f, 0.f}},
    };
    return looks[static_cast<int>(theme)];
}

// Sky and fog come from the same row as the light, so the two must be dressed with one setting to
// match.
void DressSky(sk::Camera& camera, LevelTheme theme) {
    const SceneLook& l = LookOf(theme);
    camera.ClearColor = l.Clear;
    camera.FogColor = l.FogColor;
    camera.FogStart = l.FogStart;
    camera.FogEnd = l.FogEnd;
    camera.FogAmount = l.FogAmount;
}

void DressLight(sk::DirectionalLight& light, LevelTheme theme) {
    const SceneLook& l = LookOf(theme);
    light.Color = l.LightColor;
    light.Intensity = l.LightIntensity;
    light.Ambient = l.Ambient;
    light.SkyAmbient = l.SkyAmbient;
    light.GroundAmbient = l.GroundAmbient;
    // Replaces whatever direction the light had, including the one BuildLevelScene gives it first.
    light.transform().SetRotation(sk::EulerDegrees(l.LightEuler.x, l.LightEuler.y, l.LightEuler.z));
}

// Kinds without poses get an empty function, to be tested before it is called.
PoseFunction PoseFor(std::string_view kind) {
    if (!HasPoses(kind)) return {};
    return UnitPose;
}

bool PoseIsStill(const sk::GameObject& root, const std::string& state) {
    return UnitPoseIsStill(root, state);
}

}  // namespace art
