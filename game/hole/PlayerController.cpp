#include "game/hole/PlayerController.h"

#include <algorithm>

#include "game/army/SoldiersController.h"
#include "game/audio/AudioManager.h"
#include "game/camera/MainCamera.h"
#include "game/flow/GameController.h"
#include "game/flow/IncrementSystem.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/HoleTimeCounter.h"
#include "game/hole/PlayAreaVolume.h"
#include "game/ui/JoystickPanel.h"
#include "game/ui/MainCanvas.h"
#include "game/ui/ProgressRing.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/input/Input.h"
#include "platform/physics/SphereCollider.h"
#include "platform/tween/Tween.h"

namespace {
// The level's flow manager; null outside a level (a hand-built test scene), which reads as
// "not started, on the menu".
bool LevelStarted() {
    MainGameManager* manager = MainGameManager::Instance();
    return manager && manager->GameStarted();
}

EGameScreen CurrentScreen() {
    MainGameManager* manager = MainGameManager::Instance();
    return manager ? manager->GameScreen() : EGameScreen::MENU;
}

bool IsCollecting() {
    return GameController::Instance && GameController::Instance->GetIsCollectingSoldiers();
}
}  // namespace

// --- Creation and first frame

void PlayerController::OnCreate() {
    CharacterController::OnCreate();
    Instance = this;
    ProgressRingComp = GetComponentInChildren<ProgressRing>();
    HoleTimeCounterComp = GetComponentInChildren<HoleTimeCounter>();
    if (HoleSizeEffect) HoleSizeEffect->SetActive(false);
    if (!PlayArea) PlayArea = gameObject().scene().FindObjectOfType<PlayAreaVolume>();
    if (!CollectedSoldiersList) CollectedSoldiersList = std::make_shared<SoldierList>();
}

void PlayerController::OnFirstFrame() {
    CharacterController::OnFirstFrame();
    // Ready before the first unit falls in, not made and uploaded in that frame.
    sk::AudioDevice::Prepare(gameObject().scene().engine(), SFX_CollectingSoldiers);
    sk::AudioDevice::Prepare(gameObject().scene().engine(), SFX_HoleResize);
    if (GameController* gc = GameController::Instance) {
        auto subscribe = [this](IncrementSystem* track, void (PlayerController::*handler)()) {
            if (!track) return;
            const int token = track->OnChangedCallback.Add([this, handler] { (this->*handler)(); });
            m_TrackSubscriptions.push_back({sk::Ref<IncrementSystem>(track), token});
        };
        subscribe(gc->TimeIncrementSystem, &PlayerController::UpdateHoleTime);
        subscribe(gc->SizeIncrementSystem, &PlayerController::UpdateHoleSize);
        subscribe(gc->SpeedIncrementSystem, &PlayerController::UpdateHoleSpeed);
    }
    UpdateHoleTime();
    UpdateHoleSize();
    UpdateHoleSpeed();
    // The list is made with the hole so that it is never null; nothing is swallowed before the
    // first frame, so it is still the fresh empty list here.
    if (!CollectedSoldiersList) CollectedSoldiersList = std::make_shared<SoldierList>();
}

void PlayerController::OnEnable() {
    m_FingerDownToken = sk::Input::OnFingerDown([this](const sk::Finger& f) { OnFingerDown(f); });
    m_FingerSetToken = sk::Input::OnFingerSet([this](const sk::Finger& f) { OnFingerSet(f); });
    m_FingerUpToken = sk::Input::OnFingerUp([this](const sk::Finger& f) { OnFingerUp(f); });
}

void PlayerController::OnDisable() {
    for (int* token : {&m_FingerDownToken, &m_FingerSetToken, &m_FingerUpToken}) {
        if (*token) sk::Input::Unsubscribe(*token);
        *token = 0;
    }
}

void PlayerController::OnDestroy() {
    // The tracks may outlive the hole (a hole removed on its own): drop the handlers that
    // point at it.
    for (TrackSubscription& s : m_TrackSubscriptions)
        if (IncrementSystem* track = s.Track.Get()) track->OnChangedCallback.Remove(s.Token);
    m_TrackSubscriptions.clear();
    if (Instance == this) Instance = nullptr;
}

int PlayerController::TrackLevel(IncrementSystem* GameController::*Track) {
    const GameController* gc = GameController::Instance;
    const IncrementSystem* track = gc ? gc->*Track : nullptr;
    return track ? track->GetLevel() : 0;
}

float PlayerController::ScaleForSizeLevel(int SizeLevel) const {
    return 1.f + (SizeIncrements * static_cast<float>(SizeLevel) + SwallowSize);
}

// --- Touch handling

