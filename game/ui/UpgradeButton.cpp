/*
 * Shows an upgrade track's level and price on a button and enables it while the upgrade can be
 * bought. Binding a track subscribes to its changes; a change or a click runs UpdateButton, which
 * sets the texts and then has UpdateState choose the clickable state and material. Nothing here
 * listens to the money itself, so a change in money alone needs a call to UpdateState.
 */
#include "game/ui/UpgradeButton.h"

#include "game/flow/GameController.h"
#include "game/flow/IncrementSystem.h"
#include "game/ui/Formats.h"
#include "game/ui/MainCanvas.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

void UpgradeButton::OnCreate() {
    ButtonComp = GetComponent<sk::Button>();
}

void UpgradeButton::OnFirstFrame() {
    if (ButtonComp) ButtonComp->AddOnClick([this] { UpdateButton(); });
}

// The callbacks capture this, so they must leave each track before the button dies; a track
// already gone yields null and is skipped.
void UpgradeButton::OnDestroy() {
    for (auto& s : m_Subscriptions)
        if (auto* track = s.Track.Get()) track->OnChangedCallback.Remove(s.Token);
    m_Subscriptions.clear();
}

void UpgradeButton::SetIncrementSystem(::IncrementSystem* Value) {
    IncrementSystem = Value;
    if (!Value) return;
    const int token = Value->OnChangedCallback.Add([this] { UpdateButton(); });
    m_Subscriptions.push_back({sk::Ref<::IncrementSystem>(Value), token});
    UpdateButton();
}

void UpgradeButton::UpdateButton() {
    // An unbound button has nothing to show.
    if (!IncrementSystem) return;
    if (LevelText) LevelText->SetText(Formats::UpgradeLevelText(IncrementSystem->GetLevel()));
    if (PriceText) {
        const float price = IncrementSystem->GetPrice();
        PriceText->SetText(MainCanvas::Instance ? MainCanvas::Instance->GetFormatedPriceText(price)
                                                : Formats::PriceText(price));
    }
    UpdateState();
}

void UpgradeButton::UpdateState() {
    if (!IncrementSystem) return;
    const float money = GameController::Instance ? GameController::Instance->MoneyTotalIncome : 0.f;
    // A price equal to the money is enough: 50 against 50 enables. With no GameController the
    // money counts as 0.
    SetButtonState(IncrementSystem->GetPrice() <= money && IncrementSystem->GetIsUpgradable());
}

void UpgradeButton::SetButtonState(bool Enabled) {
    m_State = Enabled;
    if (ButtonComp) ButtonComp->SetInteractable(Enabled);
    if (BtnMaterial) BtnMaterial->SetFloat("_Factor", Enabled ? 0.f : 1.f);
}

void UpgradeButton::BumpAnim() {
    sk::GameObject& go = gameObject();
    sk::Tweens::LocalScale(go, sk::Vec3(kBumpScale), kBumpDuration)
        .SetEase(sk::Ease::OutCubic)
        .OnComplete([ref = sk::Ref<sk::GameObject>(go)] {
            // The object may be destroyed during the growth, hence the reference; the shrink ends
            // at scale 1, whatever the scale was before.
            if (auto* o = ref.Get())
                sk::Tweens::LocalScale(*o, sk::Vec3(1.f), kBumpDuration).SetEase(sk::Ease::InCubic);
        });
}
