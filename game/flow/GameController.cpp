/*
 * Keeps the player's money in memory and in the settings, sells the three upgrades, and turns the
 * level from collecting to the fight. A change of money is stored, then shown on the label, then
 * announced to the upgrade tracks, so listeners find the new amount in place. When collecting
 * ends, the hole, the leftover units and the camera are made ready for the fight, except on a
 * bonus level. The canvas, player, camera and audio singletons are checked before use, so a scene
 * may lack them.
 */
#include "game/flow/GameController.h"

#include <algorithm>
#include <cmath>

#include "game/army/SoldiersController.h"
#include "game/audio/AudioManager.h"
#include "game/camera/MainCamera.h"
#include "game/flow/Cooldown.h"
#include "game/flow/IncrementSystem.h"
#include "game/hole/HoleTimeCounter.h"
#include "game/hole/PlayerController.h"
#include "game/ui/MainCanvas.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/services/Haptics.h"
#include "platform/services/Settings.h"

namespace {
void UpdateMoneyLabel() {
    if (MainCanvas::Instance) MainCanvas::Instance->UpdateMoneyText();
}

void HideHoleTimer() {
    if (!PlayerController::Instance) return;
    if (HoleTimeCounter* timer = PlayerController::Instance->GetHoleTimerCounter())
        timer->gameObject().SetActive(false);
}
}  // namespace

void GameController::OnCreate() {
    Instance = this;
    // Set first, so a missing key and a rejected value both leave the default.
    MoneyTotalIncome = DefaultMoneyTotalIncome;
    if (sk::Settings::HasKey(kMoneyKey)) {
        const float stored = sk::Settings::GetFloat(kMoneyKey, DefaultMoneyTotalIncome);
        // Money that is not a finite amount of at least 0 cannot come from the game; keep the
        // default in memory and leave the stored entry alone until the next change of money.
        if (std::isfinite(stored) && stored >= 0.f) {
            MoneyTotalIncome = stored;
        } else {
            sk::Log::Warn("GameController: stored \"MoneyTotalIncome\" is not a valid amount; using " +
                          std::to_string(DefaultMoneyTotalIncome));
        }
    }
    SoldiersControllerComp = gameObject().scene().FindObjectOfType<SoldiersController>();
}

void GameController::OnFirstFrame() {
    UpdateMoneyLabel();
    sk::AudioDevice::Prepare(gameObject().scene().engine(), SFX_GenerateIncome);
}

void GameController::OnUpdate() {
    if (sk::Input::GetKeyDown(sk::Key::O)) AddMoney(1000.f);
}

void GameController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void GameController::AddMoney(float Value) {
    // A NaN would survive every later sum and reach the store, where OnCreate would reject it at
    // the next start.
    if (!std::isfinite(Value)) {
        sk::Log::Warn("GameController: AddMoney ignored a value that is not a number");
        return;
    }
    MoneyTotalIncome += Value;
    sk::Settings::SetFloat(kMoneyKey, MoneyTotalIncome);
    UpdateMoneyLabel();
    NotifyIncremteSystems();
}

void GameController::SubMoney(float Value) {
    if (!std::isfinite(Value)) {
        sk::Log::Warn("GameController: SubMoney ignored a value that is not a number");
        return;
    }
    MoneyTotalIncome = std::max(MoneyTotalIncome - Value, 0.f);
    sk::Settings::SetFloat(kMoneyKey, MoneyTotalIncome);
    UpdateMoneyLabel();
    NotifyIncremteSystems();
}

void GameController::NotifyIncremteSystems() {
    if (TimeIncrementSystem) TimeIncrementSystem->OnChangedCallback.Invoke();
    if (SpeedIncrementSystem) SpeedIncrementSystem->OnChangedCallback.Invoke();
    if (SizeIncrementSystem) SizeIncrementSystem->OnChangedCallback.Invoke();
}

void GameController::Upgrade(IncrementSystem* track) {
    if (!track) return;
    // The money paid and the track's new level and price are one change in the store.
    sk::Settings::Group purchase;
    // The price has to be read before Upgrade moves the track to its next one, or the wrong level
    // is charged. SubMoney comes last, so the listeners it notifies see both the new level and the
    // new balance. Whether the money suffices is not checked here; that question, IsMoneyEnought,
    // is the caller's.
    const float price = track->GetPrice();
    track->Upgrade();
    SubMoney(price);
}

