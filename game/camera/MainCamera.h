#pragma once
// The camera room (game/camera). Offers: the camera rig that follows the hole and tweens between
// framings, and its drop after a loss. Depends on: platform/, game/hole, army. Limits: moves a
// camera only; what is drawn through it is the renderer's business.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/sequence/Sequence.h"

namespace sk {
class Transform;
}
class PlayerController;

// The camera rig: sits on the hole after every frame's updates; the camera is its child and the
// camera's local pose is the framing. Framings are tweened towards anchor objects.
class MainCamera : public sk::Component {
public:
    static inline MainCamera* Instance = nullptr;

    static constexpr float kCollectDuration = 0.2f;
    static constexpr float kFightDuration = 1.5f;
    static constexpr float kDropDelay = 0.35f;
    static constexpr float kDropMass = 12.f;
    static constexpr float kDropAngularDrag = 0.3f;
    static constexpr float kDropImpulse = 100.f;
    // Height above the ground the dropped camera rests at (before the rig's scale): the radius
    // of the drop object's sphere.
    static constexpr float kDropRestHeight = 4.5f;
    // How long the dropped camera takes to turn to the boss and the hole, and to glide over
    // the play area.
    static constexpr float kDropTurnDuration = 1.2f;
    // How far inside the play area the drop comes to rest.
    static constexpr float kDropInsideField = 3.f;
    static constexpr float kScaleFactor = 0.8f;
    static constexpr float kScaleDuration = 0.3f;
    static constexpr float kScaleDelay = 0.5f;

    sk::Transform* MainCamTrans = nullptr;
    sk::Transform* MenuCameraTrans = nullptr;
    sk::Transform* GPCameraTrans = nullptr;
    sk::Transform* FightCameraTrans = nullptr;
    sk::Transform* DropCameraTrans = nullptr;
    sk::GameObject* DropFloor = nullptr;  // what the dropped camera lands on; off until the drop
    PlayerController* PlayerControllerComp = nullptr;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnLateUpdate() override;
    void OnDestroy() override;

    void SwitchCollectCamera();
    void SwitchFightCamera(float Delay);
    void EnableCameraDropping();
    void ChangeCameraScale(sk::Vec3 TargetScale);
    sk::Sequence Enum_EnableCameraDropping();

    // The framing last entered: "Menu", "Collecting", "Fight" or "Drop" (headless dump).
    const char* GetFraming() const { return m_Framing; }

private:
    const char* m_Framing = "Menu";
    // Guards the follow against a hole destroyed before the rig.
    sk::Ref<PlayerController> m_Hole;
    bool m_DropStarted = false;
};
