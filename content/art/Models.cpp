/*
 * Builds the art of the game in code: low-poly soldiers, vehicles, a boss, props, the battlefield
 * and the materials they are drawn with. Mesh functions pair a name, a seed and a build lambda,
 * and the lambda fills the mesh through a MeshBuilder when it is first drawn. Results sit in
 * function-local statics, so repeated calls return the same shared object; the battlefield instead
 * comes from a locked cache keyed by size and setting. Tables for the settings are indexed by the
 * numeric value of LevelTheme, so their order must stay Grass, Desert, Snow, Night. Parts drawn
 * together, such as a lamp and its glow, share one origin and rely on matching coordinates.
 */
#include "content/art/Models.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "content/art/MeshBuilder.h"

namespace art::models {

using sk::Mat4;
using sk::Vec3;
using sk::Vec4;

namespace {

// A model's mesh, made when first drawn: a headless run builds scenes full of units and draws
// none of them.
sk::MeshPtr WhenDrawn(std::string name, uint32_t seed, std::function<void(MeshBuilder&)> build) {
    // The mesh returned here has a name but no geometry yet. Code that needs its faces before the
    // first draw can't count on them being there.
    auto mesh = std::make_shared<sk::Mesh>();
    mesh->name = std::move(name);
    // The lambda runs long after the caller has returned, so it owns its seed and build function,
    // and build functions must capture by value. Each build gets its own MeshBuilder, so a
    // transform or jitter set for one model can't leak into the next.
    mesh->MakeWhenDrawn([seed, build = std::move(build)](sk::Mesh& m) {
        MeshBuilder b(seed);
        build(b);
        b.BuildInto(m);
    });
    return mesh;
}

// These helpers are multiplied with the last step on the left: Translate(t) * RotZ(a) turns a part
// about its own origin and then moves it. Swapping the two would swing the part around the model's
// origin instead.
Mat4 Translate(Vec3 t) {
    return glm::translate(Mat4(1.f), t);
}
// At 90 degrees +y turns to +z, which is how cylinders, built upwards along y, are laid along a
// model's length. At -90 degrees they point backwards along -z.
Mat4 RotX(float deg) {
    return glm::rotate(Mat4(1.f), glm::radians(deg), Vec3(1, 0, 0));
}
// At 90 degrees a point (x, z) goes to (z, -x), so +x turns to -z.
Mat4 RotY(float deg) {
    return glm::rotate(Mat4(1.f), glm::radians(deg), Vec3(0, 1, 0));
}
// At 90 degrees +y turns to -x, which lays a cylinder across the model, as for wheels.
Mat4 RotZ(float deg) {
    return glm::rotate(Mat4(1.f), glm::radians(deg), Vec3(0, 0, 1));
}

// Colours of one kind of soldier. The constants below fill it by position, so moving a field
// without reordering them would silently swap colours.
struct Palette {
    Vec4 uniform, uniformDark, helmet, skin, boots, gun, belt, pack, accent;
};

const Palette kSmall{Rgb(104, 158, 62),  Rgb(78, 122, 48),  Rgb(70, 104, 44),
                     Rgb(246, 196, 150), Rgb(70, 50, 36),   Rgb(40, 40, 46),
                     Rgb(120, 84, 46),   Rgb(140, 118, 70), Rgb(250, 220, 90)};
const Palette kBig{Rgb(52, 98, 196), Rgb(38, 70, 150), Rgb(30, 44, 92),  Rgb(236, 180, 136), Rgb(40, 36, 40),
                   Rgb(34, 34, 40),  Rgb(60, 60, 70),  Rgb(80, 90, 110), Rgb(255, 140, 40)};

}  // namespace

// --- Soldiers: pivots at the hips (legs, body) and shoulders (arms); 1.0 tall at scale 1.
const SoldierMeshes& Soldier(bool big) {
    // Makes the four parts of one kind of soldier. Although p is a reference, [=] copies the whole
    // Palette into each lambda, so the deferred builds don't depend on the argument's lifetime.
    auto make = [](const Palette& p, bool heavy, uint32_t seed) {
        SoldierMeshes m;
        // The parts use seed, seed + 10, seed + 20 and seed + 30: 11 to 41 for the small soldier
        // and 57 to 87 for the big one, so no two parts start from the same seed.
        m.Body = WhenDrawn(heavy ? "BigSoldierBody" : "SoldierBody", seed, [=](MeshBuilder& b) {
            // Torso from the hips up.
            b.TaperedBox({0.f, 0.19f, 0.f}, {0.38f, 0.38f, 0.24f}, 0.92f, p.uniform);
            // Boxes are given by centre and full size: this belt spans y from -0.01 to 0.05 and is
            // 0.02 wider and deeper than the torso, so it shows around it.
            b.Box({0.f, 0.02f, 0.f}, {0.40f, 0.06f, 0.26f}, p.belt);
            b.Box({0.f, 0.21f, -0.16f}, {0.28f, 0.28f, 0.1f}, p.pack);
            if (heavy) {
                // A vest and an armband mark the heavy soldier.
                b.Box({0.f, 0.2f, 0.02f}, {0.42f, 0.26f, 0.26f}, p.belt);
                b.Box({0.f, 0.2f, 0.135f}, {0.14f, 0.1f, 0.02f}, p.accent);
            } else {
                // The torso's front is at z = 0.12 at its foot; this badge reaches 0.135 and so
                // stands out from it.
                b.Box({0.1f, 0.26f, 0.125f}, {0.07f, 0.05f, 0.02f}, p.accent);
            }
            b.Box({0.f, 0.41f, 0.f}, {0.1f, 0.06f, 0.1f}, p.skin);
            // Head with a helmet and a face.
            b.Sphere({0.f, 0.53f, 0.f}, {0.13f, 0.13f, 0.13f}, 8, 5, p.skin);
            b.Sphere({0.f, 0.585f, -0.01f}, {0.155f, 0.11f, 0.16f}, 8, 4, p.helmet);
            // The brim is 0.34 across while the helmet's radii give 0.31 by 0.32, so a thin edge
            // shows all round.
            b.Box({0.f, 0.545f, 0.01f}, {0.34f, 0.025f, 0.34f}, p.helmet);
            // The eyes reach z = 0.135, just past the head's radius of 0.13. They also fix the
            // model's facing, which is +z, and the boots, pack and gun follow it.
            b.Box({-0.045f, 0.53f, 0.125f}, {0.03f, 0.035f, 0.02f}, Rgb(30, 30, 40));
            b.Box({0.045f, 0.53f, 0.125f}, {0.03f, 0.035f, 0.02f}, Rgb(30, 30, 40));
        });
        m.Arm = WhenDrawn(heavy ? "BigSoldierArm" : "SoldierArm", seed + 10, [=](MeshBuilder& b) {
            // The arm hangs down from y = 0.01, so rotating the mesh about its origin swings it
            // from the shoulder. Moving this box along y would move the joint.
            b.Box({0.f, -0.14f, 0.f}, {0.11f, 0.3f, 0.12f}, p.uniformDark);
            b.Box({0.f, -0.32f, 0.01f}, {0.1f, 0.09f, 0.11f}, p.skin);
        });
        m.Leg = WhenDrawn(heavy ? "BigSoldierLeg" : "SoldierLeg", seed + 20, [=](MeshBuilder& b) {
            // The leg starts at the hip, y = 0, and its sole is at -0.37 - 0.05 = -0.42. At scale
            // 1 the hips must therefore stand 0.42 above the ground for the boots to touch it.
            b.Box({0.f, -0.17f, 0.f}, {0.145f, 0.34f, 0.16f}, p.uniformDark);
            // Shifted 0.035 forward so the heel stays flush with the back of the leg at z = -0.08
            // while the toe reaches 0.15.
            b.Box({0.f, -0.37f, 0.035f}, {0.16f, 0.1f, 0.23f}, p.boots);
        });
        m.Gun = WhenDrawn(heavy ? "BigSoldierGun" : "SoldierGun", seed + 30, [=](MeshBuilder& b) {
            // Both guns point along +z with the stock behind the origin. The heavy one reaches z =
            // 0.52 and the light one 0.3, which matters when a muzzle position is chosen to go
            // with them.
            if (heavy) {
                // A heavy machine gun.
                b.Box({0.f, 0.f, 0.12f}, {0.09f, 0.11f, 0.46f}, p.gun);
                b.Box({0.f, 0.01f, 0.42f}, {0.05f, 0.05f, 0.2f}, p.gun);
                b.Box({0.f, -0.08f, 0.1f}, {0.06f, 0.1f, 0.1f}, Rgb(90, 80, 60));
                b.Box({0.f, 0.f, -0.16f}, {0.08f, 0.09f, 0.14f}, Rgb(90, 64, 40));
            } else {
                b.Box({0.f, 0.f, 0.1f}, {0.06f, 0.08f, 0.4f}, p.gun);
                b.Box({0.f, -0.07f, 0.12f}, {0.045f, 0.1f, 0.06f}, p.gun);
                b.Box({0.f, -0.01f, -0.14f}, {0.05f, 0.08f, 0.12f}, Rgb(120, 80, 44));
            }
        });
        return m;
    };
    // The first call makes both sets whichever is asked for. That costs little, since their
    // geometry waits for a draw, and the returned references stay valid for the rest of the run.
    static const SoldierMeshes small = make(kSmall, false, 11);
    static const SoldierMeshes bigOne = make(kBig, true, 57);
    return big ? bigOne : small;
}

// --- Jeep: 1.4 wide, 2.4 long, khaki with dark wheels and a mounted gun.
const sk::MeshPtr& JeepBody() {
    // Front is +z, with the headlamps at z = 1.19, and the ground is y = 0, where the wheels rest.
    static const sk::MeshPtr mesh = WhenDrawn("Jeep", 101, [](MeshBuilder& b) {
        Vec4 body = Rgb(200, 170, 84), dark = Rgb(150, 126, 60), tyre = Rgb(36, 36, 38),
             rim = Rgb(150, 150, 150);
        b.Box({0.f, 0.48f, 0.f}, {1.3f, 0.32f, 2.3f}, body);
        b.Box({0.f, 0.7f, 0.72f}, {1.2f, 0.14f, 0.84f}, body, dark);
        b.Box({0.f, 0.62f, 1.16f}, {1.1f, 0.22f, 0.06f}, Rgb(70, 70, 70));
        b.Box({-0.42f, 0.66f, 1.19f}, {0.16f, 0.1f, 0.03f}, Rgb(255, 246, 190));
        b.Box({0.42f, 0.66f, 1.19f}, {0.16f, 0.1f, 0.03f}, Rgb(255, 246, 190));
        // Windscreen frame and glass.
        b.Box({0.f, 0.98f, 0.3f}, {1.22f, 0.05f, 0.05f}, dark);
        b.Box({-0.6f, 0.84f, 0.3f}, {0.05f, 0.3f, 0.05f}, dark);
        b.Box({0.6f, 0.84f, 0.3f}, {0.05f, 0.3f, 0.05f}, dark);
        b.Box({0.f, 0.84f, 0.3f}, {1.12f, 0.24f, 0.02f}, Rgb(150, 205, 235, 255));
        // Seats.
        b.Box({-0.32f, 0.7f, -0.2f}, {0.42f, 0.1f, 0.4f}, Rgb(90, 60, 40));
        b.Box({0.32f, 0.7f, -0.2f}, {0.42f, 0.1f, 0.4f}, Rgb(90, 60, 40));
        // Roll bar and a gun mount at the back.
        b.Box({0.f, 1.12f, -0.55f}, {1.25f, 0.06f, 0.06f}, dark);
        // The posts span y from 0.63 to 1.13: they sink 0.01 into the body's top at 0.64 and end
        // inside the roll bar, so no gap shows at either end.
        b.Box({-0.61f, 0.88f, -0.55f}, {0.06f, 0.5f, 0.06f}, dark);
        b.Box({0.61f, 0.88f, -0.55f}, {0.06f, 0.5f, 0.06f}, dark);
        // The post rises from the body's top at 0.64 to 1.2, a little into the gun, whose
        // underside is at 1.18.
        b.Cylinder({0.f, 0.64f, -0.55f}, 0.05f, 0.56f, 6, Rgb(60, 60, 60));
        b.Box({0.f, 1.24f, -0.4f}, {0.1f, 0.12f, 0.6f}, Rgb(40, 40, 46));
        // Wheels along x, and a spare on the back.
        for (float x : {-0.66f, 0.66f}) {
            for (float z : {-0.78f, 0.8f}) {
                // The turn lays the wheel's axis along x, and the centre height of 0.3 equals the
                // tyre's radius, so the wheel just touches the ground. Change the two together.
                b.SetTransform(Translate({x, 0.3f, z}) * RotZ(90.f));
                b.Cylinder({0.f, -0.12f, 0.f}, 0.3f, 0.24f, 10, tyre);
                // The rim is 0.26 long against the tyre's 0.24, so it stands out 0.01 on each side
                // and can be seen from both.
                b.Cylinder({0.f, -0.13f, 0.f}, 0.14f, 0.26f, 6, rim);
            }
        }
        // The spare's axis lies along z. It spans z from -1.26 to -1.12, which sinks it slightly
        // into the body's back at -1.15 so it looks fastened on.
        b.SetTransform(Translate({0.f, 0.55f, -1.2f}) * RotX(90.f));
        b.Cylinder({0.f, -0.06f, 0.f}, 0.26f, 0.14f, 10, tyre);
        b.ResetTransform();
    });
    return mesh;
}

// --- Tank: 2.0 wide, 3.0 long; hull and tracks here, turret and barrel move on their own.
const sk::MeshPtr& TankHull() {
    // The hull carries nothing that turns or recoils. Its tracks have their lower edge at y = 0.1,
    // not 0, which whoever places the tank has to allow for.
    static const sk::MeshPtr mesh = WhenDrawn("TankHull", 202, [](MeshBuilder& b) {
        Vec4 green = Rgb(96, 128, 64), dark = Rgb(70, 96, 48), track = Rgb(48, 48, 50),
             wheel = Rgb(86, 90, 80);
        b.Box({0.f, 0.62f, -0.05f}, {1.55f, 0.44f, 2.7f}, green);
        // Sloped front plate.
        b.Quad({-0.775f, 0.4f, 1.3f}, {0.775f, 0.4f, 1.3f}, {0.775f, 0.84f, 1.0f}, {-0.775f, 0.84f, 1.0f},
               green);
        // Camouflage patches on the deck.
        b.Box({-0.35f, 0.845f, 0.4f}, {0.5f, 0.01f, 0.6f}, dark);
        // The patches rest on the deck at y = 0.84 and are 0.01 thick. Lying flush with the deck,
        // they would flicker against it.
        b.Box({0.4f, 0.845f, -0.6f}, {0.45f, 0.01f, 0.7f}, Rgb(120, 100, 60));
        b.Box({-0.2f, 0.845f, -1.0f}, {0.6f, 0.01f, 0.35f}, dark);
        for (float x : {-0.86f, 0.86f}) {
            b.Box({x, 0.36f, 0.f}, {0.36f, 0.52f, 3.0f}, track);
            b.Box({x, 0.66f, 0.f}, {0.42f, 0.06f, 3.05f}, dark);
            for (int i = 0; i < 5; ++i) {
                // Five wheels centred on the track: z runs -1.15, -0.575, 0, 0.575, 1.15.
                float z = -1.15f + 0.575f * static_cast<float>(i);
                // The 0.19 pushes each wheel outwards, away from the hull. On the right its disc
                // ends at 0.86 + 0.19 + 0.02 = 1.07, beyond the track's face at 1.04 and level
                // with the edge of the guard above.
                b.SetTransform(Translate({x + (x < 0 ? -0.19f : 0.19f), 0.3f, z}) * RotZ(90.f));
                b.Cylinder({0.f, -0.02f, 0.f}, 0.2f, 0.04f, 8, wheel);
                // The next side's track and guard, and the rear plate after the loop, are given in
                // hull coordinates, so the wheel's transform must not stay set.
                b.ResetTransform();
            }
        }
        b.Box({0.f, 0.5f, -1.42f}, {1.4f, 0.3f, 0.1f}, dark);
    });
    return mesh;
}

const sk::MeshPtr& TankTurret() {
    static const sk::MeshPtr mesh = WhenDrawn("TankTurret", 203, [](MeshBuilder& b) {
        Vec4 green = Rgb(104, 138, 70), dark = Rgb(70, 96, 48);
        // The turret's foot is at y = -0.01, so its origin is the point on the deck about which it
        // turns, and the slight sink hides the joint. The box is centred 0.05 behind that axis.
        b.TaperedBox({0.f, 0.2f, -0.05f}, {1.15f, 0.42f, 1.35f}, 0.82f, green);
        // The hatch starts at y = 0.41, exactly the height of the turret's roof.
        b.Cylinder({0.25f, 0.41f, -0.25f}, 0.22f, 0.08f, 8, dark);
        b.Box({0.f, 0.2f, 0.62f}, {0.4f, 0.3f, 0.2f}, dark);
        b.Box({-0.45f, 0.3f, -0.5f}, {0.22f, 0.16f, 0.3f}, Rgb(120, 100, 60));
        // A white star so it reads as friendly armour.
        b.Box({-0.58f, 0.22f, 0.f}, {0.02f, 0.2f, 0.2f}, Rgb(240, 240, 230));
        b.Box({0.58f, 0.22f, 0.f}, {0.02f, 0.2f, 0.2f}, Rgb(240, 240, 230));
    });
    return mesh;
}

const sk::MeshPtr& TankBarrel() {
    static const sk::MeshPtr mesh = WhenDrawn("TankBarrel", 204, [](MeshBuilder& b) {
        // With y turned to +z, the heights below read as distances from the barrel's pivot: the
        // tube runs from 0 to 1.55 and the muzzle from 1.45 to 1.75, overlapping by 0.1.
        b.SetTransform(RotX(90.f));
        b.Cylinder({0.f, 0.f, 0.f}, 0.09f, 1.55f, 8, Rgb(80, 104, 56));
        b.Cylinder({0.f, 1.45f, 0.f}, 0.13f, 0.3f, 8, Rgb(60, 74, 44));
    });
    return mesh;
}

// --- Gold: a pile of bars and coins, about 1.0 wide and 0.6 tall.
const sk::MeshPtr& GoldPile() {
    static const sk::MeshPtr mesh = WhenDrawn("Gold", 303, [](MeshBuilder& b) {
        b.SetJitter(0.12f);
        Vec4 gold = Rgb(255, 204, 40), light = Rgb(255, 232, 110), deep = Rgb(230, 160, 20);
        Vec3 bar(0.34f, 0.13f, 0.17f);
        // A bar is 0.13 high, so a layer's centre is at 0.065 plus 0.13 for each layer beneath:
        // 0.065, 0.195 and 0.325. Changing the bar's height means changing these too.
        const Vec3 bottom[] = {{-0.2f, 0.065f, -0.2f}, {0.18f, 0.065f, -0.2f}, {-0.2f, 0.065f, 0.02f},
                               {0.18f, 0.065f, 0.02f}, {-0.2f, 0.065f, 0.24f}, {0.18f, 0.065f, 0.24f}};
        for (const Vec3& p : bottom) b.TaperedBox(p, bar, 0.8f, gold);
        const Vec3 middle[] = {{-0.1f, 0.195f, -0.1f}, {0.1f, 0.195f, 0.1f}, {-0.1f, 0.195f, 0.15f}};
        for (const Vec3& p : middle) {
            // This turns the bars' positions along with the bars, since the centre is passed to
            // TaperedBox rather than put in the transform. The bar listed at (-0.1, 0.15) in x and
            // z ends up at (0.15, 0.1), lying across the layer below.
            b.SetTransform(RotY(90.f));
            b.TaperedBox(p, bar, 0.8f, light);
        }
        b.ResetTransform();
        b.TaperedBox({0.f, 0.325f, 0.02f}, bar, 0.8f, gold);
        // Coins scattered around and leaning on the stack.
        for (int i = 0; i < 9; ++i) {
            // Nine steps of 0.7 radians run from 0.3 to 5.9, just short of a full turn of 6.28, so
            // the last coin doesn't land on the first.
            float a = static_cast<float>(i) * 0.7f + 0.3f;
            // The hash depends on the index alone, so the coins lie the same way on each run.
            float r = 0.42f + 0.08f * Hash01(static_cast<uint32_t>(i) + 7u);
            // The coin is tilted about its own centre by 0, 10 or 20 degrees in turn, then moved
            // to its place on the circle.
            b.SetTransform(Translate({std::sin(a) * r, 0.01f, std::cos(a) * r}) *
                           RotX(10.f * static_cast<float>(i % 3)));
            b.Cylinder({0.f, 0.f, 0.f}, 0.09f, 0.03f, 8, i % 2 ? deep : light);
        }
        // One coin leans 70 degrees from flat against the top bar.
        b.SetTransform(Translate({0.f, 0.42f, 0.1f}) * RotX(70.f));
        b.Cylinder({0.f, 0.f, 0.f}, 0.11f, 0.03f, 8, light);
        b.ResetTransform();
    });
    return mesh;
}

// --- Boss: 5.0 tall, armour over dark skin, horns and glowing eyes; each setting dresses it in its
// own colours and trim on the same parts, so that it poses, collides and fights the same.
namespace {

// One setting's colours and first seed, held as plain values so that the deferred builds can each
// keep a copy. MakeBoss fills it by position, with the seed last.
struct BossLook {
    Vec4 armour, armourDark, skin, metal, horn, eye, badge, belt;
    uint32_t seed;
};

// Picks the setting's look, then makes three deferred meshes from it. The main blocks of body, arm
// and leg have the same sizes in each setting; the theme tests inside the lambdas change
// shoulders, headgear and fur. Each look's seed needs the next two numbers free for the arm and
// leg, as with 404 to 406.
BossMeshes MakeBoss(LevelTheme theme) {
    BossLook k;
    switch (theme) {
        case LevelTheme::Desert:
            // Turquoise plates with bronze trim under a head cloth: dark against the sand.
            k = {Rgb(34, 132, 140), Rgb(22, 84, 94),  Rgb(104, 76, 60),
                 Rgb(150, 100, 50), Rgb(60, 40, 26),  Rgb(255, 120, 40),
                 Rgb(240, 180, 40), Rgb(110, 60, 40), 420};
            break;
        case LevelTheme::Snow:
            // Steel-blue plates with fur on the shoulders and a fur hat: dark against the snow.
            k = {Rgb(44, 76, 140), Rgb(26, 46, 96),    Rgb(92, 96, 120),
                 Rgb(60, 64, 80),  Rgb(236, 240, 246), Rgb(120, 230, 255),
                 Rgb(230, 60, 60), Rgb(90, 70, 60),    440};
            break;
        case LevelTheme::Night:
            // Black and violet, with eyes and a badge that glow (see BossGlow).
            k = {Rgb(96, 60, 150),   Rgb(52, 32, 92),    Rgb(70, 66, 86),
                 Rgb(44, 42, 54),    Rgb(230, 230, 236), Rgb(120, 255, 240),
                 Rgb(120, 255, 240), Rgb(40, 36, 48),    460};
            break;
        case LevelTheme::Grass:
        // A value outside the four settings also gets the red look, so k is filled on each path.
        default:
            k = {Rgb(206, 40, 30),  Rgb(150, 24, 22), Rgb(80, 70, 84),
                 Rgb(60, 56, 64),   Rgb(30, 26, 26),  Rgb(255, 236, 60),
                 Rgb(240, 180, 40), Rgb(70, 50, 30),  404};
            break;
    }
    // Grass keeps the plain mesh names; the other settings add an underscore and their name, so
    // the variants can be told apart.
    const std::string suffix = theme == LevelTheme::Grass ? "" : std::string("_") + ToString(theme);
    BossMeshes m;
    m.Torso = WhenDrawn("BossTorso" + suffix, k.seed, [=](MeshBuilder& b) {
        b.Box({0.f, 0.15f, 0.f}, {1.5f, 0.45f, 0.95f}, k.metal);
        b.TaperedBox({0.f, 0.95f, 0.f}, {2.1f, 1.3f, 1.25f}, 1.1f, k.armour);
        b.Box({0.f, 1.05f, 0.62f}, {1.2f, 0.8f, 0.1f}, k.armourDark);
        // The badge's front is at z = 0.70, past the chest plate's 0.67. BossGlow lays a glowing
        // square just ahead of it, so moving the badge means moving that square.
        b.Box({0.f, 1.1f, 0.68f}, {0.36f, 0.36f, 0.04f}, k.badge);
        b.Box({0.f, 0.45f, 0.f}, {1.7f, 0.18f, 1.05f}, k.belt);
        for (float x : {-1.2f, 1.2f}) {
            if (theme == LevelTheme::Snow) {
                // Fur over the shoulder plates.
                b.Box({x, 1.6f, 0.f}, {0.85f, 0.45f, 1.0f}, k.armour, k.armourDark);
                b.Sphere({x, 1.9f, 0.f}, {0.6f, 0.32f, 0.62f}, 7, 4, k.horn);
            } else if (theme == LevelTheme::Desert) {
                // Broad bronze pauldrons with a spike.
                b.Box({x, 1.62f, 0.f}, {0.95f, 0.42f, 1.1f}, k.armour, k.armourDark);
                // A top radius of 0 makes the cylinder a cone. Its foot sits on the plate's top,
                // 1.62 + 0.21 = 1.83, and the factor 1.08 moves it outwards on either side because
                // x carries the sign.
                b.Cylinder({x * 1.08f, 1.83f, 0.f}, 0.1f, 0.35f, 6, k.armourDark, 0.f);
            } else {
                b.Box({x, 1.62f, 0.f}, {0.85f, 0.5f, 1.0f}, k.armour, k.armourDark);
                // Same spike idea on a thicker plate, whose top is at 1.62 + 0.25 = 1.87.
                b.Cylinder({x, 1.87f, 0.f}, 0.16f, 0.45f, 6, k.horn, 0.f);
            }
        }
        // Head: a heavy jaw, a helmet, eyes.
        b.Box({0.f, 1.95f, 0.15f}, {0.8f, 0.7f, 0.75f}, k.skin);
        // Darkens the skin to 80 percent for the jaw; the factor's fourth part is 1 so that alpha
        // is untouched.
        b.Box({0.f, 1.68f, 0.3f}, {0.7f, 0.22f, 0.6f}, k.skin * Vec4(Vec3(0.8f), 1.f));
        b.Box({-0.18f, 2.02f, 0.53f}, {0.16f, 0.09f, 0.04f}, k.eye);
        b.Box({0.18f, 2.02f, 0.53f}, {0.16f, 0.09f, 0.04f}, k.eye);
        b.Box({0.f, 1.72f, 0.61f}, {0.4f, 0.06f, 0.04f}, Rgb(240, 240, 220));
        // Desert and Snow replace the headgear; Grass and Night both take the default branch with
        // helmet and horns.
        switch (theme) {
            case LevelTheme::Desert:
                // A head cloth falling to the shoulders, and a crest instead of horns.
                b.Box({0.f, 2.33f, 0.1f}, {0.9f, 0.16f, 0.86f}, Rgb(236, 226, 200));
                b.Box({0.f, 2.05f, -0.28f}, {0.9f, 0.62f, 0.2f}, Rgb(226, 214, 186));
                b.Box({0.f, 2.5f, 0.05f}, {0.12f, 0.26f, 0.7f}, k.armourDark);
                break;
            case LevelTheme::Snow:
                // A tall fur hat.
                b.Cylinder({0.f, 2.26f, 0.1f}, 0.5f, 0.45f, 8, k.horn);
                // The hat's crown narrows from 0.5 to 0.36 and starts 0.01 below the top of the
                // part beneath, so no slit shows between them.
                b.Cylinder({0.f, 2.7f, 0.1f}, 0.5f, 0.08f, 8, k.horn * Vec4(Vec3(0.9f), 1.f), 0.36f);
                break;
            default:
                b.Box({0.f, 2.33f, 0.1f}, {0.86f, 0.14f, 0.82f}, k.armour);
                for (float sd : {-1.f, 1.f}) {
                    // Multiplying by sd mirrors both the place and the lean. For sd = 1 the turn
                    // of -35 degrees tips the horn towards +x, so both horns spread outwards from
                    // the head.
                    b.SetTransform(Translate({0.42f * sd, 2.3f, 0.1f}) * RotZ(-35.f * sd));
                    b.Cylinder({0.f, 0.f, 0.f}, 0.12f, 0.6f, 6, k.horn, 0.f);
                }
                b.ResetTransform();
                break;
        }
    });
    m.Arm = WhenDrawn("BossArm" + suffix, k.seed + 1, [=](MeshBuilder& b) {
        // The arm hangs from the shoulder at the origin, down to the fist's underside at -1.78 -
        // 0.25 = -2.03.
        b.Box({0.f, -0.45f, 0.f}, {0.6f, 0.95f, 0.6f}, k.skin);
        b.TaperedBox({0.f, -1.2f, 0.f}, {0.78f, 0.8f, 0.78f}, 1.12f, k.armour);
        b.Box({0.f, -1.78f, 0.05f}, {0.7f, 0.5f, 0.7f}, k.metal);
        b.Cylinder({0.f, -1.25f, 0.38f}, 0.08f, 0.3f, 5, k.horn, 0.f);
        // The fur cuff is centred at -0.8, where the forearm plate begins, and covers the step
        // from skin to plate.
        if (theme == LevelTheme::Snow) b.Box({0.f, -0.8f, 0.f}, {0.84f, 0.14f, 0.84f}, k.horn);
    });
    m.Leg = WhenDrawn("BossLeg" + suffix, k.seed + 2, [=](MeshBuilder& b) {
        b.Box({0.f, -0.5f, 0.f}, {0.72f, 1.05f, 0.78f}, k.metal);
        b.TaperedBox({0.f, -1.45f, 0.05f}, {0.8f, 0.95f, 0.88f}, 1.1f, k.armour);
        // The sole is at -1.9 - 0.11 = -2.01, so at scale 1 the hips belong 2.01 above the ground.
        b.Box({0.f, -1.9f, 0.18f}, {0.85f, 0.22f, 1.2f}, Rgb(40, 36, 40));
        b.Box({0.f, -1.1f, 0.47f}, {0.4f, 0.3f, 0.06f}, k.armourDark);
        if (theme == LevelTheme::Snow) b.Box({0.f, -1.0f, 0.f}, {0.9f, 0.16f, 0.96f}, k.horn);
    });
    return m;
}

}  // namespace

const BossMeshes& Boss(LevelTheme theme) {
    // The first call makes the meshes of all four settings, still without geometry. The theme's
    // number picks the entry with no range check, so a new setting needs an entry here in the same
    // order as the enum.
    static const BossMeshes meshes[] = {MakeBoss(LevelTheme::Grass), MakeBoss(LevelTheme::Desert),
                                        MakeBoss(LevelTheme::Snow), MakeBoss(LevelTheme::Night)};
    return meshes[static_cast<int>(theme)];
}

const sk::MeshPtr& BossGlow() {
    static const sk::MeshPtr mesh = WhenDrawn("BossGlow", 470, [](MeshBuilder& b) {
        b.SetJitter(0.f);
        const Vec4 glow = Rgb(120, 255, 240);
        b.Box({-0.18f, 2.02f, 0.545f}, {0.17f, 0.1f, 0.02f}, glow);
        b.Box({0.18f, 2.02f, 0.545f}, {0.17f, 0.1f, 0.02f}, glow);
        b.Box({0.f, 1.1f, 0.705f}, {0.3f, 0.3f, 0.02f}, glow);
    });
    return mesh;
}

// --- Rocket: 0.9 long along +z.
const sk::MeshPtr& RocketBody() {
    static const sk::MeshPtr mesh = WhenDrawn("Rocket", 505, [](MeshBuilder& b) {
        // After the turn, y values are places along the flight axis: the body runs from z = -0.4
        // to 0.22 and the nose cone from there to 0.47.
        b.SetTransform(RotX(90.f));
        b.Cylinder({0.f, -0.4f, 0.f}, 0.075f, 0.62f, 8, Rgb(236, 236, 228));
        b.Cylinder({0.f, 0.22f, 0.f}, 0.075f, 0.25f, 8, Rgb(230, 50, 40), 0.f);
        b.ResetTransform();
        for (int i = 0; i < 4; ++i) {
            // Turning about z sets four fins 90 degrees apart. Each spans 0.05 to 0.17 from the
            // axis, so its root is buried in the body, whose radius is 0.075.
            b.SetTransform(RotZ(90.f * static_cast<float>(i)));
            b.Box({0.f, 0.11f, -0.33f}, {0.02f, 0.12f, 0.16f}, Rgb(230, 50, 40));
        }
        b.ResetTransform();
    });
    return mesh;
}

// Two nested cones pointing backwards. Their base is at z = -0.4, the rocket's tail, so the flame
// fits when drawn with the rocket's transform. The pale core is shorter and thinner than the
// orange cone, whose alpha of 220 lets it show through.
const sk::MeshPtr& RocketFlame() {
    static const sk::MeshPtr mesh = WhenDrawn("RocketFlame", 506, [](MeshBuilder& b) {
        b.SetJitter(0.f);
        b.SetTransform(RotX(-90.f));
        b.Cylinder({0.f, 0.4f, 0.f}, 0.07f, 0.35f, 6, Rgb(255, 170, 40, 220), 0.f);
        b.Cylinder({0.f, 0.4f, 0.f}, 0.04f, 0.22f, 6, Rgb(255, 250, 200, 255), 0.f);
        b.ResetTransform();
    });
    return mesh;
}

// A thin bar from z = 0 to z = 1 rather than centred on its origin. Scaling z by a distance
// therefore stretches it to that length while the near end stays in place.
const sk::MeshPtr& GunLine() {
    static const sk::MeshPtr mesh = WhenDrawn("GunLine", 507, [](MeshBuilder& b) {
        b.SetJitter(0.f);
        b.Box({0.f, 0.f, 0.5f}, {0.035f, 0.035f, 1.f}, Rgb(255, 236, 120, 230));
    });
    return mesh;
}

const sk::MeshPtr& ImpactMarker() {
    static const sk::MeshPtr mesh = WhenDrawn("ImpactMarker", 508, [](MeshBuilder& b) {
        b.Sphere({0.f, 0.f, 0.f}, Vec3(0.08f), 6, 4, Rgb(255, 210, 80));
    });
    return mesh;
}

// --- Hole: the opening (stencil), its inner wall and floor, the rim and the progress ring.
constexpr int kHoleSegments = 48;
// Used by both HoleInside and HoleRim; keeping one constant is what makes the wall end exactly at
// the rim's top.
constexpr float kRimHeight = 0.045f;
const sk::MeshPtr& HoleMask() {
    // The opening has radius 1, like the wall and floor of HoleInside, so one scale fits them
    // together. It lies 0.004 above the ground plane to avoid flickering against it.
    static const sk::MeshPtr mesh = WhenDrawn("HoleMask", 600, [](MeshBuilder& b) {
        b.SetJitter(0.f);
        b.Disc(0.004f, 1.0f, kHoleSegments, Vec4(1.f));
    });
    return mesh;
}

// The opening, its inner wall and its rim share one outline (kHoleSegments), so that no sliver
// of ground or sky shows between them at the back of the opening, where the camera looks over
// the rim: the wall reaches up to the rim's top and the rim has an inner face down to the ground.

const sk::MeshPtr& HoleInside() {
    static const sk::MeshPtr mesh = WhenDrawn("HoleInside", 601, [](MeshBuilder& b) {
        b.SetJitter(0.04f);
        // Bands of wall, lighter earth at the lip down to black at the bottom.
        const float depth = 4.f;
        const int bands = 7;
        for (int i = 0; i < bands; ++i) {
            // The first band starts at the rim's top instead of 0. Each later band starts where
            // the one before ended: with seven bands over a depth of 4, the first runs from 0.045
            // to -0.571 and the second from -0.571 to -1.143.
            float y0 = i == 0 ? kRimHeight : -depth * static_cast<float>(i) / bands;
            float y1 = -depth * static_cast<float>(i + 1) / bands;
            // Goes from 1 for the top band to 0 for the last, and the power makes it fall fast:
            // the middle band has 0.5 to the 2.6, about 0.16, so it is already close to black.
            // Dividing by bands - 1 needs at least two bands.
            float k = std::pow(1.f - static_cast<float>(i) / (bands - 1), 2.6f);
            Vec4 c = glm::mix(Rgb(6, 4, 4), Rgb(78, 52, 34), k);
            b.Cylinder({0.f, y1, 0.f}, 1.0f, y0 - y1, kHoleSegments, c, -1.f, false);
        }
        b.Disc(-depth, 1.0f, kHoleSegments, Rgb(4, 3, 3));
    });
    return mesh;
}

const sk::MeshPtr& HoleRim() {
    static const sk::MeshPtr mesh = WhenDrawn("HoleRim", 602, [](MeshBuilder& b) {
        b.SetJitter(0.08f);
        // The rim's inner edge at 0.985 reaches slightly inside the wall's radius of 1, so the two
        // overlap instead of merely touching.
        b.Ring(kRimHeight, 0.985f, 1.07f, kHoleSegments, Rgb(70, 52, 36));
        b.Cylinder({0.f, 0.f, 0.f}, 1.07f, kRimHeight, kHoleSegments, Rgb(58, 42, 30), -1.f, false);
        b.Cylinder({0.f, 0.f, 0.f}, 0.985f, kRimHeight, kHoleSegments, Rgb(64, 46, 32), -1.f, false);
    });
    return mesh;
}

// A soft darkening of the ground around the opening, so the hole seems to fall away.
const sk::MeshPtr& HoleShade() {
    static const sk::MeshPtr mesh = WhenDrawn("HoleShade", 604, [](MeshBuilder& b) {
        b.SetJitter(0.f);
        // The dark starts at 1.05, beneath the rim's outer edge of 1.07, and fades to nothing at
        // 1.75. Only alpha changes; keeping the same colour at both ends stops the fade from
        // shifting in hue.
        b.RingGradient(0.012f, 1.05f, 1.75f, 48, Rgb(30, 22, 12, 120), Rgb(30, 22, 12, 0));
    });
    return mesh;
}

// A flat white ring from 1.1 to 1.34, just clear of the rim's edge at 1.07. It lies at height 0,
// so lifting it off the ground is left to its placement.
const sk::MeshPtr& HoleRing() {
    static const sk::MeshPtr mesh = WhenDrawn("HoleRing", 603, [](MeshBuilder& b) {
        b.SetJitter(0.f);
        b.Ring(0.0f, 1.1f, 1.34f, 64, Vec4(1.f));
    });
    return mesh;
}

// --- Props at the field's edges.
const sk::MeshPtr& PineTree() {
    static const sk::MeshPtr mesh = WhenDrawn("PineTree", 700, [](MeshBuilder& b) {
        b.SetJitter(0.1f);
        b.Cylinder({0.f, 0.f, 0.f}, 0.18f, 0.9f, 6, Rgb(110, 74, 44));
        // Each cone starts below the tip of the one before: they span 0.6 to 2.1, 1.4 to 2.7 and
        // 2.15 to 3.25. The trunk ends inside the lowest, which hides its top.
        b.Cylinder({0.f, 0.6f, 0.f}, 1.1f, 1.5f, 7, Rgb(40, 118, 58), 0.f);
        b.Cylinder({0.f, 1.4f, 0.f}, 0.85f, 1.3f, 7, Rgb(52, 140, 66), 0.f);
        b.Cylinder({0.f, 2.15f, 0.f}, 0.6f, 1.1f, 7, Rgb(66, 160, 76), 0.f);
    });
    return mesh;
}

const sk::MeshPtr& RoundTree() {
    static const sk::MeshPtr mesh = WhenDrawn("RoundTree", 701, [](MeshBuilder& b) {
        b.SetJitter(0.12f);
        b.Cylinder({0.f, 0.f, 0.f}, 0.2f, 1.3f, 6, Rgb(120, 82, 50));
        // The crown reaches down to 1.9 - 0.95 = 0.95, so it swallows the top of the trunk at 1.3.
        b.Sphere({0.f, 1.9f, 0.f}, {1.05f, 0.95f, 1.05f}, 7, 5, Rgb(110, 178, 60));
        b.Sphere({0.45f, 1.55f, 0.3f}, {0.6f, 0.55f, 0.6f}, 6, 4, Rgb(96, 164, 52));
    });
    return mesh;
}

const sk::MeshPtr& Rock() {
    static const sk::MeshPtr mesh = WhenDrawn("Rock", 702, [](MeshBuilder& b) {
        b.SetJitter(0.15f);
        // The stones reach below y = 0, to -0.3 and -0.15, so they look bedded in and no gap shows
        // where the ground dips.
        b.Sphere({0.f, 0.25f, 0.f}, {0.8f, 0.55f, 0.65f}, 6, 4, Rgb(150, 150, 156));
        b.Sphere({0.55f, 0.15f, 0.25f}, {0.4f, 0.3f, 0.35f}, 5, 3, Rgb(130, 130, 138));
    });
    return mesh;
}

const sk::MeshPtr& Crate() {
    static const sk::MeshPtr mesh = WhenDrawn("Crate", 703, [](MeshBuilder& b) {
        Vec4 wood = Rgb(196, 140, 76), edge = Rgb(140, 94, 50);
        b.Box({0.f, 0.4f, 0.f}, {0.8f, 0.8f, 0.8f}, wood);
        // The battens run along the top and bottom edges of the four sides, centred at y = 0.77
        // and 0.03, and stand 0.02 out from the wood.
        for (float s : {-1.f, 1.f}) {
            b.Box({0.f, 0.4f + 0.37f * s, 0.41f}, {0.82f, 0.08f, 0.02f}, edge);
            b.Box({0.f, 0.4f + 0.37f * s, -0.41f}, {0.82f, 0.08f, 0.02f}, edge);
            b.Box({0.41f, 0.4f + 0.37f * s, 0.f}, {0.02f, 0.08f, 0.82f}, edge);
            b.Box({-0.41f, 0.4f + 0.37f * s, 0.f}, {0.02f, 0.08f, 0.82f}, edge);
        }
        // The brace crosses the +z side alone. Turned by 45 degrees, its length of 1.0 reaches
        // about 0.35 from the middle each way, so its ends meet the battens.
        b.SetTransform(Translate({0.f, 0.4f, 0.41f}) * RotZ(45.f));
        b.Box({0.f, 0.f, 0.f}, {1.0f, 0.08f, 0.02f}, edge);
        b.ResetTransform();
    });
    return mesh;
}

const sk::MeshPtr& Sandbags() {
    static const sk::MeshPtr mesh = WhenDrawn("Sandbags", 704, [](MeshBuilder& b) {
        b.SetJitter(0.1f);
        Vec4 bag = Rgb(200, 180, 130);
        for (int row = 0; row < 2; ++row) {
            int n = row == 0 ? 5 : 4;
            for (int i = 0; i < n; ++i) {
                // Centres each row on x = 0. Five bags run from -1.24 to 1.24 and four from -0.93
                // to 0.93, so the upper bags sit over the joints below. Bags are 0.68 wide at a
                // spacing of 0.62, so neighbours overlap.
                float x = (static_cast<float>(i) - static_cast<float>(n - 1) * 0.5f) * 0.62f;
                b.Sphere({x, 0.16f + 0.26f * static_cast<float>(row), 0.f}, {0.34f, 0.16f, 0.26f}, 6, 3, bag);
            }
        }
    });
    return mesh;
}

const sk::MeshPtr& Hill(LevelTheme theme) {
    // The hill is a flattened ball of radius 1 centred on the ground, so the upper half alone
    // shows, as a dome 0.5 high.
    auto make = [](const char* name, uint32_t seed, Vec4 color) {
        return WhenDrawn(name, seed, [color](MeshBuilder& b) {
            b.SetJitter(0.08f);
            b.Sphere({0.f, 0.f, 0.f}, {1.f, 0.5f, 1.f}, 9, 6, color);
        });
    };
    static const sk::MeshPtr hills[] = {
        make("Hill", 705, Rgb(96, 160, 72)), make("Dune", 706, Rgb(216, 164, 108)),
        make("SnowHill", 707, Rgb(232, 238, 248)), make("NightHill", 708, Rgb(44, 70, 56))};
    // Picks by the setting's number, so the four hills above must keep the order of LevelTheme.
    return hills[static_cast<int>(theme)];
}

const sk::MeshPtr& Cactus() {
    static const sk::MeshPtr mesh = WhenDrawn("Cactus", 710, [](MeshBuilder& b) {
        b.SetJitter(0.08f);
        const Vec4 green = Rgb(74, 140, 84), dark = Rgb(58, 116, 70);
        b.Cylinder({0.f, 0.f, 0.f}, 0.28f, 2.3f, 7, green, 0.24f);
        b.Sphere({0.f, 2.3f, 0.f}, {0.24f, 0.2f, 0.24f}, 7, 3, green);
        // Two arms, bent upwards.
        b.Box({0.42f, 1.1f, 0.f}, {0.5f, 0.24f, 0.24f}, dark);
        // The upright part starts at the middle of the box that joins it to the trunk, so the
        // elbow has no gap.
        b.Cylinder({0.6f, 1.1f, 0.f}, 0.17f, 0.75f, 6, green, 0.15f);
        b.Box({-0.38f, 1.5f, 0.f}, {0.42f, 0.22f, 0.22f}, dark);
        b.Cylinder({-0.55f, 1.5f, 0.f}, 0.15f, 0.6f, 6, green, 0.13f);
        b.Sphere({0.f, 2.42f, 0.f}, Vec3(0.09f), 5, 3, Rgb(236, 96, 150));
    });
    return mesh;
}

const sk::MeshPtr& SandRock() {
    static const sk::MeshPtr mesh = WhenDrawn("SandRock", 711, [](MeshBuilder& b) {
        b.SetJitter(0.1f);
        // Layered sandstone, wider at the foot.
        b.TaperedBox({0.f, 0.3f, 0.f}, {1.7f, 0.6f, 1.3f}, 0.85f, Rgb(196, 128, 82));
        // Each layer starts at the top of the one below: 0 to 0.6, 0.6 to 1.1 and 1.1 to 1.4. A
        // new height for one means moving the layers above it.
        b.TaperedBox({0.1f, 0.85f, -0.05f}, {1.3f, 0.5f, 1.0f}, 0.8f, Rgb(214, 150, 98));
        b.TaperedBox({0.15f, 1.25f, 0.f}, {0.9f, 0.3f, 0.7f}, 0.75f, Rgb(180, 112, 72));
    });
    return mesh;
}

const sk::MeshPtr& SnowPine() {
    static const sk::MeshPtr mesh = WhenDrawn("SnowPine", 712, [](MeshBuilder& b) {
        b.SetJitter(0.08f);
        const Vec4 snow = Rgb(244, 248, 255);
        b.Cylinder({0.f, 0.f, 0.f}, 0.18f, 0.9f, 6, Rgb(100, 70, 46));
        b.Cylinder({0.f, 0.6f, 0.f}, 1.1f, 1.5f, 7, Rgb(34, 92, 66), 0.f);
        // The green cones have PineTree's sizes. This snow skirt is wider than the cone it covers:
        // at its foot, y = 1.25, the cone's radius is about 0.62 against 0.82 here.
        b.Cylinder({0.f, 1.25f, 0.f}, 0.82f, 0.55f, 7, snow, 0.45f);
        b.Cylinder({0.f, 1.4f, 0.f}, 0.85f, 1.3f, 7, Rgb(40, 104, 74), 0.f);
        b.Cylinder({0.f, 1.95f, 0.f}, 0.6f, 0.5f, 7, snow, 0.3f);
        b.Cylinder({0.f, 2.15f, 0.f}, 0.6f, 1.1f, 7, Rgb(46, 116, 82), 0.f);
        b.Cylinder({0.f, 2.7f, 0.f}, 0.3f, 0.55f, 7, snow, 0.f);
    });
    return mesh;
}

// The same two stones as Rock, with a flat pale ball over the top as snow. Its highest point,
// 0.81, clears the larger stone's 0.8 by very little, so raising the stone would bury the cap.
const sk::MeshPtr& SnowRock() {
    static const sk::MeshPtr mesh = WhenDrawn("SnowRock", 713, [](MeshBuilder& b) {
        b.SetJitter(0.12f);
        b.Sphere({0.f, 0.25f, 0.f}, {0.8f, 0.55f, 0.65f}, 6, 4, Rgb(112, 118, 132));
        b.Sphere({0.55f, 0.15f, 0.25f}, {0.4f, 0.3f, 0.35f}, 5, 3, Rgb(100, 106, 120));
        b.Sphere({-0.05f, 0.55f, 0.f}, {0.62f, 0.26f, 0.5f}, 6, 3, Rgb(240, 244, 252));
    });
    return mesh;
}

const sk::MeshPtr& IceBlocks() {
    static const sk::MeshPtr mesh = WhenDrawn("IceBlocks", 714, [](MeshBuilder& b) {
        b.SetJitter(0.1f);
        const Vec4 ice = Rgb(150, 210, 240), deep = Rgb(110, 176, 220), light = Rgb(200, 236, 252);
        // The block's centre goes to TaperedBox, so this turns it about the model's origin as well
        // as about itself. The third block is turned in place instead, by a transform that carries
        // its position.
        b.SetTransform(RotY(12.f));
        b.TaperedBox({-0.3f, 0.4f, 0.f}, {0.8f, 0.8f, 0.8f}, 0.8f, ice);
        b.ResetTransform();
        b.SetTransform(RotY(-20.f));
        b.TaperedBox({0.45f, 0.3f, 0.2f}, {0.6f, 0.6f, 0.6f}, 0.75f, deep);
        b.ResetTransform();
        // The small block's foot is put at y = 0.8, the top of the first block, and then tilted by
        // 14 degrees about that point.
        b.SetTransform(Translate({-0.2f, 0.8f, 0.05f}) * RotZ(14.f));
        b.TaperedBox({0.f, 0.25f, 0.f}, {0.5f, 0.5f, 0.5f}, 0.6f, light);
        b.ResetTransform();
    });
    return mesh;
}

const sk::MeshPtr& LampPost() {
    static const sk::MeshPtr mesh = WhenDrawn("LampPost", 715, [](MeshBuilder& b) {
        const Vec4 iron = Rgb(60, 62, 70);
        b.Box({0.f, 0.1f, 0.f}, {0.4f, 0.2f, 0.4f}, iron);
        b.Cylinder({0.f, 0.2f, 0.f}, 0.07f, 2.8f, 6, iron);
        b.Box({0.f, 3.0f, 0.f}, {0.3f, 0.06f, 0.3f}, iron);
    });
    return mesh;
}

const sk::MeshPtr& LampGlow() {
    static const sk::MeshPtr mesh = WhenDrawn("LampGlow", 716, [](MeshBuilder& b) {
        b.SetJitter(0.f);
        // A globe on top of the post, seen from the air too.
        b.Sphere({0.f, 3.25f, 0.f}, Vec3(0.3f), 8, 5, Rgb(255, 230, 150));
    });
    return mesh;
}

// A disc of radius 1 whose alpha fades from 90 at the centre to 0 at the edge, to be scaled to the
// light's reach. Its height of 0.015 is just above the highest flat patch of BuildGround, at
// 0.014; on or under that, it would flicker or vanish there.
const sk::MeshPtr& LampPool() {
    static const sk::MeshPtr mesh = WhenDrawn("LampPool", 719, [](MeshBuilder& b) {
        b.SetJitter(0.f);
        b.RingGradient(0.015f, 0.f, 1.f, 24, Rgb(255, 214, 130, 90), Rgb(255, 214, 130, 0));
    });
    return mesh;
}

const sk::MeshPtr& Campfire() {
    static const sk::MeshPtr mesh = WhenDrawn("Campfire", 717, [](MeshBuilder& b) {
        b.SetJitter(0.12f);
        for (int i = 0; i < 7; ++i) {
            // Divides a full turn evenly among the seven stones.
            float a = static_cast<float>(i) / 7.f * 6.2831853f;
            b.Sphere({std::sin(a) * 0.55f, 0.08f, std::cos(a) * 0.55f}, {0.16f, 0.12f, 0.16f}, 5, 3,
                     Rgb(120, 116, 110));
        }
        for (int i = 0; i < 3; ++i) {
            // Read from the right: lay the log flat, lift it by 0.1, then turn it about the
            // vertical by 0, 60 or 120 degrees. Starting the cylinder at -0.4 centres its length
            // of 0.8, so the three logs cross in the middle.
            b.SetTransform(RotY(60.f * static_cast<float>(i)) * Translate({0.f, 0.1f, 0.f}) * RotZ(90.f));
            b.Cylinder({0.f, -0.4f, 0.f}, 0.07f, 0.8f, 5, Rgb(96, 64, 40));
        }
        b.ResetTransform();
    });
    return mesh;
}

// The flames start at the logs' height of 0.1. The small bright cone is set off-centre so that it
// breaks through the side of the large one instead of being hidden inside it.
const sk::MeshPtr& CampfireGlow() {
    static const sk::MeshPtr mesh = WhenDrawn("CampfireGlow", 718, [](MeshBuilder& b) {
        b.SetJitter(0.f);
        b.Cylinder({0.f, 0.1f, 0.f}, 0.3f, 0.6f, 6, Rgb(255, 150, 40), 0.f);
        b.Cylinder({0.08f, 0.1f, 0.05f}, 0.16f, 0.4f, 5, Rgb(255, 236, 120), 0.f);
    });
    return mesh;
}

// The same fading disc as LampPool in a redder, fainter colour, at the same height for the same
// reason.
const sk::MeshPtr& FirePool() {
    static const sk::MeshPtr mesh = WhenDrawn("FirePool", 720, [](MeshBuilder& b) {
        b.SetJitter(0.f);
        b.RingGradient(0.015f, 0.f, 1.f, 24, Rgb(255, 150, 60, 80), Rgb(255, 150, 60, 0));
    });
    return mesh;
}

// --- The battlefield: a field of grass with dirt tracks and patches, and a margin around it.
namespace {

// A grid whose inner vertices are nudged about, so the facets look hand-made; the border stays
// straight so strips meet without gaps.
template <class ColorFn>
void JitteredGrid(MeshBuilder& b, float x0, float x1, float z0, float z1, float cell, float y, uint32_t salt,
                  ColorFn&& col) {
    // Rounds the number of cells up and then shrinks them to fit exactly: 14 units at a cell of
    // 1.6 give 9 cells of about 1.56. The minimum of 1 avoids dividing by zero for an empty span.
    int nx = std::max(1, static_cast<int>(std::ceil((x1 - x0) / cell)));
    int nz = std::max(1, static_cast<int>(std::ceil((z1 - z0) / cell)));
    float dx = (x1 - x0) / static_cast<float>(nx), dz = (z1 - z0) / static_cast<float>(nz);
    // A corner's place depends on nothing but its indices and the salt. Neighbouring cells work
    // out a shared corner separately and get the same point, so the grid has no cracks.
    auto vertex = [&](int i, int j) {
        Vec3 p(x0 + dx * static_cast<float>(i), y, z0 + dz * static_cast<float>(j));
        if (i > 0 && i < nx && j > 0 && j < nz) {
            uint32_t h = salt + static_cast<uint32_t>(i) * 7919u + static_cast<uint32_t>(j) * 104729u;
            // Moves the point by up to 0.3 of a cell either way. The second hash, h + 1, keeps the
            // z shift from simply following the x shift.
            p.x += (Hash01(h) - 0.5f) * dx * 0.6f;
            p.z += (Hash01(h + 1u) - 0.5f) * dz * 0.6f;
        }
        return p;
    };
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < nz; ++j) {
            Vec3 p00 = vertex(i, j), p10 = vertex(i + 1, j), p01 = vertex(i, j + 1),
                 p11 = vertex(i + 1, j + 1);
            // Triangles face up (counter-clockwise seen from above); the diagonal alternates.
            if ((i + j) % 2 == 0) {
                // The colour is asked for at the triangle's centre, so each facet has one flat
                // colour.
                b.Tri(p00, p01, p11, col((p00 + p01 + p11) / 3.f));
                b.Tri(p00, p11, p10, col((p00 + p11 + p10) / 3.f));
            } else {
                b.Tri(p00, p01, p10, col((p00 + p01 + p10) / 3.f));
                b.Tri(p10, p01, p11, col((p10 + p01 + p11) / 3.f));
            }
        }
    }
}

