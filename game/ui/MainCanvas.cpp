/*
 * Switches between the menu, gameplay and end screens, links the upgrade buttons to their tracks,
 * and spawns pop-ups at world positions. OnCreate publishes Instance and the canvas rectangle,
 * which the world-to-canvas conversion needs, here and in BossHealthBarUI. OnFirstFrame then sets
 * the opening state and subscribes the button clicks, which go to GameController. A saved tutorial
 * flag holds back size and speed purchases until the time button has been clicked. The two size
 * pop-ups share SpawnPopup and are destroyed by their own tweens.
 */
#include "game/ui/MainCanvas.h"

#include "game/flow/GameController.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayerController.h"
#include "game/ui/BossHealthBarUI.h"
#include "game/ui/Formats.h"
#include "game/ui/ItemScorePanel.h"
#include "game/ui/UpgradeButton.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/input/Cursor.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/services/Analytics.h"
#include "platform/services/Settings.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiTweens.h"

namespace {
// Durations, delays and holds are in seconds; rises and panel sizes are in canvas units.
constexpr float kPopupDuration = 0.25f;
constexpr float kGrowRise = 50.f;
constexpr float kSizeUpRise = 80.f;
constexpr float kSizeUpFadeDelay = 0.6f;
constexpr float kBannerDuration = 0.3f;
constexpr float kBannerHold = 2.f;
constexpr float kScorePanelWidth = 200.f;
constexpr float kScorePanelHeight = 100.f;

// The scene index counts from zero: index 4 with "LEVEL " gives "LEVEL 5". Without a manager the
// name is that of level 1.
std::string LevelName(const char* prefix) {
    const MainGameManager* gm = MainGameManager::Instance();
    return prefix + Formats::Int((gm ? gm->m_SceneIndex : 0) + 1);
}

// Accepts null, so a canvas may leave any of its panels unset.
void SetActive(sk::GameObject* o, bool active) {
    if (o) o->SetActive(active);
}

// Called when a tween completes: the reference is resolved only then, so an object already gone is
// skipped.
void DestroyLater(const sk::Ref<sk::GameObject>& ref) {
    if (auto* o = ref.Get()) sk::Destroy(*o);
}

}  // namespace

void MainCanvas::OnCreate() {
    Instance = this;
    CanvasRectTransform = GetComponent<sk::RectTransform>();
    if (!CanvasRectTransform)
        if (auto* canvas = GetComponent<sk::Canvas>()) CanvasRectTransform = &canvas->Rect();
}

void MainCanvas::OnDestroy() {
    // Cleared only while it still points here, so a canvas that has since registered itself is not
    // lost.
    if (Instance == this) Instance = nullptr;
}

void MainCanvas::OnFirstFrame() {
    sk::Cursor::SetImage(TransparentCursor, {-1.f, 0.f}, true);

    SetActive(m_MenuUI, true);
    SetActive(m_GameplayUI, false);
    SetActive(m_GameOverUI, false);
    SetActive(m_GameWinUI, false);

    const bool tutorialDone = IsUpgradeTutorialComplete();
    if (!IsShowUpgradeButtons) {
        // The button's parent is switched off, not the button, so everything grouped under it
        // disappears together. The tutorial hand is not shown in this case.
        if (TimeUpgradeBtn)
            if (sk::Transform* group = TimeUpgradeBtn->transform().Parent())
                group->gameObject().SetActive(false);
    } else if (!tutorialDone) {
        SetActive(UpgradeHandTutorialPanel, true);
    }

    if (GameController* gc = GameController::Instance) {
        if (TimeUpgradeBtn) TimeUpgradeBtn->SetIncrementSystem(gc->TimeIncrementSystem);
        if (SizeUpgradeBtn) SizeUpgradeBtn->SetIncrementSystem(gc->SizeIncrementSystem);
        if (SpeedUpgradeBtn) SpeedUpgradeBtn->SetIncrementSystem(gc->SpeedIncrementSystem);
    }

    if (TimeUpgradeBtn && TimeUpgradeBtn->GetButtonComp())
        TimeUpgradeBtn->GetButtonComp()->AddOnClick([this] { OnTimeButtonClicked(); });
    if (SizeUpgradeBtn && SizeUpgradeBtn->GetButtonComp())
        SizeUpgradeBtn->GetButtonComp()->AddOnClick([this] { OnSizeButtonClicked(); });
    if (SpeedUpgradeBtn && SpeedUpgradeBtn->GetButtonComp())
        SpeedUpgradeBtn->GetButtonComp()->AddOnClick([this] { OnSpeedButtonClicked(); });

    // Until the tutorial is done, only the time button is left usable; OnUpgradeTutorialComeplete
    // gives these two their real state back.
    if (!tutorialDone) {
        if (SizeUpgradeBtn) SizeUpgradeBtn->SetButtonState(false);
        if (SpeedUpgradeBtn) SpeedUpgradeBtn->SetButtonState(false);
    }

    sk::Analytics::ProgressionEvent(sk::ProgressionStatus::Start, LevelName("LEVEL "));

    // Both stay hidden until ShowTimeUpPanel and ShowBossHealthBar switch them on.
    if (TimeUpPanel) TimeUpPanel->gameObject().SetActive(false);
    if (BossHealthBar) BossHealthBar->gameObject().SetActive(false);
}

