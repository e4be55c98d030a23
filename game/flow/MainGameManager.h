#pragma once
// The flow room (game/flow). Offers: a level's start, screens and outcome, the economy and
// upgrades, cooldowns, progress kept in settings and the analytics events. Depends on:
// platform/ (services for settings and analytics), game/hole, army, ui, camera, audio.
// Limits: one level per scene; which level comes next is the build list's and the app's job.

#include <memory>
#include <string>

#include "game/flow/EGameScreen.h"
#include "platform/core/Component.h"

namespace sk {
class AudioClip;
}
class MainCanvas;
class PlayerController;

// The root of one level: its screen, start and outcome, the level number the player sees and
// the level reached, scene reloads and the analytics progression events.
class MainGameManager : public sk::Component {
public:
    // Zero-based index of this level scene; names the analytics events only.
    int m_SceneIndex = 0;

    float LastTimeHaptic = 0.f;
    float HapticCoolDownTime = 0.15f;
    float EatSFxTimeCounter = 0.f;
    float EatSFxTime = 0.15f;

    // The manager of the scene loaded now, found by a search on every call (never stored, so it
    // cannot outlive its scene). Null when no scene or no manager exists.
    static MainGameManager* Instance();

    void OnCreate() override;
    void OnDestroy() override;
    void OnFirstFrame() override;
    void OnUpdate() override;

    void StartGame();
    void SetPlayerWin();
    void SetPlayerLose();
    void RestartGame();
    void NextLevel();
    void PlayMediumHaptic();
    void PlayEatSFX(std::shared_ptr<sk::AudioClip> Clip);

    ::MainCanvas* MainCanvas() const { return m_MainCanvas; }
    void SetMainCanvas(::MainCanvas* value) { m_MainCanvas = value; }
    bool GameStarted() const { return m_GameStarted; }
    void SetGameStarted(bool value) { m_GameStarted = value; }
    bool GameWin() const { return m_GameWin; }
    void SetGameWin(bool value) { m_GameWin = value; }
    bool GameLose() const { return m_GameLose; }
    void SetGameLose(bool value) { m_GameLose = value; }
    EGameScreen GameScreen() const { return m_GameScreen; }
    void SetGameScreen(EGameScreen value) { m_GameScreen = value; }
    ::PlayerController* PlayerController() const { return m_PlayerController; }
    void SetPlayerController(::PlayerController* value) { m_PlayerController = value; }

    static constexpr const char* kLevelNumKey = "LevelNum";
    // The build-list index of the level the player has reached (the one after the last won),
    // stored with the win; launch opens it.
    static constexpr const char* kLevelIndexKey = "LevelIndex";
    // The build-list index a launch opens for a list of `sceneCount` levels: the stored one,
    // the first when none is stored (or it is unreadable or negative), the last when it is
    // past the list.
    static int LevelReached(int sceneCount);

private:
    std::string AnalyticsLevelName() const;

    ::MainCanvas* m_MainCanvas = nullptr;
    bool m_GameStarted = false;
    bool m_GameWin = false;
    bool m_GameLose = false;
    EGameScreen m_GameScreen = EGameScreen::MENU;
    ::PlayerController* m_PlayerController = nullptr;
};