// A ragged low-poly patch lying on the ground.
void Patch(MeshBuilder& b, Vec3 c, float r, int sides, Vec4 color, uint32_t salt) {
    // Builds a fan of triangles from the centre to an uneven rim. Angles and radii come from
    // hashes of the salt, so the same salt gives the same outline.
    std::vector<Vec3> rim;
    for (int i = 0; i < sides; ++i) {
        // The shift is at most 0.4 of a step, less than the distance to the next corner, so the
        // rim's corners stay in order and the fan doesn't fold over.
        float a = 6.2831853f * (static_cast<float>(i) + Hash01(salt + i) * 0.4f) / static_cast<float>(sides);
        // Distances run from 0.75 to 1.15 times r, so a patch can reach a little beyond its
        // nominal radius.
        float rr = r * (0.75f + 0.4f * Hash01(salt + 100u + i));
        rim.push_back(c + Vec3(std::sin(a) * rr, 0.f, std::cos(a) * rr));
    }
    // The remainder joins the last corner back to the first and closes the fan.
    for (int i = 0; i < sides; ++i)
        b.Tri(c, rim[static_cast<size_t>(i)], rim[static_cast<size_t>((i + 1) % sides)], color);
}

// The colours of a setting's ground.
struct GroundLook {
    Vec4 field[3];     // the field's facets
    Vec4 track;        // the ruts
    Vec4 patch[2];     // a worn patch: outer and inner
    Vec4 crater[2];    // a shell crater: outer and inner
    Vec4 stone;        // the clods round a crater
    Vec4 tuft;         // tufts on the field
    Vec4 margin[2];    // the land around, far from the field
    float tuftHeight;  // flat for snow and sand
};

