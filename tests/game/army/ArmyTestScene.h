/*
 * Builds a fight scene from a short description and gives tests the steps to play it. A test fills
 * an ArmyLevel, and Build turns it into a loaded scene and records the army's units. Swallow then
 * moves chosen units into the hole's collected list, Release hands that list to the army
 * controller, and Until runs frames until a condition holds. The accessors go through the
 * components' static instances, so Build has to come first.
 */
#pragma once
// A small headless fight scene: a bare hole, the army controller with units built by the unit
// prefabs, the boss, a game controller and a flow manager, over a static ground. 60 frames/s.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/prefabs/BossPrefab.h"
#include "content/prefabs/UnitPrefabs.h"
#include "game/army/Boss.h"
#include "game/army/BossController.h"
#include "game/army/SoldierComp.h"
#include "game/army/SoldiersController.h"
#include "game/flow/GameController.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayerController.h"
#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/services/Analytics.h"
#include "platform/services/MemorySettingsStore.h"
#include "platform/services/Settings.h"
#include "tests/game/HeadlessGameTest.h"

namespace armytest {

inline prefabs::UnitSettings Human(int damage = 1, ESoldierSize size = ESoldierSize::SMALL) {
    prefabs::UnitSettings u;
    u.Type = ESoldierType::HUMAN;
    u.Size = size;
    u.Damage = damage;
    return u;
}
inline prefabs::UnitSettings Vehicle(EVehType veh, int damage = 1) {
    prefabs::UnitSettings u;
    u.Type = ESoldierType::VEHICULE;
    u.VehType = veh;
    u.Damage = damage;
    // Only a jeep gets riders here: two small humans of damage 1 each, whatever the jeep's own
    // damage.
    if (veh == EVehType::JEEP) u.Riders = {Human(), Human()};
    return u;
}
inline prefabs::UnitSettings Gold(int damage = 0) {
    prefabs::UnitSettings u;
    u.Type = ESoldierType::GOLD;
    u.Damage = damage;
    return u;
}

struct ArmyLevel {
    sk::Vec3 HolePos{0.f, 0.f, -30.f};
    // Applied by Build once the scene has run for a second, not while it is being built.
    float HoleScale = 2.f;
    sk::Vec3 BossPos{0.f, 0.f, 40.f};
    float Threshold = 0.5f;
    std::vector<prefabs::UnitSettings> Units;
    // When false, neither MainGameManager nor GameController is created, so manager() and gc() are
    // for levels that leave this true.
    bool Managers = true;
    // Anything else the test wants in the scene, built with the rest.
    std::function<void(sk::Scene&)> Extra;
};

class ArmyTest : public HeadlessGameTest {
protected:
    // Loads the scene and lets the hole settle; its scale is then set to the level's.
    void Build(const ArmyLevel& level) {
        // Destroys the old engine first; the assignment alone would construct the new one while
        // the old was still alive.
        engine.reset();
        engine = std::make_unique<sk::Engine>();
        // `level` is captured by copy, so the callback does not depend on the caller's object
        // outliving Build.
        engine->SetBuildList({{"ArmyTest", [level](sk::Scene& scene) {
                                   sk::GameObject& ground = scene.CreateObject("Ground");
                                   ground.transform().SetPosition({0.f, -0.5f, 0.f});
                                   // 1 high and centred at y = -0.5, the box has its top at y = 0,
                                   // where the units are placed.
                                   ground.AddComponent<sk::BoxCollider>().SetSize({300.f, 1.f, 300.f});
                                   if (level.Managers) {
                                       scene.CreateObject("MainGameManager").AddComponent<MainGameManager>();
                                       scene.CreateObject("GameController").AddComponent<GameController>();
                                   }
                                   sk::GameObject& hole = scene.CreateObject("Hole");
                                   hole.transform().SetPosition(level.HolePos);
                                   hole.AddComponent<PlayerController>();
                                   sk::GameObject& army = prefabs::BuildArmy(scene);
                                   float x = -20.f;
                                   for (prefabs::UnitSettings u : level.Units) {
                                       // Replaces any position in the settings: units stand in a
                                       // row at z = 20, 3 apart, so the first three are at x =
                                       // -20, -17 and -14.
                                       u.Position = {x, 0.f, 20.f};
                                       x += 3.f;
                                       prefabs::BuildUnit(scene, u, &army.transform());
                                   }
                                   prefabs::BuildBoss(scene, {level.BossPos, level.Threshold});
                                   if (level.Extra) level.Extra(scene);
                               }}});
        engine->LoadSceneNow(0);
        Seconds(1.f);
        hole().transform().SetLocalScale(sk::Vec3(level.HoleScale));
        // These are plain pointers into the current engine's scene, so each Build has to refill
        // them. Their order is that of SoldiersArray, which is what the indices given to Swallow
        // refer to.
        units.clear();
        for (auto& ref : army().SoldiersArray) units.push_back(ref.Get());
    }

    // Steps frames until `done` holds, at most `limit` seconds; returns the seconds it took.
    float Until(const std::function<bool()>& done, float limit = 30.f) {
        // The condition is tested before each frame, so one that already holds returns 0 without a
        // step. Running out of time is not reported as a failure: the result is then about
        // `limit`, and the caller has to check for it.
        float t = 0.f;
        while (!done() && t < limit) {
            engine->Frame(kDt);
            t += kDt;
        }
        return t;
    }

    // What the hole does when it swallows: the unit goes into its list and disappears.
    void Swallow(const std::vector<int>& indices) {
        // Indices must be within `units` and not repeat, since a repeated one would enter the
        // collected list twice. `units` itself is left as it is, so later indices keep their
        // meaning.
        for (int i : indices) {
            hole().GetCollectedSoldiersList()->emplace_back(units[i]);
            units[i]->gameObject().SetActive(false);
        }
    }
    void SwallowAll() {
        std::vector<int> all;
        for (int i = 0; i < static_cast<int>(units.size()); ++i) all.push_back(i);
        Swallow(all);
    }
    void Release() { army().PositionSoldiersForFight(hole().GetCollectedSoldiersList()); }

    PlayerController& hole() { return *PlayerController::Instance; }
    SoldiersController& army() { return *SoldiersController::Instance; }
    Boss& boss() { return *BossController::Instance->BossComp; }
    GameController& gc() { return *GameController::Instance; }
    MainGameManager& manager() { return *MainGameManager::Instance(); }
    sk::Scene& scene() { return engine->scene(); }

    // Index of the first log line equal to `line`, or -1.
    static int LogIndex(const std::string& line) {
        // The whole line has to match. Comparing two results shows which line was logged first;
        // SetUp clears the log per test, while Build does not clear it itself.
        const auto& lines = sk::Log::Lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line) return static_cast<int>(i);
        return -1;
    }

    std::vector<SoldierComp*> units;
};

}  // namespace armytest
