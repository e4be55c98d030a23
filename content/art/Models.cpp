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
    auto mesh = std::make_shared<sk::Mesh>();
    mesh->name = std::move(name);
    mesh->MakeWhenDrawn([seed, build = std::move(build)](sk::Mesh& m) {
        MeshBuilder b(seed);
        build(b);
        b.BuildInto(m);
    });
    return mesh;
}

Mat4 Translate(Vec3 t) {
    return glm::translate(Mat4(1.f), t);
}
Mat4 RotX(float deg) {
    return glm::rotate(Mat4(1.f), glm::radians(deg), Vec3(1, 0, 0));
}
Mat4 RotY(float deg) {
    return glm::rotate(Mat4(1.f), glm::radians(deg), Vec3(0, 1, 0));
}
Mat4 RotZ(float deg) {
    return glm::rotate(Mat4(1.f), glm::radians(deg), Vec3(0, 0, 1));
}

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
    auto make = [](const Palette& p, bool heavy, uint32_t seed) {
        SoldierMeshes m;
        m.Body = WhenDrawn(heavy ? "BigSoldierBody" : "SoldierBody", seed, [=](MeshBuilder& b) {
            // Torso from the hips up.
            b.TaperedBox({0.f, 0.19f, 0.f}, {0.38f, 0.38f, 0.24f}, 0.92f, p.uniform);
            b.Box({0.f, 0.02f, 0.f}, {0.40f, 0.06f, 0.26f}, p.belt);
            b.Box({0.f, 0.21f, -0.16f}, {0.28f, 0.28f, 0.1f}, p.pack);
            if (heavy) {
                // A vest and an armband mark the heavy soldier.
                b.Box({0.f, 0.2f, 0.02f}, {0.42f, 0.26f, 0.26f}, p.belt);
                b.Box({0.f, 0.2f, 0.135f}, {0.14f, 0.1f, 0.02f}, p.accent);
            } else {
                b.Box({0.1f, 0.26f, 0.125f}, {0.07f, 0.05f, 0.02f}, p.accent);
            }
            b.Box({0.f, 0.41f, 0.f}, {0.1f, 0.06f, 0.1f}, p.skin);
            // Head with a helmet and a face.
            b.Sphere({0.f, 0.53f, 0.f}, {0.13f, 0.13f, 0.13f}, 8, 5, p.skin);
            b.Sphere({0.f, 0.585f, -0.01f}, {0.155f, 0.11f, 0.16f}, 8, 4, p.helmet);
            b.Box({0.f, 0.545f, 0.01f}, {0.34f, 0.025f, 0.34f}, p.helmet);
            b.Box({-0.045f, 0.53f, 0.125f}, {0.03f, 0.035f, 0.02f}, Rgb(30, 30, 40));
            b.Box({0.045f, 0.53f, 0.125f}, {0.03f, 0.035f, 0.02f}, Rgb(30, 30, 40));
        });
        m.Arm = WhenDrawn(heavy ? "BigSoldierArm" : "SoldierArm", seed + 10, [=](MeshBuilder& b) {
            b.Box({0.f, -0.14f, 0.f}, {0.11f, 0.3f, 0.12f}, p.uniformDark);
            b.Box({0.f, -0.32f, 0.01f}, {0.1f, 0.09f, 0.11f}, p.skin);
        });
        m.Leg = WhenDrawn(heavy ? "BigSoldierLeg" : "SoldierLeg", seed + 20, [=](MeshBuilder& b) {
            b.Box({0.f, -0.17f, 0.f}, {0.145f, 0.34f, 0.16f}, p.uniformDark);
            b.Box({0.f, -0.37f, 0.035f}, {0.16f, 0.1f, 0.23f}, p.boots);
        });
        m.Gun = WhenDrawn(heavy ? "BigSoldierGun" : "SoldierGun", seed + 30, [=](MeshBuilder& b) {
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
    static const SoldierMeshes small = make(kSmall, false, 11);
    static const SoldierMeshes bigOne = make(kBig, true, 57);
    return big ? bigOne : small;
}

// --- Jeep: 1.4 wide, 2.4 long, khaki with dark wheels and a mounted gun.
const sk::MeshPtr& JeepBody() {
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
        b.Box({-0.61f, 0.88f, -0.55f}, {0.06f, 0.5f, 0.06f}, dark);
        b.Box({0.61f, 0.88f, -0.55f}, {0.06f, 0.5f, 0.06f}, dark);
        b.Cylinder({0.f, 0.64f, -0.55f}, 0.05f, 0.56f, 6, Rgb(60, 60, 60));
        b.Box({0.f, 1.24f, -0.4f}, {0.1f, 0.12f, 0.6f}, Rgb(40, 40, 46));
        // Wheels along x, and a spare on the back.
        for (float x : {-0.66f, 0.66f}) {
            for (float z : {-0.78f, 0.8f}) {
                b.SetTransform(Translate({x, 0.3f, z}) * RotZ(90.f));
                b.Cylinder({0.f, -0.12f, 0.f}, 0.3f, 0.24f, 10, tyre);
                b.Cylinder({0.f, -0.13f, 0.f}, 0.14f, 0.26f, 6, rim);
            }
        }
        b.SetTransform(Translate({0.f, 0.55f, -1.2f}) * RotX(90.f));
        b.Cylinder({0.f, -0.06f, 0.f}, 0.26f, 0.14f, 10, tyre);
        b.ResetTransform();
    });
    return mesh;
}