// Returns one row of a fixed table by the setting's number. Rows follow LevelTheme's order and
// values follow GroundLook's field order, so a change to either must be made here too.
const GroundLook& LookOfGround(LevelTheme theme) {
    static const GroundLook looks[] = {
        // Grass: a green field with dirt tracks.
        {{Rgb(116, 184, 72), Rgb(106, 176, 66), Rgb(126, 192, 78)},
         Rgb(168, 128, 84),
         {Rgb(166, 130, 86), Rgb(146, 110, 72)},
         {Rgb(150, 112, 72), Rgb(96, 70, 48)},
         Rgb(130, 100, 66),
         Rgb(98, 168, 60),
         {Rgb(96, 160, 62), Rgb(88, 150, 58)},
         0.2f},
        // Desert: ochre sand, darker wheel ruts, dry shrubs: gold and khaki stand out on it.
        {{Rgb(214, 164, 108), Rgb(206, 156, 102), Rgb(220, 172, 114)},
         Rgb(180, 128, 84),
         {Rgb(198, 148, 98), Rgb(186, 136, 90)},
         {Rgb(186, 134, 88), Rgb(130, 92, 62)},
         Rgb(160, 112, 76),
         Rgb(128, 118, 64),
         {Rgb(208, 158, 104), Rgb(200, 150, 98)},
         0.14f},
        // Snow: white with blue-grey trampled tracks and earth showing in the craters.
        {{Rgb(222, 230, 242), Rgb(212, 222, 236), Rgb(230, 236, 246)},
         Rgb(190, 200, 216),
         {Rgb(212, 222, 236), Rgb(198, 210, 228)},
         {Rgb(160, 150, 144), Rgb(104, 90, 82)},
         Rgb(140, 138, 146),
         Rgb(84, 118, 96),
         {Rgb(216, 225, 239), Rgb(206, 217, 233)},
         0.12f},
        // Night: a dark field, so that the lit units stand out.
        {{Rgb(50, 82, 60), Rgb(45, 75, 55), Rgb(56, 90, 64)},
         Rgb(88, 78, 64),
         {Rgb(72, 68, 56), Rgb(60, 56, 46)},
         {Rgb(66, 58, 48), Rgb(36, 32, 28)},
         Rgb(82, 78, 70),
         Rgb(40, 70, 48),
         {Rgb(40, 66, 50), Rgb(36, 60, 46)},
         0.2f},
    };
    return looks[static_cast<int>(theme)];
}

