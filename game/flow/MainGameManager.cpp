#include "game/flow/MainGameManager.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "game/audio/AudioManager.h"
#include "game/camera/MainCamera.h"
#include "game/flow/Cooldown.h"
#include "game/flow/GameController.h"
#include "game/hole/PlayerController.h"
#include "game/ui/MainCanvas.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/services/Analytics.h"
#include "platform/services/Haptics.h"
#include "platform/services/Settings.h"
#include "platform/ui/Text.h"

namespace {
// Stored level number + 1, an absent entry read as 0; saturates instead of overflowing.
void RaiseStoredLevelNum() {
    const int n = sk::Settings::GetInt(MainGameManager::kLevelNumKey, 0);
    sk::Settings::SetInt(MainGameManager::kLevelNumKey, n == INT_MAX ? n : n + 1);
}
}  // namespace

namespace {
// The managers made so far, so that the question asked many times a frame needs no search.
std::vector<MainGameManager*>& Managers() {
    static std::vector<MainGameManager*> managers;
    return managers;
}
}  // namespace

MainGameManager* MainGameManager::Instance() {
    if (!sk::Engine::HasCurrent()) return nullptr;
    sk::Scene* scene = sk::Engine::Current().ActiveScene();
    if (!scene) return nullptr;
    // One made and active in this scene is the answer; otherwise (none made yet while the scene
    // is built, or several) the scene search decides, as it always has.
    MainGameManager* only = nullptr;
    int count = 0;
    for (MainGameManager* m : Managers()) {
        if (&m->gameObject().scene() != scene || !m->gameObject().ActiveInHierarchy()) continue;
        only = m;
        ++count;
    }
    return count == 1 ? only : scene->FindObjectOfType<MainGameManager>();
}

int MainGameManager::LevelReached(int sceneCount) {
    if (sceneCount <= 0) return 0;
    if (!sk::Settings::HasKey(kLevelIndexKey)) return 0;
    const int stored = sk::Settings::GetInt(kLevelIndexKey, 0);
    if (stored < 0) {
        sk::Log::Warn("MainGameManager: stored \"LevelIndex\" is not a level; starting at the first level");
        return 0;
    }
    return std::min(stored, sceneCount - 1);
}

std::string MainGameManager::AnalyticsLevelName() const {
    return "Level_" + std::to_string(m_SceneIndex + 1);
}

void MainGameManager::OnDestroy() {
    std::erase(Managers(), this);
}

void MainGameManager::OnCreate() {
    Managers().push_back(this);
    sk::Scene& scene = gameObject().scene();
    m_MainCanvas = scene.FindObjectOfType<::MainCanvas>();
    m_PlayerController = scene.FindObjectOfType<::PlayerController>();
    sk::Time::SetTargetFrameRate(60);
}

void MainGameManager::OnFirstFrame() {
    int n = 1;
    if (sk::Settings::HasKey(kLevelNumKey)) {
        n = sk::Settings::GetInt(kLevelNumKey, 0);
        // A level number below 1 (or one stored as a float) cannot come from the game itself.
        if (n < 1) {
            sk::Log::Warn("MainGameManager: stored \"LevelNum\" is not a level number; starting again at 1");
            n = 1;
            sk::Settings::SetInt(kLevelNumKey, n);
        }
    } else if (!sk::Settings::IsUnreadable(kLevelNumKey)) {
        // A stored level number that cannot be read stays in the file until the player wins.
        sk::Settings::SetInt(kLevelNumKey, 1);
    }
    if (m_MainCanvas && m_MainCanvas->m_LevelNumText)
        m_MainCanvas->m_LevelNumText->SetText(std::to_string(n));
}

void MainGameManager::OnUpdate() {
    if (sk::Input::GetKeyDown(sk::Key::F12)) sk::Settings::DeleteAll();
    EatSFxTimeCounter += sk::Time::DeltaTime();
}

void MainGameManager::StartGame() {
    m_GameStarted = true;
    m_GameScreen = EGameScreen::GAME;
    if (m_MainCanvas) m_MainCanvas->OpenGameplayUI();
    if (MainCamera::Instance) MainCamera::Instance->SwitchCollectCamera();
    sk::Analytics::ProgressionEvent(sk::ProgressionStatus::Start, AnalyticsLevelName());
}

void MainGameManager::SetPlayerWin() {
    m_GameWin = true;
    m_GameLose = false;
    m_GameScreen = EGameScreen::OVER;
    if (m_MainCanvas) m_MainCanvas->StartSequence(m_MainCanvas->Enum_OpenGameWinUI());
    m_GameStarted = false;
    if (auto* hole = gameObject().scene().FindObjectOfType<::PlayerController>()) hole->OnPlayerWin();
    {
        // The win is one commit: the tracks' reset made at the release, the level number and
        // the level reached. A game killed before it replays this level with its upgrades.
        sk::Settings::Group win;
        if (GameController::Instance) GameController::Instance->StoreResetUpgrades();
        RaiseStoredLevelNum();
        const int index = gameObject().scene().BuildIndex();
        if (index >= 0) sk::Settings::SetInt(kLevelIndexKey, index == INT_MAX ? index : index + 1);
    }
    sk::Analytics::ProgressionEvent(sk::ProgressionStatus::Complete, AnalyticsLevelName());
}

void MainGameManager::SetPlayerLose() {
    m_GameWin = false;
    m_GameLose = true;
    m_GameScreen = EGameScreen::OVER;
    if (m_MainCanvas) m_MainCanvas->StartSequence(m_MainCanvas->Enum_OpenGameOverUI());
    m_GameStarted = false;
    if (auto* hole = gameObject().scene().FindObjectOfType<::PlayerController>()) hole->OnPlayerLose();
    sk::Analytics::ProgressionEvent(sk::ProgressionStatus::Fail, AnalyticsLevelName());
}

void MainGameManager::RestartGame() {
    // By name, as the level was loaded; the engine also reloads a level built outside the list.
    sk::Engine::Current().LoadScene(gameObject().scene().Name());
}

void MainGameManager::NextLevel() {
    sk::Engine& engine = sk::Engine::Current();
    int i = gameObject().scene().BuildIndex() + 1;
    if (i >= engine.SceneCount()) i = engine.SceneCount() - 1;
    if (i < 0) {
        sk::Log::Warn("MainGameManager: the build list is empty; no next level to load");
        return;
    }
    engine.LoadScene(i);
}

void MainGameManager::PlayMediumHaptic() {
    if (CooldownElapsed(LastTimeHaptic, HapticCoolDownTime)) sk::Haptics::MediumImpact();
}

void MainGameManager::PlayEatSFX(std::shared_ptr<sk::AudioClip> Clip) {
    if (EatSFxTimeCounter > EatSFxTime) {
        const float pitch = sk::Random::Range(0.95f, 1.1f);
        if (AudioManager::Instance) AudioManager::Instance->Play2DSound(Clip, pitch, 0.5f, false);
        EatSFxTimeCounter = 0.f;
    }
}