// --- Tank: 2.0 wide, 3.0 long; hull and tracks here, turret and barrel move on their own.
const sk::MeshPtr& TankHull() {
    static const sk::MeshPtr mesh = WhenDrawn("TankHull", 202, [](MeshBuilder& b) {
        Vec4 green = Rgb(96, 128, 64), dark = Rgb(70, 96, 48), track = Rgb(48, 48, 50),
             wheel = Rgb(86, 90, 80);
        b.Box({0.f, 0.62f, -0.05f}, {1.55f, 0.44f, 2.7f}, green);
        // Sloped front plate.
        b.Quad({-0.775f, 0.4f, 1.3f}, {0.775f, 0.4f, 1.3f}, {0.775f, 0.84f, 1.0f}, {-0.775f, 0.84f, 1.0f},
               green);
        // Camouflage patches on the deck.
        b.Box({-0.35f, 0.845f, 0.4f}, {0.5f, 0.01f, 0.6f}, dark);
        b.Box({0.4f, 0.845f, -0.6f}, {0.45f, 0.01f, 0.7f}, Rgb(120, 100, 60));
        b.Box({-0.2f, 0.845f, -1.0f}, {0.6f, 0.01f, 0.35f}, dark);
        for (float x : {-0.86f, 0.86f}) {
            b.Box({x, 0.36f, 0.f}, {0.36f, 0.52f, 3.0f}, track);
            b.Box({x, 0.66f, 0.f}, {0.42f, 0.06f, 3.05f}, dark);
            for (int i = 0; i < 5; ++i) {
                float z = -1.15f + 0.575f * static_cast<float>(i);
                b.SetTransform(Translate({x + (x < 0 ? -0.19f : 0.19f), 0.3f, z}) * RotZ(90.f));
                b.Cylinder({0.f, -0.02f, 0.f}, 0.2f, 0.04f, 8, wheel);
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
        b.TaperedBox({0.f, 0.2f, -0.05f}, {1.15f, 0.42f, 1.35f}, 0.82f, green);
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
        const Vec3 bottom[] = {{-0.2f, 0.065f, -0.2f}, {0.18f, 0.065f, -0.2f}, {-0.2f, 0.065f, 0.02f},
                               {0.18f, 0.065f, 0.02f}, {-0.2f, 0.065f, 0.24f}, {0.18f, 0.065f, 0.24f}};
        for (const Vec3& p : bottom) b.TaperedBox(p, bar, 0.8f, gold);
        const Vec3 middle[] = {{-0.1f, 0.195f, -0.1f}, {0.1f, 0.195f, 0.1f}, {-0.1f, 0.195f, 0.15f}};
        for (const Vec3& p : middle) {
            b.SetTransform(RotY(90.f));
            b.TaperedBox(p, bar, 0.8f, light);
        }
        b.ResetTransform();
        b.TaperedBox({0.f, 0.325f, 0.02f}, bar, 0.8f, gold);
        // Coins scattered around and leaning on the stack.
        for (int i = 0; i < 9; ++i) {
            float a = static_cast<float>(i) * 0.7f + 0.3f;
            float r = 0.42f + 0.08f * Hash01(static_cast<uint32_t>(i) + 7u);
            b.SetTransform(Translate({std::sin(a) * r, 0.01f, std::cos(a) * r}) *
                           RotX(10.f * static_cast<float>(i % 3)));
            b.Cylinder({0.f, 0.f, 0.f}, 0.09f, 0.03f, 8, i % 2 ? deep : light);
        }
        b.SetTransform(Translate({0.f, 0.42f, 0.1f}) * RotX(70.f));
        b.Cylinder({0.f, 0.f, 0.f}, 0.11f, 0.03f, 8, light);
        b.ResetTransform();
    });
    return mesh;
}

// --- Boss: 5.0 tall, red armour over dark skin, horns and glowing eyes.
const BossMeshes& Boss() {
    static const BossMeshes meshes = [] {
        BossMeshes m;
        Vec4 red = Rgb(206, 40, 30), redDark = Rgb(150, 24, 22), skin = Rgb(80, 70, 84),
             metal = Rgb(60, 56, 64), horn = Rgb(30, 26, 26), eye = Rgb(255, 236, 60),
             gold = Rgb(240, 180, 40);
        m.Torso = WhenDrawn("BossTorso", 404, [=](MeshBuilder& b) {
            b.Box({0.f, 0.15f, 0.f}, {1.5f, 0.45f, 0.95f}, metal);
            b.TaperedBox({0.f, 0.95f, 0.f}, {2.1f, 1.3f, 1.25f}, 1.1f, red);
            b.Box({0.f, 1.05f, 0.62f}, {1.2f, 0.8f, 0.1f}, redDark);
            b.Box({0.f, 1.1f, 0.68f}, {0.36f, 0.36f, 0.04f}, gold);
            b.Box({0.f, 0.45f, 0.f}, {1.7f, 0.18f, 1.05f}, Rgb(70, 50, 30));
            for (float x : {-1.2f, 1.2f}) {
                b.Box({x, 1.62f, 0.f}, {0.85f, 0.5f, 1.0f}, red, redDark);
                b.Cylinder({x, 1.87f, 0.f}, 0.16f, 0.45f, 6, horn, 0.f);
            }
            // Head: a heavy jaw, a helmet crest, horns and eyes.
            b.Box({0.f, 1.95f, 0.15f}, {0.8f, 0.7f, 0.75f}, skin);
            b.Box({0.f, 1.68f, 0.3f}, {0.7f, 0.22f, 0.6f}, Rgb(64, 56, 68));
            b.Box({0.f, 2.33f, 0.1f}, {0.86f, 0.14f, 0.82f}, red);
            b.Box({-0.18f, 2.02f, 0.53f}, {0.16f, 0.09f, 0.04f}, eye);
            b.Box({0.18f, 2.02f, 0.53f}, {0.16f, 0.09f, 0.04f}, eye);
            b.Box({0.f, 1.72f, 0.61f}, {0.4f, 0.06f, 0.04f}, Rgb(240, 240, 220));
            for (float s : {-1.f, 1.f}) {
                b.SetTransform(Translate({0.42f * s, 2.3f, 0.1f}) * RotZ(-35.f * s));
                b.Cylinder({0.f, 0.f, 0.f}, 0.12f, 0.6f, 6, horn, 0.f);
            }
            b.ResetTransform();
        });
        m.Arm = WhenDrawn("BossArm", 405, [=](MeshBuilder& b) {
            b.Box({0.f, -0.45f, 0.f}, {0.6f, 0.95f, 0.6f}, skin);
            b.TaperedBox({0.f, -1.2f, 0.f}, {0.78f, 0.8f, 0.78f}, 1.12f, red);
            b.Box({0.f, -1.78f, 0.05f}, {0.7f, 0.5f, 0.7f}, metal);
            b.Cylinder({0.f, -1.25f, 0.38f}, 0.08f, 0.3f, 5, horn, 0.f);
        });
        m.Leg = WhenDrawn("BossLeg", 406, [=](MeshBuilder& b) {
            b.Box({0.f, -0.5f, 0.f}, {0.72f, 1.05f, 0.78f}, metal);
            b.TaperedBox({0.f, -1.45f, 0.05f}, {0.8f, 0.95f, 0.88f}, 1.1f, red);
            b.Box({0.f, -1.9f, 0.18f}, {0.85f, 0.22f, 1.2f}, Rgb(40, 36, 40));
            b.Box({0.f, -1.1f, 0.47f}, {0.4f, 0.3f, 0.06f}, redDark);
        });
        return m;
    }();
    return meshes;
}

// --- Rocket: 0.9 long along +z.
const sk::MeshPtr& RocketBody() {
    static const sk::MeshPtr mesh = WhenDrawn("Rocket", 505, [](MeshBuilder& b) {
        b.SetTransform(RotX(90.f));
        b.Cylinder({0.f, -0.4f, 0.f}, 0.075f, 0.62f, 8, Rgb(236, 236, 228));
        b.Cylinder({0.f, 0.22f, 0.f}, 0.075f, 0.25f, 8, Rgb(230, 50, 40), 0.f);
        b.ResetTransform();
        for (int i = 0; i < 4; ++i) {
            b.SetTransform(RotZ(90.f * static_cast<float>(i)));
            b.Box({0.f, 0.11f, -0.33f}, {0.02f, 0.12f, 0.16f}, Rgb(230, 50, 40));
        }
        b.ResetTransform();
    });
    return mesh;
}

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
const sk::MeshPtr& HoleMask() {
    static const sk::MeshPtr mesh = WhenDrawn("HoleMask", 600, [](MeshBuilder& b) {
        b.SetJitter(0.f);
        b.Disc(0.004f, 1.0f, 48, Vec4(1.f));
    });
    return mesh;
}

const sk::MeshPtr& HoleInside() {
    static const sk::MeshPtr mesh = WhenDrawn("HoleInside", 601, [](MeshBuilder& b) {
        b.SetJitter(0.04f);
        // Bands of wall, lighter earth at the lip down to black at the bottom.
        const float depth = 4.f;
        const int bands = 7;
        for (int i = 0; i < bands; ++i) {
            float y0 = -depth * static_cast<float>(i) / bands;
            float y1 = -depth * static_cast<float>(i + 1) / bands;
            float k = std::pow(1.f - static_cast<float>(i) / (bands - 1), 2.6f);
            Vec4 c = glm::mix(Rgb(6, 4, 4), Rgb(78, 52, 34), k);
            b.Cylinder({0.f, y1, 0.f}, 0.999f, y0 - y1, 40, c, -1.f, false);
        }
        b.Disc(-depth, 1.0f, 40, Rgb(4, 3, 3));
    });
    return mesh;
}

const sk::MeshPtr& HoleRim() {
    static const sk::MeshPtr mesh = WhenDrawn("HoleRim", 602, [](MeshBuilder& b) {
        b.SetJitter(0.08f);
        b.Ring(0.045f, 0.985f, 1.07f, 40, Rgb(70, 52, 36));
        b.Cylinder({0.f, 0.f, 0.f}, 1.07f, 0.045f, 40, Rgb(58, 42, 30), -1.f, false);
    });
    return mesh;
}

// A soft darkening of the ground around the opening, so the hole seems to fall away.
const sk::MeshPtr& HoleShade() {
    static const sk::MeshPtr mesh = WhenDrawn("HoleShade", 604, [](MeshBuilder& b) {
        b.SetJitter(0.f);
        b.RingGradient(0.012f, 1.05f, 1.75f, 48, Rgb(30, 22, 12, 120), Rgb(30, 22, 12, 0));
    });
    return mesh;
}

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
        b.Sphere({0.f, 1.9f, 0.f}, {1.05f, 0.95f, 1.05f}, 7, 5, Rgb(110, 178, 60));
        b.Sphere({0.45f, 1.55f, 0.3f}, {0.6f, 0.55f, 0.6f}, 6, 4, Rgb(96, 164, 52));
    });
    return mesh;
}