// The field, its tracks and patches, and the land around it.
void BuildGround(sk::Mesh& mesh, float width, float zMin, float zMax, LevelTheme theme);

}  // namespace

// The lock covers both the search and the insertion, so two threads asking for one field get the
// same mesh and the map is never changed by both at once. The mesh is shared: altering it would
// alter the field for each holder.
sk::MeshPtr Ground(float width, float zMin, float zMax, LevelTheme theme) {
    static std::mutex mu;
    // Kept for the whole run: every load of a level would otherwise build the same field again.
    static std::map<std::tuple<int, int, int, int>, sk::MeshPtr> cache;
    std::lock_guard<std::mutex> lock(mu);
    // Sizes are compared in whole hundredths, cut off rather than rounded. Widths of 30.001 and
    // 30.004 both give 3000 and share the mesh built with the sizes of the first request.
    auto key = std::make_tuple(static_cast<int>(width * 100.f), static_cast<int>(zMin * 100.f),
                               static_cast<int>(zMax * 100.f), static_cast<int>(theme));
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // Thousands of faces that only a renderer needs: made when the field is first drawn.
    auto mesh = std::make_shared<sk::Mesh>();
    mesh->name = theme == LevelTheme::Grass ? "Ground" : std::string("Ground_") + ToString(theme);
    // Captures the exact sizes by value, since the build runs at the first draw, after this call
    // has ended.
    mesh->MakeWhenDrawn(
        [width, zMin, zMax, theme](sk::Mesh& m) { BuildGround(m, width, zMin, zMax, theme); });
    cache[key] = mesh;
    return mesh;
}

