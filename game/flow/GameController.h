#pragma once
#include <memory>

#include "platform/core/Component.h"

namespace sk {
class AudioClip;
}
class IncrementSystem;
class SoldiersController;

// The level's economy and the switch from collecting to the fight: money (stored), rewards,
// the three upgrade purchases, and the hand-over when the collecting time is out.
class GameController : public sk::Component {
public:
    static inline GameController* Instance = nullptr;

    bool IsOverrideTutorial = false;
    bool bUnlimitiedMoney = false;
    int SmallSoldierMoneyReward = 10;
    int BigSoldierMoneyReward = 30;
    int VehMoneyReward = 500;
    float MoneyTotalIncome = 0.f;
    float DefaultMoneyTotalIncome = 154.f;
    IncrementSystem* TimeIncrementSystem = nullptr;
    IncrementSystem* SpeedIncrementSystem = nullptr;
    IncrementSystem* SizeIncrementSystem = nullptr;
    float MainGameSpeed = 1.f;
    float MinMainGameSpeed = 1.f;
    float MaxMainGameSpeed = 4.f;
    bool IsTapSpeedActivated = false;
    float TapGameSpeed = 1.f;
    float BaseTapGameSpeed = 1.f;
    float TapGameSpeedMultiplier = 2.7f;
    float TapSpeedTimeCounter = 0.f;
    std::shared_ptr<sk::AudioClip> SFX_GenerateIncome;
    bool IsTutorialFinished = false;
    float LastTimeHaptic = 0.f;
    float HapticCoolDownTime = 1.0f;
    float LastTimeIncomeSFX = 0.f;
    float IncomeSFXCoolDownTime = 0.4f;
    bool IsCollectingSoldiers = true;
    SoldiersController* SoldiersControllerComp = nullptr;
    bool IsBonusLevel = false;
    bool IsPlayerWins = false;

    static constexpr const char* kMoneyKey = "MoneyTotalIncome";
    static constexpr const char* kTutorialKey = "IsTutorialFinished";

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnUpdate() override;
    void OnDestroy() override;

    void AddMoney(float Value);
    void SubMoney(float Value);
    void UpgradeTime();
    void UpgradeSize();
    void UpgradeSpeed();
    // The three tracks back to level 0, in memory only (a fight decided as a win); the win
    // itself stores them with StoreResetUpgrades.
    void ResetUpgrades();
    // Stores a reset of the tracks not stored yet; called inside the win's single commit.
    void StoreResetUpgrades();
    void OnCollectingTimeOut();
    bool GetIsCollectingSoldiers() const { return IsCollectingSoldiers; }

    bool IsMoneyEnought(int MoneyNeeded) const;
    void PlayIncomeHaptic();
    void PlayIncomeSFX();
    float GetCalculatedIncome() const;
    void OnTapSpeed();
    bool GetTapSpeedActivated() const { return IsTapSpeedActivated; }
    void AddMainGameSpeed(float Value);
    void SetMainGameSpeed(float Value);
    float GetMainGameSpeed() const { return MainGameSpeed; }
    float GetTapGameSpeed() const { return TapGameSpeed; }
    bool GetIsTutorialFinished();
    void SetIsTutorialFinished(bool Value);
    void OnTutorialComplete();

private:
    void NotifyIncremteSystems();
    void Upgrade(IncrementSystem* track);
};