const sk::MeshPtr& Rock() {
    static const sk::MeshPtr mesh = WhenDrawn("Rock", 702, [](MeshBuilder& b) {
        b.SetJitter(0.15f);
        b.Sphere({0.f, 0.25f, 0.f}, {0.8f, 0.55f, 0.65f}, 6, 4, Rgb(150, 150, 156));
        b.Sphere({0.55f, 0.15f, 0.25f}, {0.4f, 0.3f, 0.35f}, 5, 3, Rgb(130, 130, 138));
    });
    return mesh;
}

const sk::MeshPtr& Crate() {
    static const sk::MeshPtr mesh = WhenDrawn("Crate", 703, [](MeshBuilder& b) {
        Vec4 wood = Rgb(196, 140, 76), edge = Rgb(140, 94, 50);
        b.Box({0.f, 0.4f, 0.f}, {0.8f, 0.8f, 0.8f}, wood);
        for (float s : {-1.f, 1.f}) {
            b.Box({0.f, 0.4f + 0.37f * s, 0.41f}, {0.82f, 0.08f, 0.02f}, edge);
            b.Box({0.f, 0.4f + 0.37f * s, -0.41f}, {0.82f, 0.08f, 0.02f}, edge);
            b.Box({0.41f, 0.4f + 0.37f * s, 0.f}, {0.02f, 0.08f, 0.82f}, edge);
            b.Box({-0.41f, 0.4f + 0.37f * s, 0.f}, {0.02f, 0.08f, 0.82f}, edge);
        }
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
                float x = (static_cast<float>(i) - static_cast<float>(n - 1) * 0.5f) * 0.62f;
                b.Sphere({x, 0.16f + 0.26f * static_cast<float>(row), 0.f}, {0.34f, 0.16f, 0.26f}, 6, 3, bag);
            }
        }
    });
    return mesh;
}