void PlayerController::OnFingerDown(const sk::Finger& FingerData) {
    m_IsTouchDown = true;
    m_InitialiTouchPosition = FingerData.ScreenPosition;
    // The joystick shows only while the hole can be moved: not on the menu, not in the fight.
    if (CurrentScreen() == EGameScreen::GAME && IsCollecting() && m_JoystickPanel)
        m_JoystickPanel->SetPosition(m_InitialiTouchPosition);
}

void PlayerController::OnFingerSet(const sk::Finger& FingerData) {
    if (!LevelStarted()) return;
    const sk::Vec2 drag = FingerData.ScreenPosition - m_InitialiTouchPosition;
    const float length = glm::length(drag);
    m_TouchDragDistance = std::clamp(length / m_TouchDragDistanceMax, 0.f, 1.f);
    const sk::Vec2 direction = length > 0.00001f ? drag / length : sk::Vec2(0.f);
    m_MoveDir = sk::Vec3(direction.x, 0.f, direction.y);
    if (m_JoystickPanel)
        m_JoystickPanel->UpdateJoystick(sk::Vec3(direction.x, direction.y, 0.f), m_TouchDragDistance);
}

void PlayerController::OnFingerUp(const sk::Finger&) {
    if (!LevelStarted()) return;
    m_IsTouchDown = false;
    if (m_JoystickPanel) m_JoystickPanel->HideJoystick();
}

// --- Movement and countdown

void PlayerController::OnPhysicsStep() {
    if (!LevelStarted() || !m_IsTouchDown) return;
    if (glm::length(m_MoveDir) > 0.6f && IsCollecting()) Move(m_MoveDir * m_TouchDragDistance);
}

void PlayerController::Move(sk::Vec3 DirectionVec) {
    // Walls cannot stop a body that goes where it is told: keep the whole opening on the field
    // by shortening the step that would leave it.
    const float stepLength = m_MoveSpeed * sk::Time::FixedDeltaTime();
    if (PlayArea && stepLength > 0.f) {
        const sk::Vec3 from = transform().Position();
        const float margin = GetHoleRadius() * transform().LossyScale().x;
        const sk::Vec3 to = PlayArea->ClampToArea(from + DirectionVec * stepLength, margin);
        DirectionVec = (to - from) / stepLength;
    }
    CharacterController::Move(DirectionVec);
}

void PlayerController::OnUpdate() {
    if (!LevelStarted()) return;
    CurrentTime = std::max(CurrentTime - sk::Time::DeltaTime(), 0.f);
    if (!IsCollecting()) return;
    const bool allCollected =
        SoldiersController::Instance && SoldiersController::Instance->GetIsAllSoldiersCollected();
    if (CurrentTime <= 0.f || allCollected) {
        GameController::Instance->OnCollectingTimeOut();
        if (ProgressRingComp) ProgressRingComp->gameObject().SetActive(false);
        // A finger still down leaves no joystick standing over the fight.
        if (m_JoystickPanel) m_JoystickPanel->HideJoystick();
        CloseVolumes();
    }
}

void PlayerController::CloseVolumes() {
    // The opening's volumes act only while collecting. The army waits for its throw inside
    // them, and every physics step would otherwise solve each unit against each volume.
    for (sk::Collider* volume : gameObject().GetComponentsInChildren<sk::Collider>())
        if (volume->IsTrigger()) volume->SetEnabled(false);
}

float PlayerController::GetHoleRadius() const {
    const auto* sphere = GetComponent<sk::SphereCollider>();
    return sphere ? sphere->Radius() : 0.f;
}

// --- Time and speed upgrades

void PlayerController::UpdateHoleTime() {
    StartingTime =
        BaseTime + TimeIncrement * static_cast<float>(TrackLevel(&GameController::TimeIncrementSystem));
    if (CurrentScreen() == EGameScreen::MENU) CurrentTime = StartingTime;
}

void PlayerController::UpdateHoleSpeed() {
    m_MoveSpeed = BaseMoveSpeed +
                  SpeedIncrement * static_cast<float>(TrackLevel(&GameController::SpeedIncrementSystem));
}

// --- Fight hand-off

void PlayerController::ResetPositionForFight(float Delay) {
    const sk::Vec3 centre(0.f, transform().Position().y, kFightCentreZ);
    sk::Tweens::Position(gameObject(), centre, kFightMoveDuration)
        .SetDelay(Delay)
        .SetEase(sk::Ease::OutCubic)
        .OnComplete([this, centre] {
            transform().SetPosition(centre);
            ReleaseSoldiers();
        });
}

