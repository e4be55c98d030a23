#pragma once

namespace sk {
class GameObject;
class Scene;
}  // namespace sk

namespace prefabs {

// The camera rig "CameraRig" with MainCamera; under it the camera "MainCamTrans" (tagged
// "MainCamera") and the anchors MenuCameraTrans, GPCameraTrans, FightCameraTrans and
// DropCameraTrans as its siblings.
sk::GameObject& BuildCameraRig(sk::Scene& scene);

}  // namespace prefabs
