#pragma once
// The hole room (game/hole). Offers: the hole the player drags (swallowing, growth, collecting
// time), its play area and blocking volumes, and the character it rides on. Depends on:
// platform/, game/flow, army, ui, camera, audio. Limits: reads fingers through the joystick
// panel only; no object of its own is built here (content/prefabs does).

#include <memory>
#include <vector>

#include "game/hole/CharacterController.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Prefab.h"

namespace sk {
class AudioClip;
class SphereCollider;
struct Finger;
}  // namespace sk
class JoystickPanel;
class ProgressRing;
class HoleTimeCounter;
class PlayAreaVolume;
class IncrementSystem;
class GameController;
class SoldierComp;

// The hole's list of swallowed units (the same type as the army's SoldierListPtr).
using SwallowedList = std::shared_ptr<std::vector<sk::Ref<SoldierComp>>>;

// The hole: follows the drag on the ground, counts the collecting time down, swallows units
// and grows, and at the end of collecting glides to the fight position and releases its army.
class PlayerController : public CharacterController {
public:
    static inline PlayerController* Instance = nullptr;

    JoystickPanel* m_JoystickPanel = nullptr;
    std::shared_ptr<sk::AudioClip> SFX_CollectingSoldiers;
    std::shared_ptr<sk::AudioClip> SFX_HoleResize;
    sk::Prefab m_WinEffect;
    sk::Prefab ConfettiEffect;
    sk::GameObject* HoleSizeEffect = nullptr;
    // The field the hole may roam; found in the scene at creation when not set. Optional.
    PlayAreaVolume* PlayArea = nullptr;

    // Tuning constants of the fight hand-off.
    static constexpr float kFightMoveDuration = 1.5f;
    static constexpr float kFightCentreZ = -30.f;
    static constexpr float kSizeTweenDuration = 0.5f;
    // The hole's growth: SwallowSizeIncrement more scale for every SwallowedSoldiersMax units
    // swallowed. The level checker counts on the same numbers for the fight's formation.
    static constexpr float kSwallowSizeIncrement = 0.25f;
    static constexpr int kSwallowedSoldiersMax = 8;
    // The scale the hole has grown by after swallowing `units` (size upgrades not counted).
    static constexpr float GrowthAfterSwallowing(int units) {
        return kSwallowSizeIncrement * static_cast<float>(units / kSwallowedSoldiersMax);
    }

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnPhysicsStep() override;
    void OnUpdate() override;
    void OnTriggerEnter(sk::Collider&) override {}
    void OnTriggerExit(sk::Collider&) override {}

    void OnFingerDown(const sk::Finger& FingerData);
    void OnFingerSet(const sk::Finger& FingerData);
    void OnFingerUp(const sk::Finger& FingerData);

    void Move(sk::Vec3 DirectionVec) override;
    float GetHoleRadius() const;
    float GetStartingTime() const { return StartingTime; }
    float GetCurrentTime() const { return CurrentTime; }
    HoleTimeCounter* GetHoleTimerCounter() const { return HoleTimeCounterComp; }
    void ResetPositionForFight(float Delay);
    void ReleaseSoldiers();
    // Switches off the opening's trigger volumes once collecting is over.
    void CloseVolumes();
    void OnPlayerWin();
    void OnPlayerLose();
    void CelebrateWinning() override;

    // Swallowing and growth.
    void OnSwallowSoldier(SoldierComp& Soldier);
    void IncreaseSwallowSize();
    const SwallowedList& GetCollectedSoldiersList() const { return CollectedSoldiersList; }

    // Read-outs for tests, tools and the headless dump.
    float GetMoveSpeed() const { return m_MoveSpeed; }
    sk::Vec3 GetMoveDir() const { return m_MoveDir; }
    float GetTouchDragDistance() const { return m_TouchDragDistance; }
    bool GetIsTouchDown() const { return m_IsTouchDown; }
    float GetSwallowSize() const { return SwallowSize; }
    int GetSwallowedSoldiersCounter() const { return SwallowedSoldiersCounter; }
    // The scale the hole is heading for: 1 + size level × 0.1 + the growth earned.
    float GetTargetScale() const;

private:
    void UpdateHoleTime();
    void UpdateHoleSpeed();
    void UpdateHoleSize();
    // The bought level of one of the game controller's tracks; 0 without a controller or track.
    static int TrackLevel(IncrementSystem* GameController::*Track);
    // 1 + size level × SizeIncrements + the growth earned so far.
    float ScaleForSizeLevel(int SizeLevel) const;

    sk::Vec3 m_MoveDir{0.f};
    bool m_IsTouchDown = false;
    sk::Vec2 m_InitialiTouchPosition{0.f};
    float m_TouchDragDistance = 0.f;
    float m_TouchDragDistanceMax = 100.f;
    float SwallowSize = 0.f;
    float SwallowSizeIncrement = kSwallowSizeIncrement;
    int SwallowedSoldiersCounter = 0;
    int SwallowedSoldiersMax = kSwallowedSoldiersMax;
    float SizeIncrements = 0.1f;
    ProgressRing* ProgressRingComp = nullptr;
    float SpeedIncrement = 0.2f;
    float BaseTime = 6.f;
    float StartingTime = 60.f;
    float CurrentTime = 6.f;
    float TimeIncrement = 2.f;
    HoleTimeCounter* HoleTimeCounterComp = nullptr;
    SwallowedList CollectedSoldiersList;

    // Input subscriptions (tokens) and track subscriptions, dropped when the hole goes away.
    int m_FingerDownToken = 0;
    int m_FingerSetToken = 0;
    int m_FingerUpToken = 0;
    struct TrackSubscription {
        sk::Ref<IncrementSystem> Track;
        int Token = 0;
    };
    std::vector<TrackSubscription> m_TrackSubscriptions;
};
