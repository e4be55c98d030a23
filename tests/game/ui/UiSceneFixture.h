/*
 * Gives the canvas tests a scene that they can shape before it exists: a test edits level or the
 * stored settings, then calls Load, which builds a new engine and scene from them. The accessors
 * go through that engine and the static instances, so they may be used only after Load, and
 * references taken from them do not outlive the next one.
 */
#pragma once
// A level scene with the real managers, canvas and camera rig (no hole, no army), stepped at
// 60 frames per second.
#include <gtest/gtest.h>

#include <memory>

#include "content/LevelFile.h"
#include "content/prefabs/CameraPrefab.h"
#include "content/prefabs/CanvasPrefab.h"
#include "content/prefabs/ManagersPrefab.h"
#include "game/flow/GameController.h"
#include "game/flow/IncrementSystem.h"
#include "game/flow/MainGameManager.h"
#include "game/ui/MainCanvas.h"
#include "game/ui/UpgradeButton.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Screen.h"
#include "platform/services/Analytics.h"
#include "platform/services/MemorySettingsStore.h"
#include "platform/services/Settings.h"
#include "platform/ui/Button.h"
#include "tests/game/HeadlessGameTest.h"

class UiSceneTest : public HeadlessGameTest {
protected:
    // Builds the scene and runs its first frame.
    void Load() {
        engine = std::make_unique<sk::Engine>();
        // The builder reads level while the scene is loading, so later edits to it have no effect
        // until Load is called again.
        engine->LoadSceneNow(sk::SceneDef{"UiTest", [this](sk::Scene& s) {
                                              prefabs::BuildManagers(s, level);
                                              prefabs::CanvasSettings cs;
                                              cs.IsShowUpgradeButtons = !level.IsBonusLevel;
                                              prefabs::BuildCanvas(s, cs);
                                              prefabs::BuildCameraRig(s);
                                          }});
        // The first frame binds the buttons and fills in their texts; without it a click would
        // reach no handler.
        Frames(1);
    }

    sk::Scene& scene() { return engine->scene(); }
    MainCanvas& canvas() { return *MainCanvas::Instance; }
    GameController& gc() { return *GameController::Instance; }
    // Sets the money and lets every track tell its button.
    void SetMoney(float money) {
        // Writing the field tells nobody. Each track has to be notified, or its button keeps the
        // state that it had for the old amount.
        gc().MoneyTotalIncome = money;
        gc().TimeIncrementSystem->OnIncomeChanged();
        gc().SizeIncrementSystem->OnIncomeChanged();
        gc().SpeedIncrementSystem->OnIncomeChanged();
    }
    static bool Clickable(UpgradeButton* b) { return b->GetButtonComp()->IsClickable(); }
    // The tests expect 0 on an enabled button and 1 on a disabled one.
    static float Factor(UpgradeButton* b) { return b->BtnMaterial->GetFloat("_Factor"); }

    LevelFile level;
};
