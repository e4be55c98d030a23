#pragma once

namespace sk {
class GameObject;
class Scene;
}  // namespace sk

namespace prefabs {

// The camera rig "MainCameraRig" with MainCamera; under it the camera "MainCam" (tagged
// "MainCamera") and the anchors MenuCameraTrans, GPCameraTrans, FightCameraTrans and
// DropCameraTrans as its siblings.
sk::GameObject& BuildCameraRig(sk::Scene& scene);

}  // namespace prefabs
