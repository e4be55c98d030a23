#include "content/prefabs/CameraPrefab.h"

#include "content/LevelScene.h"
#include "game/camera/MainCamera.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/core/Math.h"
#include "platform/core/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/DrawnFollower.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"

namespace prefabs {
namespace {

// The rig sits on the hole; poses are local to it and scale with it (starting at 0.8, the
// camera scale of a hole at scale 1).
constexpr float kRigScale = 0.8f;

sk::Transform& Anchor(sk::Scene& scene, const char* name, sk::Transform& rig, sk::Vec3 position,
                      sk::Vec3 lookAt) {
    sk::GameObject& o = scene.CreateObject(name, &rig);
    o.transform().SetLocalPosition(position);
    o.transform().SetLocalRotation(sk::LookRotation(lookAt - position));
    return o.transform();
}

}  // namespace

sk::GameObject& BuildCameraRig(sk::Scene& scene) {
    sk::GameObject& rig = scene.CreateObject("CameraRig");
    rig.transform().SetLocalScale(sk::Vec3(kRigScale));
    sk::Transform& r = rig.transform();

    // Menu: wide and fairly low, the field stretching ahead towards the boss.
    sk::Transform& menu = Anchor(scene, "MenuCameraTrans", r, {0.f, 15.f, -21.f}, {0.f, 0.f, 5.f});
    // Collecting: steeply down at the hole, a little behind it.
    sk::Transform& gp = Anchor(scene, "GPCameraTrans", r, {0.f, 27.f, -11.f}, {0.f, 0.f, 0.5f});
    // Fight: behind the hole and low, looking along +z where the boss comes from.
    sk::Transform& fight = Anchor(scene, "FightCameraTrans", r, {0.f, 9.f, -15.f}, {0.f, 1.f, 12.f});
    // Drop: carries the camera after the kick; the drop sequence moves it onto the camera.
    sk::GameObject& drop = scene.CreateObject("DropCameraTrans", &r);
    // Its collider meets only the drop floor below (see the level's layers), so the camera
    // thrown up by the boss's kick lands a little above the field instead of falling for ever.
    const int dropLayer = sk::Layers::NameToLayer(levellayers::kCameraDrop);
    drop.SetLayer(dropLayer);
    drop.AddComponent<sk::SphereCollider>().SetRadius(MainCamera::kDropRestHeight);
    // A floor under the whole rig at ground height for it to land on: the camera may stand
    // behind the end of the battlefield's ground. It spans the field, so it stays out of the
    // physics world until the drop: moved with the rig every step, it would be tested against
    // every unit on the field.
    sk::GameObject& floor = scene.CreateObject("DropFloor", &r);
    floor.SetLayer(dropLayer);
    auto& floorBox = floor.AddComponent<sk::BoxCollider>();
    floorBox.SetSize({400.f, 1.f, 400.f});
    floorBox.SetCenter({0.f, -0.5f, 0.f});
    floor.SetActive(false);

    sk::GameObject& cam = scene.CreateObject("MainCamTrans", &r);
    cam.SetTag("MainCamera");
    cam.transform().SetLocalPosition(menu.LocalPosition());
    cam.transform().SetLocalRotation(menu.LocalRotation());
    auto& camera = cam.AddComponent<sk::Camera>();
    camera.FieldOfView = 60.f;
    camera.NearClip = 0.3f;
    camera.FarClip = 400.f;
    cam.AddComponent<sk::AudioListener>();

    // The rig copies the hole's position each frame; it is drawn where the hole is drawn.
    rig.AddComponent<sk::DrawnFollower>();
    auto& mc = rig.AddComponent<MainCamera>();
    mc.MainCamTrans = &cam.transform();
    mc.MenuCameraTrans = &menu;
    mc.GPCameraTrans = &gp;
    mc.FightCameraTrans = &fight;
    mc.DropCameraTrans = &drop.transform();
    mc.DropFloor = &floor;
    return rig;
}

}  // namespace prefabs
