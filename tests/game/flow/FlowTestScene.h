#pragma once
// A headless level for the flow and hole tests: the real level scene built from a level file
// made in code, stepped at 60 frames per second.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/BuildList.h"
#include "content/LevelFile.h"
#include "game/flow/GameController.h"
#include "game/flow/IncrementSystem.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayerController.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/services/Analytics.h"
#include "platform/services/Haptics.h"
#include "platform/services/MemorySettingsStore.h"
#include "platform/services/Settings.h"
#include "tests/game/HeadlessGameTest.h"

namespace flowtest {

inline LevelUnit Unit(UnitKind kind, sk::Vec3 position) {
    LevelUnit u;
    u.Kind = kind;
    u.Position = position;
    return u;
}

// A level with the hole at (0, 0, -15) and, unless told otherwise, one soldier far away in a
// corner, so that the level is never "all collected" by accident.
inline LevelFile MakeLevel(std::string name, int sceneIndex = 0) {
    LevelFile level;
    level.Name = std::move(name);
    level.SceneIndex = sceneIndex;
    level.Hole.Position = {0.f, 0.f, -15.f};
    level.Units.push_back(Unit(UnitKind::SmallSoldier, {15.f, 0.f, 10.f}));
    return level;
}

// Where the tests' drags begin, in screen pixels.
inline constexpr sk::Vec2 kDragOrigin{270.f, 400.f};

class FlowTest : public HeadlessGameTest {
protected:
    void Start(const std::vector<LevelFile>& levels, int buildIndex = 0) {
        engine.reset();
        engine = std::make_unique<sk::Engine>();
        std::vector<sk::SceneDef> defs;
        for (const LevelFile& l : levels) defs.push_back(MakeLevelScene(l));
        engine->SetBuildList(defs);
        engine->LoadSceneNow(buildIndex);
    }
    void Start(const LevelFile& level) { Start(std::vector<LevelFile>{level}); }

    sk::Input& input() { return engine->Module<sk::Input>(); }
    // Starts the level and drags finger 0 from kDragOrigin by `drag` pixels.
    void StartAndDrag(sk::Vec2 drag) {
        manager().StartGame();
        input().FingerDown(0, kDragOrigin);
        Frames(1);
        input().FingerMove(0, kDragOrigin + drag);
    }
    void PressKey(sk::Key key) {
        input().PressKey(key);
        Frames(1);
    }
    sk::Scene& scene() { return engine->scene(); }
    MainGameManager& manager() { return *MainGameManager::Instance(); }
    GameController& controller() { return *GameController::Instance; }
    PlayerController& hole() { return *PlayerController::Instance; }

    int CountLog(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : sk::Log::Lines())
            if (line.rfind(prefix, 0) == 0) ++n;
        return n;
    }
};

}  // namespace flowtest