// The A key pops up "+2.0" at the hole without changing its size.
void MainCanvas::OnUpdate() {
    if (sk::Input::GetKeyDown(sk::Key::A) && PlayerController::Instance)
        ShowSizeGrowText(2.f, PlayerController::Instance->transform().Position());
}

// --- Screens

void MainCanvas::OpenGameplayUI() {
    SetActive(m_MenuUI, false);
    SetActive(m_GameplayUI, true);
}

sk::Sequence MainCanvas::Enum_OpenGameOverUI() {
    return Enum_OpenEndScreen(false);
}

sk::Sequence MainCanvas::Enum_OpenGameWinUI() {
    return Enum_OpenEndScreen(true);
}

// Shared ending for win and loss. Nothing changes until the delay has passed; then the gameplay UI
// goes, taking along the size pop-ups parented to it. The level name is read after the wait too.
sk::Sequence MainCanvas::Enum_OpenEndScreen(bool Win) {
    co_await sk::WaitForSeconds(kEndScreenDelay);
    SetActive(m_GameplayUI, false);
    SetActive(m_GameOverUI, !Win);
    SetActive(m_GameWinUI, Win);
    sk::Analytics::ProgressionEvent(Win ? sk::ProgressionStatus::Complete : sk::ProgressionStatus::Fail,
                                    LevelName("Level_"));
}

void MainCanvas::OpenGameOverUI() {
    StartSequence(Enum_OpenGameOverUI());
}
void MainCanvas::OpenGameWinUI() {
    StartSequence(Enum_OpenGameWinUI());
}

// --- Controls

void MainCanvas::StartGame() {
    if (MainGameManager* gm = MainGameManager::Instance()) gm->StartGame();
}

void MainCanvas::BtnOnTryAgain() {
    if (MainGameManager* gm = MainGameManager::Instance()) gm->RestartGame();
}

void MainCanvas::BtnOnNextLevel() {
    if (MainGameManager* gm = MainGameManager::Instance()) gm->NextLevel();
}

// The purchase comes first, so when the tutorial ends here the other two buttons refresh their
// state after the money was spent. The click ends the tutorial whatever UpgradeTime did.
void MainCanvas::OnTimeButtonClicked() {
    if (GameController::Instance) GameController::Instance->UpgradeTime();
    if (TimeUpgradeBtn) TimeUpgradeBtn->BumpAnim();
    if (!IsUpgradeTutorialComplete()) OnUpgradeTutorialComeplete();
}

void MainCanvas::OnSizeButtonClicked() {
    // Tested here as well as through the button's state, so no click can buy size before the
    // tutorial is done.
    if (!IsUpgradeTutorialComplete()) return;
    if (GameController::Instance) GameController::Instance->UpgradeSize();
    if (SizeUpgradeBtn) SizeUpgradeBtn->BumpAnim();
}

void MainCanvas::OnSpeedButtonClicked() {
    if (!IsUpgradeTutorialComplete()) return;
    if (GameController::Instance) GameController::Instance->UpgradeSpeed();
    if (SpeedUpgradeBtn) SpeedUpgradeBtn->BumpAnim();
}

// A flag that was never saved reads as 0, so a new player starts with the tutorial pending.
bool MainCanvas::IsUpgradeTutorialComplete() const {
    return sk::Settings::GetInt(kTutorialKey, 0) != 0;
}