void GameController::UpgradeTime() {
    Upgrade(TimeIncrementSystem);
}
void GameController::UpgradeSize() {
    Upgrade(SizeIncrementSystem);
}
void GameController::UpgradeSpeed() {
    Upgrade(SpeedIncrementSystem);
}

void GameController::ResetUpgrades() {
    for (IncrementSystem* track : {TimeIncrementSystem, SizeIncrementSystem, SpeedIncrementSystem})
        if (track) track->Reset();
}

void GameController::StoreResetUpgrades() {
    sk::Settings::Group reset;
    for (IncrementSystem* track : {TimeIncrementSystem, SizeIncrementSystem, SpeedIncrementSystem})
        if (track) track->SaveReset();
}

void GameController::OnCollectingTimeOut() {
    // Cleared before anything else, so code reached by the calls below already sees collecting as
    // over.
    IsCollectingSoldiers = false;
    const bool bonus = IsBonusLevel;
    if (MainCanvas::Instance) {
        MainCanvas::Instance->ShowTimeUpPanel();
        MainCanvas::Instance->HideUpgradeButtons();
    }
    if (bonus) {
        // No fight on a bonus level: the canvas wins it when its time-up banner has folded.
        HideHoleTimer();
        return;
    }
    // The 1.5 equals MainCamera::kFightDuration, and the camera's move below starts with no delay;
    // look at both when changing either.
    if (PlayerController::Instance) PlayerController::Instance->ResetPositionForFight(1.5f);
    HideHoleTimer();
    if (SoldiersControllerComp) SoldiersControllerComp->HideRemainSoldiers();
    if (MainCamera::Instance) MainCamera::Instance->SwitchFightCamera(0.f);
}

bool GameController::IsMoneyEnought(int MoneyNeeded) const {
    return bUnlimitiedMoney || MoneyTotalIncome >= static_cast<float>(MoneyNeeded);
}

void GameController::PlayIncomeHaptic() {
    // LastTimeHaptic starts at 0 and time counts from the level's load, so with the default
    // cooldown the first second brings no haptic. After one at 5.0 s the next needs a time past
    // 6.0 s.
    if (CooldownElapsed(LastTimeHaptic, HapticCoolDownTime)) sk::Haptics::MediumImpact();
}

void GameController::PlayIncomeSFX() {
    if (CooldownElapsed(LastTimeIncomeSFX, IncomeSFXCoolDownTime) && AudioManager::Instance)
        AudioManager::Instance->Play2DSound(SFX_GenerateIncome, 0.85f, 1.0f, false);
}

float GameController::GetCalculatedIncome() const {
    const int level = SizeIncrementSystem ? SizeIncrementSystem->GetLevel() : 0;
    // Level 0, or no size track, gives 3.2; level 5 gives 1.5 + 3 + 0.2 = 4.7.
    return (0.3f * static_cast<float>(level) + 3.f) + 0.2f;
}

void GameController::OnTapSpeed() {
    TapSpeedTimeCounter = 0.f;
    IsTapSpeedActivated = true;
    // Worked out from the base, so repeated taps do not compound: with the defaults it is 1 * 2.7
    // = 2.7 each time.
    TapGameSpeed = BaseTapGameSpeed * TapGameSpeedMultiplier;
}

void GameController::AddMainGameSpeed(float Value) {
    // With the default limits of 1 and 4, a speed of 3.5 plus 1 ends at 4. std::clamp requires
    // that the minimum does not exceed the maximum.
    MainGameSpeed = std::clamp(MainGameSpeed + Value, MinMainGameSpeed, MaxMainGameSpeed);
}

void GameController::SetMainGameSpeed(float Value) {
    MainGameSpeed = std::clamp(Value, MinMainGameSpeed, MaxMainGameSpeed);
}

bool GameController::GetIsTutorialFinished() {
    // The override answers before the store is read and leaves the flag as it was. Otherwise the
    // flag is refreshed on each call, and a missing key counts as unfinished.
    if (IsOverrideTutorial) return true;
    IsTutorialFinished = sk::Settings::GetInt(kTutorialKey, 0) == 1;
    return IsTutorialFinished;
}

void GameController::SetIsTutorialFinished(bool Value) {
    IsTutorialFinished = Value;
    sk::Settings::SetInt(kTutorialKey, Value ? 1 : 0);
}

void GameController::OnTutorialComplete() {
    SetIsTutorialFinished(true);
}
