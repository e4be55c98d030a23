#pragma once
// The game's interface room (game/ui). Offers: the screens and panels of the game (money, upgrade
// buttons and tutorial, progress ring, timer, boss health), and the number formats it shows.
// Depends on: platform/ui, core, tween, services, game/flow, hole, army. Limits: shows and
// forwards taps only: prices, rules and progress live in game/flow.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Prefab.h"
#include "platform/sequence/Sequence.h"

namespace sk {
class GameObject;
class RectTransform;
class Text;
}  // namespace sk
class UpgradeButton;
class BossHealthBarUI;

// Root of the game's 2D interface: switches the screens, shows money and pop-ups, binds the
// upgrade buttons and keeps the upgrade tutorial flag.
class MainCanvas : public sk::Component {
public:
    static inline MainCanvas* Instance = nullptr;

    static constexpr const char* kTutorialKey = "UpgradeTutorialComplete";
    static constexpr float kEndScreenDelay = 1.5f;

    sk::GameObject* m_MenuUI = nullptr;
    sk::GameObject* m_GameplayUI = nullptr;
    sk::GameObject* m_GameOverUI = nullptr;
    sk::GameObject* m_GameWinUI = nullptr;
    sk::RectTransform* TimeUpPanel = nullptr;
    sk::Prefab m_ScorePanel;
    sk::Text* m_LevelNumText = nullptr;
    bool IsShowUpgradeButtons = true;
    sk::Text* MoneyText = nullptr;
    UpgradeButton* TimeUpgradeBtn = nullptr;
    UpgradeButton* SizeUpgradeBtn = nullptr;
    UpgradeButton* SpeedUpgradeBtn = nullptr;
    // Name of the pointer image; "transparent" hides the pointer.
    std::string TransparentCursor = "transparent";
    sk::Prefab SizeTextPanelPrefab;
    sk::Prefab SizeUpTextPanelPrefab;
    // The canvas's own rectangle, found at creation.
    sk::RectTransform* CanvasRectTransform = nullptr;
    sk::GameObject* UpgradeHandTutorialPanel = nullptr;
    BossHealthBarUI* BossHealthBar = nullptr;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnUpdate() override;
    void OnDestroy() override;

    // Screens.
    void OpenGameplayUI();
    sk::Sequence Enum_OpenGameOverUI();
    sk::Sequence Enum_OpenGameWinUI();
    void OpenGameOverUI();
    void OpenGameWinUI();

    // Controls bound in the scene.
    void StartGame();
    void BtnOnTryAgain();
    void BtnOnNextLevel();

    void UpdateMoneyText();
    std::string GetFormatedPriceText(float Income) const;

    // Pop-ups.
    void ShowSizeGrowText(float Size, sk::Vec3 WordPos);
    void ShowSizeUpText(sk::Vec3 WordPos);
    void ShowTimeUpPanel();
    void HideUpgradeButtons();
    void DisplayScorePanel(int Value);
    void ShowBossHealthBar();

    sk::Vec2 ConvertWorldToCanvasSpace(sk::Vec3 WorldPos) const;
    sk::RectTransform* GetCanvasRectTransform() const { return CanvasRectTransform; }

    bool IsUpgradeTutorialComplete() const;
    void OnUpgradeTutorialComeplete();

private:
    // The win or lose screen after the end-screen delay, with its analytics event.
    sk::Sequence Enum_OpenEndScreen(bool Win);
    // A copy of a pop-up template under the HUD, drawn on top, placed over the world point; null
    // (and no copy left) when the template has no rectangle to move.
    sk::RectTransform* SpawnPopup(const sk::Prefab& Template, sk::Vec3 WordPos);
    void OnTimeButtonClicked();
    void OnSizeButtonClicked();
    void OnSpeedButtonClicked();
};