void MainCanvas::OnUpgradeTutorialComeplete() {
    // Saved before the buttons refresh, so IsUpgradeTutorialComplete already answers true during
    // UpdateState.
    sk::Settings::SetInt(kTutorialKey, 1);
    SetActive(UpgradeHandTutorialPanel, false);
    // The size and speed buttons come back with their real state: forcing them on would let a
    // player buy an upgrade the money does not cover (the purchase would only empty the money).
    if (SizeUpgradeBtn) SizeUpgradeBtn->UpdateState();
    if (SpeedUpgradeBtn) SpeedUpgradeBtn->UpdateState();
}

// Hides each button by itself; their parent group stays as it was, unlike in OnFirstFrame.
void MainCanvas::HideUpgradeButtons() {
    for (UpgradeButton* b : {TimeUpgradeBtn, SizeUpgradeBtn, SpeedUpgradeBtn})
        if (b) b->gameObject().SetActive(false);
}

// --- Texts

void MainCanvas::UpdateMoneyText() {
    // Inside this class the bare name is the label field, so the formatter below needs its
    // namespace.
    if (!MoneyText) return;
    const float money = GameController::Instance ? GameController::Instance->MoneyTotalIncome : 0.f;
    MoneyText->SetText(Formats::MoneyText(money));
}

std::string MainCanvas::GetFormatedPriceText(float Income) const {
    return Formats::PriceText(Income);
}

// --- World to canvas

sk::Vec2 MainCanvas::ConvertWorldToCanvasSpace(sk::Vec3 WorldPos) const {
    // Scales viewport shares by the canvas size: (0.5, 0.5) on a 1080 x 1920 canvas gives (540,
    // 960). The result is not clamped, so a point outside the view lands off the canvas;
    // BossHealthBarUI does its own clamping. Without a camera or rectangle the answer is the
    // origin.
    const sk::Camera* camera = sk::Camera::Main();
    if (!camera || !CanvasRectTransform) return {0.f, 0.f};
    const sk::Vec3 vp = camera->WorldToViewportPoint(WorldPos);
    return {vp.x * CanvasRectTransform->Width(), vp.y * CanvasRectTransform->Height()};
}

// --- Pop-ups

sk::RectTransform* MainCanvas::SpawnPopup(const sk::Prefab& Template, sk::Vec3 WordPos) {
    // Returns null when there is no template, no gameplay UI or no rectangle on the copy, and
    // callers must stop then. The copy belongs to the gameplay UI and is hidden with it.
    if (!Template || !m_GameplayUI) return nullptr;
    sk::GameObject& copy = sk::Instantiate(Template, &m_GameplayUI->transform());
    copy.transform().SetAsLastSibling();
    auto* rect = copy.GetComponent<sk::RectTransform>();
    if (!rect) {
        // Nothing to move, so no tween would ever remove it.
        sk::Destroy(copy);
        return nullptr;
    }
    rect->SetAnchoredPosition(ConvertWorldToCanvasSpace(WordPos));
    return rect;
}

void MainCanvas::ShowSizeGrowText(float Size, sk::Vec3 WordPos) {
    // Each pop-up is on its own: several may be up at once, each with its own tweens.
    sk::RectTransform* rect = SpawnPopup(SizeTextPanelPrefab, WordPos);
    if (!rect) return;
    sk::GameObject& copy = rect->gameObject();
    if (auto* label = copy.GetComponentInChildren<sk::Text>(true)) label->SetText(Formats::GrowText(Size));
    // Fade and rise both last 0.25 s with opposite easing: halfway through, the text has risen
    // 43.75 of its 50 units but keeps 87.5% of its starting alpha. Removal hangs on the rise, so a
    // copy without a group is still destroyed.
    if (auto* group = copy.GetComponent<sk::CanvasGroup>())
        sk::TweenAlpha(*group, 0.f, kPopupDuration).SetEase(sk::Ease::InCubic);
    sk::Ref<sk::GameObject> ref(copy);
    sk::TweenAnchoredPosition(*rect, rect->AnchoredPosition() + sk::Vec2(0.f, kGrowRise), kPopupDuration)
        .SetEase(sk::Ease::OutCubic)
        .OnComplete([ref] { DestroyLater(ref); });
}