void PlayerController::ReleaseSoldiers() {
    sk::Log::Info("Soliders count = " + std::to_string(CollectedSoldiersList->size()));
    if (SoldiersController::Instance)
        SoldiersController::Instance->PositionSoldiersForFight(CollectedSoldiersList);
}

// --- Win and loss

void PlayerController::OnPlayerWin() {
    if (m_WinEffect) {
        sk::Scene& scene = gameObject().scene();
        // Without a "_Dynamic" object the effect still plays, as a root object.
        sk::GameObject* dynamic = scene.Find("_Dynamic");
        sk::GameObject& effect = scene.Instantiate(m_WinEffect, dynamic ? &dynamic->transform() : nullptr);
        const sk::Vec3 p = transform().Position();
        effect.transform().SetPosition({p.x, 0.3f, p.z});
    }
    sk::Log::Info("Player win");
}

void PlayerController::OnPlayerLose() {
    sk::Log::Info("Player lose");
}

void PlayerController::CelebrateWinning() {
    sk::Scene& scene = gameObject().scene();
    if (ConfettiEffect) {
        sk::GameObject& confetti = scene.Instantiate(ConfettiEffect);
        confetti.transform().SetPosition(transform().Position() + sk::Vec3(0.f, 1.f, 0.f));
    }
    if (auto* canvas = scene.FindObjectOfType<MainCanvas>())
        canvas->StartSequence(canvas->Enum_OpenGameWinUI());
}

// --- Swallowing and growth

void PlayerController::OnSwallowSoldier(SoldierComp& Soldier) {
    // A unit is counted and paid once: a second report (two of its colliders reaching the
    // volume in the same step) is ignored.
    for (const sk::Ref<SoldierComp>& s : *CollectedSoldiersList)
        if (s.Get() == &Soldier) return;

    Soldier.gameObject().SetActive(false);

    SwallowedSoldiersCounter += 1;
    if (ProgressRingComp)
        ProgressRingComp->SetProgress(static_cast<float>(SwallowedSoldiersCounter) /
                                      static_cast<float>(SwallowedSoldiersMax));

    const sk::Vec3 holePos = transform().Position();
    if (MainCanvas::Instance)
        MainCanvas::Instance->ShowSizeGrowText(1.f / static_cast<float>(SwallowedSoldiersMax), holePos);

    CollectedSoldiersList->push_back(sk::Ref<SoldierComp>(&Soldier));

    if (SFX_CollectingSoldiers && AudioManager::Instance)
        AudioManager::Instance->Play2DSound(SFX_CollectingSoldiers, 1.f, 1.f, false);

    if (SwallowedSoldiersCounter >= SwallowedSoldiersMax) {
        IncreaseSwallowSize();
        if (MainCanvas::Instance) MainCanvas::Instance->ShowSizeUpText(holePos);
        SwallowedSoldiersCounter = 0;
    }

    GameController* gc = GameController::Instance;
    if (!gc) return;
    int reward = gc->SmallSoldierMoneyReward;
    switch (Soldier.SoldierType) {
        case ESoldierType::HUMAN:
            reward = Soldier.SoldierSize == ESoldierSize::BIG ? gc->BigSoldierMoneyReward
                                                              : gc->SmallSoldierMoneyReward;
            break;
        case ESoldierType::VEHICULE:
            reward = gc->VehMoneyReward;
            break;
        case ESoldierType::GOLD:
            reward = gc->SmallSoldierMoneyReward;
            break;
    }
    gc->AddMoney(static_cast<float>(reward));
}

void PlayerController::IncreaseSwallowSize() {
    SwallowSize += SwallowSizeIncrement;
    if (HoleSizeEffect) {
        HoleSizeEffect->SetActive(true);
        if (auto* particles = HoleSizeEffect->GetComponent<sk::ParticleSystem>()) particles->Play();
    }
    if (SFX_HoleResize && AudioManager::Instance)
        AudioManager::Instance->Play2DSound(SFX_HoleResize, 1.f, 1.f, false);
    UpdateHoleSize();
}

float PlayerController::GetTargetScale() const {
    return ScaleForSizeLevel(TrackLevel(&GameController::SizeIncrementSystem));
}

void PlayerController::UpdateHoleSize() {
    const int level = TrackLevel(&GameController::SizeIncrementSystem);
    const sk::Vec3 target(ScaleForSizeLevel(level));
    if (MainCamera::Instance) MainCamera::Instance->ChangeCameraScale(target);
    // The level is the one read now; the growth earned is read again when the tween ends.
    sk::Tweens::LocalScale(gameObject(), target, kSizeTweenDuration)
        .SetEase(sk::Ease::OutQuad)
        .OnComplete([this, level] { transform().SetLocalScale(sk::Vec3(ScaleForSizeLevel(level))); });
}