const sk::MeshPtr& Hill() {
    static const sk::MeshPtr mesh = WhenDrawn("Hill", 705, [](MeshBuilder& b) {
        b.SetJitter(0.08f);
        b.Sphere({0.f, 0.f, 0.f}, {1.f, 0.5f, 1.f}, 9, 6, Rgb(96, 160, 72));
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
    int nx = std::max(1, static_cast<int>(std::ceil((x1 - x0) / cell)));
    int nz = std::max(1, static_cast<int>(std::ceil((z1 - z0) / cell)));
    float dx = (x1 - x0) / static_cast<float>(nx), dz = (z1 - z0) / static_cast<float>(nz);
    auto vertex = [&](int i, int j) {
        Vec3 p(x0 + dx * static_cast<float>(i), y, z0 + dz * static_cast<float>(j));
        if (i > 0 && i < nx && j > 0 && j < nz) {
            uint32_t h = salt + static_cast<uint32_t>(i) * 7919u + static_cast<uint32_t>(j) * 104729u;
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
    std::vector<Vec3> rim;
    for (int i = 0; i < sides; ++i) {
        float a = 6.2831853f * (static_cast<float>(i) + Hash01(salt + i) * 0.4f) / static_cast<float>(sides);
        float rr = r * (0.75f + 0.4f * Hash01(salt + 100u + i));
        rim.push_back(c + Vec3(std::sin(a) * rr, 0.f, std::cos(a) * rr));
    }
    for (int i = 0; i < sides; ++i)
        b.Tri(c, rim[static_cast<size_t>(i)], rim[static_cast<size_t>((i + 1) % sides)], color);
}

// The field, its tracks and patches, and the land around it.
void BuildGround(sk::Mesh& mesh, float width, float zMin, float zMax);

}  // namespace

sk::MeshPtr Ground(float width, float zMin, float zMax) {
    static std::mutex mu;
    // Kept for the whole run: every load of a level would otherwise build the same field again.
    static std::map<std::tuple<int, int, int>, sk::MeshPtr> cache;
    std::lock_guard<std::mutex> lock(mu);
    auto key = std::make_tuple(static_cast<int>(width * 100.f), static_cast<int>(zMin * 100.f),
                               static_cast<int>(zMax * 100.f));
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // Thousands of faces that only a renderer needs: made when the field is first drawn.
    auto mesh = std::make_shared<sk::Mesh>();
    mesh->name = "Ground";
    mesh->MakeWhenDrawn([width, zMin, zMax](sk::Mesh& m) { BuildGround(m, width, zMin, zMax); });
    cache[key] = mesh;
    return mesh;
}

namespace {

void BuildGround(sk::Mesh& mesh, float width, float zMin, float zMax) {
    MeshBuilder b(800);
    b.SetJitter(0.03f);
    const float hx = width * 0.5f;
    const float length = zMax - zMin;
    const Vec4 grass[3] = {Rgb(116, 184, 72), Rgb(106, 176, 66), Rgb(126, 192, 78)};
    auto field = [&](Vec3 p) {
        float n = Hash01(static_cast<uint32_t>(std::floor(p.x * 0.5f + 500.f) * 131.f +
                                               std::floor(p.z * 0.5f + 500.f) * 977.f));
        Vec4 c = grass[n < 0.4f ? 0 : n < 0.75f ? 1 : 2];
        // Broad soft bands across the field, like mown grass.
        float band = 0.5f + 0.5f * std::sin((p.z - zMin) * 0.35f);
        return c * Vec4(Vec3(0.97f + 0.05f * band), 1.f);
    };
    JitteredGrid(b, -hx, hx, zMin, zMax, 1.6f, 0.f, 17u, field);

    // Tracks: two ruts winding along the field, a strip of quads each.
    b.SetJitter(0.06f);
    auto trackX = [&](float z, float phase, float amp) { return amp * std::sin(z * 0.06f + phase); };
    struct Track {
        float offset, phase, amp, half, rut;
    };
    const Track tracks[] = {{-0.18f * width, 0.4f, 0.12f * width, 0.85f, 0.28f},
                            {0.2f * width, 2.1f, 0.08f * width, 0.7f, 0.22f}};
    for (const Track& t : tracks) {
        for (float side : {-1.f, 1.f}) {
            const float step = 1.2f;
            for (float z = zMin; z < zMax - 0.01f; z += step) {
                float z1 = std::min(z + step, zMax);
                float xa = t.offset + trackX(z, t.phase, t.amp) + side * t.half;
                float xb = t.offset + trackX(z1, t.phase, t.amp) + side * t.half;
                if (std::abs(xa) > hx - 0.5f || std::abs(xb) > hx - 0.5f) continue;
                b.Quad({xa - t.rut, 0.006f, z}, {xb - t.rut, 0.006f, z1}, {xb + t.rut, 0.006f, z1},
                       {xa + t.rut, 0.006f, z}, Rgb(168, 128, 84));
            }
        }
    }
    // Dirt patches and a few shell craters.
    for (int i = 0; i < 12; ++i) {
        float px = (Hash01(900u + i) - 0.5f) * (width - 4.f);
        float pz = zMin + 3.f + Hash01(950u + i) * (length - 6.f);
        float r = 0.7f + 1.2f * Hash01(990u + i);
        bool crater = i % 3 == 0;
        Patch(b, {px, 0.008f, pz}, r, 9, crater ? Rgb(150, 112, 72) : Rgb(166, 130, 86), 2000u + i * 50u);
        Patch(b, {px, 0.014f, pz}, r * 0.55f, 7, crater ? Rgb(96, 70, 48) : Rgb(146, 110, 72),
              3000u + i * 50u);
        if (!crater) continue;
        for (int k = 0; k < 5; ++k) {
            float a = static_cast<float>(k) * 1.3f + Hash01(4000u + i * 7u + k);
            b.Box({px + std::sin(a) * r * 1.05f, 0.04f, pz + std::cos(a) * r * 1.05f}, {0.3f, 0.08f, 0.25f},
                  Rgb(130, 100, 66));
        }
    }
    // Grass tufts scattered over the field.
    for (int i = 0; i < 60; ++i) {
        float px = (Hash01(5000u + i) - 0.5f) * (width - 1.f);
        float pz = zMin + 0.5f + Hash01(5100u + i) * (length - 1.f);
        b.SetTransform(glm::translate(Mat4(1.f), Vec3(px, 0.f, pz)) * RotY(Hash01(5200u + i) * 360.f));
        b.Cylinder({0.f, 0.f, 0.f}, 0.18f, 0.2f, 4, Rgb(98, 168, 60), 0.f, false);
        b.ResetTransform();
    }

    // The land around the field.
    b.SetJitter(0.04f);
    auto margin = [&](Vec3 p) {
        float n = Hash01(static_cast<uint32_t>(std::floor(p.x * 0.3f + 900.f) * 311.f +
                                               std::floor(p.z * 0.3f + 900.f) * 719.f));
        return n < 0.5f ? Rgb(96, 160, 62) : Rgb(88, 150, 58);
    };
    const float far = 140.f;
    JitteredGrid(b, -hx - far, -hx, zMin - 60.f, zMax + far, 4.f, -0.01f, 31u, margin);
    JitteredGrid(b, hx, hx + far, zMin - 60.f, zMax + far, 4.f, -0.01f, 37u, margin);
    JitteredGrid(b, -hx, hx, zMax, zMax + far, 4.f, -0.01f, 41u, margin);
    JitteredGrid(b, -hx, hx, zMin - 60.f, zMin, 4.f, -0.01f, 43u, margin);
    // Skirts down the field's edges, both ways round: seen from outside the field and low, the
    // step down to the land around would otherwise let the sky show through as a light crack.
    const Vec4 skirt = Rgb(92, 155, 60);
    const Vec3 down(0.f, 0.4f, 0.f);
    const Vec3 corners[4] = {{-hx, 0.f, zMin}, {hx, 0.f, zMin}, {hx, 0.f, zMax}, {-hx, 0.f, zMax}};
    for (int i = 0; i < 4; ++i) {
        const Vec3 p = corners[i], q = corners[(i + 1) % 4];
        b.Quad(p, q, q - down, p - down, skirt);
        b.Quad(p, p - down, q - down, q, skirt);
    }
    b.BuildInto(mesh);
}

}  // namespace

// --- Materials.
const sk::MaterialPtr& Lit() {
    static const sk::MaterialPtr m = std::make_shared<sk::Material>("lit", Vec4(1.f));
    return m;
}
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
const sk::MaterialPtr& GroundMaterial() {
    static const sk::MaterialPtr m = std::make_shared<sk::Material>("ground", Vec4(1.f));
    return m;
}
const sk::MaterialPtr& HoleMaskMaterial() {
    static const sk::MaterialPtr m = std::make_shared<sk::Material>("hole_mask", Vec4(1.f));
    return m;
}
const sk::MaterialPtr& HoleInsideMaterial() {
    static const sk::MaterialPtr m = std::make_shared<sk::Material>("hole_inside", Vec4(1.f));
    return m;
}

}  // namespace art::models
