#include "content/prefabs/GroundPrefab.h"

#include "content/LevelScene.h"
#include "content/art/Art.h"
#include "game/hole/BlockingVolumes.h"
#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/physics/BoxCollider.h"

namespace prefabs {
namespace {
constexpr float kGroundThickness = 1.f;
constexpr float kWallHeight = 3.f;
constexpr float kWallThickness = 1.f;

void AddBox(sk::GameObject& object, sk::Vec3 size) {
    object.AddComponent<sk::BoxCollider>().SetSize(size);
}
}  // namespace

sk::GameObject& BuildGround(sk::Scene& scene, const LevelGround& ground, LevelTheme theme) {
    sk::GameObject& root = scene.CreateObject("Ground");
    root.SetLayer(sk::Layers::NameToLayer(levellayers::kGround));
    root.transform().SetPosition(ground.Center);

    // The collider is a slab under the object's origin, so the ground's top is at Center.y and
    // the dressing (which stands on the origin) lines up with it.
    sk::GameObject& slab = scene.CreateObject("GroundCollider", &root.transform());
    slab.SetLayer(root.Layer());
    slab.transform().SetLocalPosition({0.f, -kGroundThickness / 2.f, 0.f});
    AddBox(slab, {ground.Size.x, kGroundThickness, ground.Size.y});

    float hx = ground.Size.x / 2.f, hz = ground.Size.y / 2.f;
    art::DressGround(root, ground.Size.x, ground.Center.z - hz, ground.Center.z + hz, theme);

    if (ground.Walls) {
        // Units stand on "Default" and bump into walls there; falling units pass under them.
        struct Wall {
            const char* name;
            sk::Vec3 pos, size;
        };
        const float t = kWallThickness;
        const Wall walls[] = {
            {"WallLeft", {-hx - t / 2.f, kWallHeight / 2.f, 0.f}, {t, kWallHeight, ground.Size.y + 2 * t}},
            {"WallRight", {hx + t / 2.f, kWallHeight / 2.f, 0.f}, {t, kWallHeight, ground.Size.y + 2 * t}},
            {"WallBack", {0.f, kWallHeight / 2.f, -hz - t / 2.f}, {ground.Size.x, kWallHeight, t}},
            {"WallFront", {0.f, kWallHeight / 2.f, hz + t / 2.f}, {ground.Size.x, kWallHeight, t}},
        };
        for (const Wall& w : walls) {
            sk::GameObject& o = scene.CreateObject(w.name, &root.transform());
            o.transform().SetLocalPosition(w.pos);
            AddBox(o, w.size);
            o.AddComponent<BlockingVolumes>();
        }
    }
    return root;
}

}  // namespace prefabs