// Runs in two stages: a 0.25 s rise, then a 0.6 s pause and a 0.25 s fade, 1.1 s in all before the
// copy is destroyed.
void MainCanvas::ShowSizeUpText(sk::Vec3 WordPos) {
    sk::RectTransform* rect = SpawnPopup(SizeUpTextPanelPrefab, WordPos);
    if (!rect) return;
    sk::GameObject& copy = rect->gameObject();
    sk::Ref<sk::GameObject> ref(copy);
    sk::Ref<sk::CanvasGroup> group(copy.GetComponent<sk::CanvasGroup>());
    sk::TweenAnchoredPosition(*rect, rect->AnchoredPosition() + sk::Vec2(0.f, kSizeUpRise), kPopupDuration)
        .SetEase(sk::Ease::OutCubic)
        .OnComplete([ref, group] {
            // With no group to fade, the second stage could never finish and remove the copy, so
            // it goes as soon as the rise ends.
            if (!group) {
                DestroyLater(ref);
                return;
            }
            sk::TweenAlpha(*group.Get(), 0.f, kPopupDuration)
                .SetDelay(kSizeUpFadeDelay)
                .SetEase(sk::Ease::InCubic)
                .OnComplete([ref] { DestroyLater(ref); });
        });
}

void MainCanvas::ShowTimeUpPanel() {
    if (!TimeUpPanel) return;
    sk::GameObject& banner = TimeUpPanel->gameObject();
    // Flattened before it is switched on, so the banner never shows at full height before opening.
    // It opens in 0.3 s, holds for 2 s and folds in 0.3 s, staying active at zero height.
    banner.transform().SetLocalScale({1.f, 0.f, 1.f});
    banner.SetActive(true);
    sk::Ref<sk::GameObject> ref(banner);
    sk::Tweens::LocalScale(banner, {1.f, 1.f, 1.f}, kBannerDuration)
        .SetEase(sk::Ease::InOutCubic)
        .OnComplete([ref] {
            // If the banner has gone while opening, the chain ends here and the bonus win below is
            // not reached.
            if (!ref) return;
            sk::Tweens::LocalScale(*ref.Get(), {1.f, 0.f, 1.f}, kBannerDuration)
                .SetDelay(kBannerHold)
                .SetEase(sk::Ease::InCubic)
                .OnComplete([] {
                    // On a bonus level the win is declared only once the banner has folded; on
                    // other levels it just closes.
                    if (!GameController::Instance || !GameController::Instance->IsBonusLevel) return;
                    MainGameManager* gm = MainGameManager::Instance();
                    // A level that is already over (a second banner) is not won twice.
                    if (gm && gm->GameScreen() != EGameScreen::OVER) gm->SetPlayerWin();
                });
        });
}

void MainCanvas::DisplayScorePanel(int Value) {
    if (!m_ScorePanel) return;
    MainGameManager* gm = MainGameManager::Instance();
    ::PlayerController* hole = gm ? gm->PlayerController() : nullptr;
    // Aims one world unit above the hole's position; without a manager or hole the panel goes to
    // the canvas origin.
    const sk::Vec2 pos =
        hole ? ConvertWorldToCanvasSpace(hole->transform().Position() + sk::Vec3(0.f, 1.f, 0.f))
             : sk::Vec2(0.f);
    sk::Log::Info(Formats::PointText(pos.x, pos.y));
    // Parented to the canvas itself, so switching off the gameplay UI does not hide it as it does
    // the size pop-ups.
    sk::GameObject& copy = sk::Instantiate(m_ScorePanel, &transform());
    if (auto* rect = copy.GetComponent<sk::RectTransform>()) {
        rect->SetAnchoredPosition(pos);
        // Sets a fixed 200 x 100 size, whatever size the template has.
        rect->SetSizeWithCurrentAnchors(sk::RectTransform::Axis::Horizontal, kScorePanelWidth);
        rect->SetSizeWithCurrentAnchors(sk::RectTransform::Axis::Vertical, kScorePanelHeight);
    }
    if (auto* panel = copy.GetComponentInChildren<ItemScorePanel>(true)) panel->SetScoreText(Value);
}

// Activation runs the bar's OnEnable, which places it over the boss at once. While it is hidden,
// SetProgress only stores its target and starts no sequence.
void MainCanvas::ShowBossHealthBar() {
    if (BossHealthBar) BossHealthBar->gameObject().SetActive(true);
}