namespace {

void BuildGround(sk::Mesh& mesh, float width, float zMin, float zMax, LevelTheme theme) {
    const GroundLook& look = LookOfGround(theme);
    MeshBuilder b(800);
    b.SetJitter(0.03f);
    const float hx = width * 0.5f;
    const float length = zMax - zMin;
    auto fieldAt = [&](Vec3 p) {
        // One hash serves a square of 2 by 2 units, so neighbouring facets often share a shade.
        // Adding 500 keeps the number positive for ordinary field sizes, as converting a negative
        // float to unsigned is undefined.
        float n = Hash01(static_cast<uint32_t>(std::floor(p.x * 0.5f + 500.f) * 131.f +
                                               std::floor(p.z * 0.5f + 500.f) * 977.f));
        // With evenly spread hashes, the three shades cover about 40, 35 and 25 percent of the
        // squares.
        Vec4 c = look.field[n < 0.4f ? 0 : n < 0.75f ? 1 : 2];
        // Broad soft bands across the field, like mown grass or wind-swept sand.
        float band = 0.5f + 0.5f * std::sin((p.z - zMin) * 0.35f);
        return c * Vec4(Vec3(0.97f + 0.05f * band), 1.f);
    };
    // A little past its edges, over the land around (which lies lower): grids that only met
    // along an edge, each cut at its own places, would leave pixels between them uncovered, a
    // row of dark dots along the field's edge.
    const float overlap = 0.05f;
    JitteredGrid(b, -hx - overlap, hx + overlap, zMin - overlap, zMax + overlap, 1.6f, 0.f, 17u, fieldAt);

    // Tracks: two ruts winding along the field, a strip of quads each.
    b.SetJitter(0.06f);
    auto trackX = [&](float z, float phase, float amp) { return amp * std::sin(z * 0.06f + phase); };
    struct Track {
        float offset, phase, amp, half, rut;
    };
    // Places and swings scale with the field. At a width of 40 the first track is centred on x =
    // -7.2 and swings 4.8 either way, with its ruts 0.85 to each side.
    const Track tracks[] = {{-0.18f * width, 0.4f, 0.12f * width, 0.85f, 0.28f},
                            {0.2f * width, 2.1f, 0.08f * width, 0.7f, 0.22f}};
    for (const Track& t : tracks) {
        for (float side : {-1.f, 1.f}) {
            const float step = 1.2f;
            // The 0.01 stops rounding in the repeated additions from leaving a sliver of a strip
            // at the end. The last piece is cut short at zMax.
            for (float z = zMin; z < zMax - 0.01f; z += step) {
                float z1 = std::min(z + step, zMax);
                float xa = t.offset + trackX(z, t.phase, t.amp) + side * t.half;
                float xb = t.offset + trackX(z1, t.phase, t.amp) + side * t.half;
                // Drops the whole piece if either end comes within 0.5 of the field's side, so a
                // wide swing leaves a gap in the rut instead of a strip hanging over the edge.
                if (std::abs(xa) > hx - 0.5f || std::abs(xb) > hx - 0.5f) continue;
                b.Quad({xa - t.rut, 0.006f, z}, {xb - t.rut, 0.006f, z1}, {xb + t.rut, 0.006f, z1},
                       {xa + t.rut, 0.006f, z}, look.track);
            }
        }
    }
    // Worn patches and a few shell craters.
    for (int i = 0; i < 12; ++i) {
        // Centres stay 2 units from the sides and, below, 3 from the ends. The hash inputs are
        // fixed, so fields of different sizes get the same arrangement stretched to fit.
        float px = (Hash01(900u + i) - 0.5f) * (width - 4.f);
        float pz = zMin + 3.f + Hash01(950u + i) * (length - 6.f);
        float r = 0.7f + 1.2f * Hash01(990u + i);
        // True for i = 0, 3, 6 and 9: four craters and eight worn patches.
        bool crater = i % 3 == 0;
        const Vec4* c = crater ? look.crater : look.patch;
        Patch(b, {px, 0.008f, pz}, r, 9, c[0], 2000u + i * 50u);
        // The inner patch lies 0.006 above the outer one, so it shows on top, and has its own salt
        // so that the outlines differ.
        Patch(b, {px, 0.014f, pz}, r * 0.55f, 7, c[1], 3000u + i * 50u);
        if (!crater) continue;
        for (int k = 0; k < 5; ++k) {
            // Steps of 1.3 radians carry five clods most of the way round, and the hash adds up to
            // one radian so that they aren't evenly spaced.
            float a = static_cast<float>(k) * 1.3f + Hash01(4000u + i * 7u + k);
            b.Box({px + std::sin(a) * r * 1.05f, 0.04f, pz + std::cos(a) * r * 1.05f}, {0.3f, 0.08f, 0.25f},
                  look.stone);
        }
    }
    // Tufts scattered over the field.
    for (int i = 0; i < 60; ++i) {
        float px = (Hash01(5000u + i) - 0.5f) * (width - 1.f);
        float pz = zMin + 0.5f + Hash01(5100u + i) * (length - 1.f);
        // The turn about y varies the facing of these four-sided cones, which would otherwise
        // stand in line.
        b.SetTransform(glm::translate(Mat4(1.f), Vec3(px, 0.f, pz)) * RotY(Hash01(5200u + i) * 360.f));
        b.Cylinder({0.f, 0.f, 0.f}, 0.18f, look.tuftHeight, 4, look.tuft, 0.f, false);
        b.ResetTransform();
    }

    // The land around the field. Next to the field it takes the field's own colours and turns
    // into the land's over a few metres, in finer facets, so the field has no hard edge.
    b.SetJitter(0.04f);
    const float blend = 14.f;
    // Distance from the field's rectangle, 0 inside it. Beside an edge one term is 0; past a
    // corner both count, so 3 out in x and 4 in z gives 5, and the blend runs round the corners in
    // an arc.
    auto outside = [&](Vec3 p) {
        float dx = std::max(std::abs(p.x) - hx, 0.f);
        float dz = std::max({zMin - p.z, p.z - zMax, 0.f});
        return std::sqrt(dx * dx + dz * dz);
    };
    auto margin = [&](Vec3 p) {
        float n = Hash01(static_cast<uint32_t>(std::floor(p.x * 0.3f + 900.f) * 311.f +
                                               std::floor(p.z * 0.3f + 900.f) * 719.f));
        Vec4 land = n < 0.5f ? look.margin[0] : look.margin[1];
        float k = std::clamp(outside(p) / blend, 0.f, 1.f);
        // Facets of the field's colour thin out with the distance, as a ragged edge would.
        float ragged = Hash01(static_cast<uint32_t>(std::floor(p.x * 1.3f + 700.f) * 523.f +
                                                    std::floor(p.z * 1.3f + 700.f) * 331.f));
        // Halfway out, at 7 units, k is 0.5 and becomes 0.65 plus or minus 0.25, so neighbouring
        // facets range from 0.4 to 0.9. The smooth curve on the next line turns those into about
        // 0.35 and 0.97. From about 13.5 units on, the land's own colour is reached whatever the
        // hash.
        k = std::clamp(k * 1.3f + (ragged - 0.5f) * 0.5f, 0.f, 1.f);
        k = k * k * (3.f - 2.f * k);
        // Takes the field's colour at the nearest point of the field, so bands and shades carry on
        // outwards from the edge.
        Vec3 field = Vec3(fieldAt(Vec3(std::clamp(p.x, -hx, hx), 0.f, std::clamp(p.z, zMin, zMax))));
        return Vec4(glm::mix(field, Vec3(land), k), 1.f);
    };
    const float far = 140.f;
    // The land reaches 140 units beyond the sides and the far end, but 60 beyond zMin.
    const float zLow = zMin - 60.f, zHigh = zMax + far;
    // Fine facets close to the field, coarse ones beyond. Each ring reaches a little under the
    // one inside it, a step lower, for the same reason as the field's overlap.
    const float fine = -0.01f, ends = -0.02f, coarse = -0.03f, coarseEnds = -0.04f, under = 0.3f;
    // The two side strips run past both ends by the blend width and so cover the corners. The end
    // strips fill the space between them and slip 0.3 beneath, one step lower.
    JitteredGrid(b, -hx - blend, -hx, zMin - blend, zMax + blend, 1.6f, fine, 31u, margin);
    JitteredGrid(b, hx, hx + blend, zMin - blend, zMax + blend, 1.6f, fine, 37u, margin);
    JitteredGrid(b, -hx - under, hx + under, zMax, zMax + blend, 1.6f, ends, 41u, margin);
    JitteredGrid(b, -hx - under, hx + under, zMin - blend, zMin, 1.6f, ends, 43u, margin);
    // The coarse strips repeat the pattern further out: each starts 0.3 inside the fine land's
    // outer edge and lies lower, so the different cell sizes leave no open seam.
    JitteredGrid(b, -hx - far, -hx - blend + under, zLow, zHigh, 4.f, coarse, 47u, margin);
    JitteredGrid(b, hx + blend - under, hx + far, zLow, zHigh, 4.f, coarse, 53u, margin);
    JitteredGrid(b, -hx - blend - under, hx + blend + under, zMax + blend - under, zHigh, 4.f, coarseEnds,
                 59u, margin);
    JitteredGrid(b, -hx - blend - under, hx + blend + under, zLow, zMin - blend + under, 4.f, coarseEnds, 61u,
                 margin);
    // Faces have gathered in the builder up to here; anything added after this call would not be
    // in the mesh.
    b.BuildInto(mesh);
}

}  // namespace

