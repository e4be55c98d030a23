#include "game/camera/MainCamera.h"

#include "game/army/Boss.h"
#include "game/hole/PlayAreaVolume.h"
#include "game/hole/PlayerController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/physics/DrawnFollower.h"
#include "platform/physics/RigidBody.h"
#include "platform/tween/Tween.h"

void MainCamera::OnCreate() {
    Instance = this;
}

void MainCamera::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void MainCamera::OnFirstFrame() {
    PlayerControllerComp = gameObject().scene().FindObjectOfType<PlayerController>();
    m_Hole = PlayerControllerComp;
    if (auto* follower = GetComponent<sk::DrawnFollower>(); follower && PlayerControllerComp)
        follower->Target = PlayerControllerComp->GetComponent<sk::RigidBody>();
    if (MainCamTrans && MenuCameraTrans) {
        MainCamTrans->SetPosition(MenuCameraTrans->Position());
        MainCamTrans->SetLocalRotation(MenuCameraTrans->LocalRotation());
    }
    m_Framing = "Menu";
}

void MainCamera::OnLateUpdate() {
    if (PlayerController* hole = m_Hole.Get()) transform().SetPosition(hole->transform().Position());
}

void MainCamera::SwitchCollectCamera() {
    if (!MainCamTrans || !GPCameraTrans) return;
    // A world target read now: the camera ends at this point even if the rig moves meanwhile.
    sk::GameObject& cam = MainCamTrans->gameObject();
    sk::Tweens::Position(cam, GPCameraTrans->Position(), kCollectDuration).SetEase(sk::Ease::OutCubic);
    sk::Tweens::LocalRotation(cam, GPCameraTrans->LocalRotation(), kCollectDuration)
        .SetEase(sk::Ease::OutCubic);
    m_Framing = "Collecting";
}

void MainCamera::SwitchFightCamera(float Delay) {
    if (!MainCamTrans || !FightCameraTrans) return;
    // Local targets: the framing holds while the rig follows the hole to its fight position.
    sk::GameObject& cam = MainCamTrans->gameObject();
    sk::Tweens::LocalPosition(cam, FightCameraTrans->LocalPosition(), kFightDuration)
        .SetDelay(Delay)
        .SetEase(sk::Ease::OutCubic);
    sk::Tweens::LocalRotation(cam, FightCameraTrans->LocalRotation(), kFightDuration)
        .SetDelay(Delay)
        .SetEase(sk::Ease::OutCubic);
    m_Framing = "Fight";
}

void MainCamera::EnableCameraDropping() {
    // One drop per level: a second kick would give the drop object a second body and a second
    // throw.
    if (m_DropStarted) {
        sk::Log::Warn("MainCamera: camera drop already started; second request ignored");
        return;
    }
    m_DropStarted = true;
    StartSequence(Enum_EnableCameraDropping());
}

sk::Sequence MainCamera::Enum_EnableCameraDropping() {
    co_await sk::WaitForSeconds(kDropDelay);
    if (!MainCamTrans || !DropCameraTrans) co_return;
    m_Framing = "Drop";
    DropCameraTrans->SetLocalPosition(MainCamTrans->LocalPosition());
    // The hand-over to the drop object keeps the camera's world position and rotation: from
    // here on only the drop's own motion moves it.
    MainCamTrans->SetParent(DropCameraTrans, true);
    // It comes to rest over the play area (behind the ground's end it would land in the tree
    // line): it glides there during the fall while it turns to the boss and the hole.
    const sk::Vec3 dropAt = DropCameraTrans->Position();
    sk::Vec3 restAt = dropAt;
    if (auto* area = gameObject().scene().FindObjectOfType<PlayAreaVolume>()) {
        const sk::Vec3 inside = area->ClampToArea(dropAt, kDropInsideField);
        restAt = {inside.x, dropAt.y, inside.z};
    }
    sk::GameObject& cam = MainCamTrans->gameObject();
    if (glm::distance(restAt, dropAt) > 1e-4f)
        sk::Tweens::LocalPosition(cam, DropCameraTrans->InverseTransformPoint(restAt), kDropTurnDuration)
            .SetEase(sk::Ease::InOutCubic);
    const sk::Vec3 rig = transform().Position();
    const sk::Vec3 rest(restAt.x, rig.y + kDropRestHeight * transform().LocalScale().y, restAt.z);
    sk::Vec3 look = rig;
    if (Boss* boss = gameObject().scene().FindObjectOfType<Boss>()) look = (rig + boss->GetTopPos()) * 0.5f;
    const sk::Vec3 dir = look - rest;
    if (glm::dot(dir, dir) > 1e-6f)
        sk::Tweens::LocalRotation(cam, sk::LookRotation(dir), kDropTurnDuration)
            .SetEase(sk::Ease::InOutCubic);
    if (DropFloor) DropFloor->SetActive(true);
    sk::GameObject& drop = DropCameraTrans->gameObject();
    sk::RigidBody* body = drop.GetComponent<sk::RigidBody>();
    if (body) {
        sk::Log::Warn("MainCamera: drop object already has a rigid body; using it");
    } else {
        body = &drop.AddComponent<sk::RigidBody>();
    }
    body->SetConstraints(sk::RigidBody::FreezePositionX | sk::RigidBody::FreezePositionZ |
                         sk::RigidBody::FreezeRotationX | sk::RigidBody::FreezeRotationY);
    body->SetMass(kDropMass);
    body->SetAngularDrag(kDropAngularDrag);
    body->SetUseGravity(true);
    body->SetInterpolate(true);
    body->AddForce(sk::Vec3(0.f, kDropImpulse, 0.f), sk::ForceMode::Impulse);
}

void MainCamera::ChangeCameraScale(sk::Vec3 TargetScale) {
    // Each call runs its own tween; its start is read when its delay has passed.
    sk::Tweens::LocalScale(gameObject(), TargetScale * kScaleFactor, kScaleDuration)
        .SetDelay(kScaleDelay)
        .SetEase(sk::Ease::InQuad);
}