// --- Materials.
const sk::MaterialPtr& Lit() {
    // One material shared by each user of Lit, so setting a value on it would change them all.
    // Gold and Glow make their own instances for that reason.
    static const sk::MaterialPtr m = std::make_shared<sk::Material>("lit", Vec4(1.f));
    return m;
}
// The lit material with full gloss and a little emission, so the gold never goes quite dark. The
// values are set inside the initialiser, before any caller can see the material.
const sk::MaterialPtr& Gold() {
    static const sk::MaterialPtr m = [] {
        auto mat = std::make_shared<sk::Material>("lit", Vec4(1.f));
        mat->SetFloat("_Gloss", 1.f);
        mat->SetFloat("_Emission", 0.12f);
        return mat;
    }();
    return m;
}
const sk::MaterialPtr& Unlit() {
    static const sk::MaterialPtr m = std::make_shared<sk::Material>("unlit", Vec4(1.f));
    return m;
}
// Also the lit material, but with emission at 1, which sets it apart from Unlit's separate kind.
const sk::MaterialPtr& Glow() {
    static const sk::MaterialPtr m = [] {
        auto mat = std::make_shared<sk::Material>("lit", Vec4(1.f));
        mat->SetFloat("_Emission", 1.f);
        return mat;
    }();
    return m;
}
const sk::MaterialPtr& GroundMaterial() {
    static const sk::MaterialPtr m = std::make_shared<sk::Material>("ground", Vec4(1.f));
    return m;
}
const sk::MaterialPtr& HoleMaskMaterial() {
    static const sk::MaterialPtr m = std::make_shared<sk::Material>("stencil_mask", Vec4(1.f));
    return m;
}
// Chooses between two lasting materials instead of recolouring one, so asking for one setting
// never changes what another holds. The night colour is about half as bright and strongest in
// blue.
const sk::MaterialPtr& HoleInsideMaterial(LevelTheme theme) {
    // Unlit, so the dark of the night is its own colour.
    static const sk::MaterialPtr day = std::make_shared<sk::Material>("stencil_inside", Vec4(1.f));
    static const sk::MaterialPtr night =
        std::make_shared<sk::Material>("stencil_inside", Vec4(0.5f, 0.52f, 0.62f, 1.f));
    return theme == LevelTheme::Night ? night : day;
}

}  // namespace art::models
