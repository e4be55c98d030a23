#include "content/prefabs/ManagersPrefab.h"

#include "game/flow/GameController.h"
#include "game/flow/IncrementSystem.h"
#include "game/flow/MainGameManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

namespace prefabs {

namespace {
IncrementSystem& BuildTrack(sk::Scene& scene, sk::Transform& parent, const LevelTrack& settings) {
    auto& track = scene.CreateObject(settings.ObjectName, &parent).AddComponent<IncrementSystem>();
    track.Price = settings.BasePrice;
    track.UpgradePrice = settings.BasePrice;
    track.Multiplier = settings.Multiplier;
    track.MaxLevel = settings.MaxLevel;
    return track;
}
}  // namespace

sk::GameObject& BuildManagers(sk::Scene& scene, const LevelFile& level) {
    sk::GameObject& root = scene.CreateObject("Managers");

    auto& manager = scene.CreateObject("MainGameManager", &root.transform()).AddComponent<MainGameManager>();
    manager.m_SceneIndex = level.SceneIndex;

    auto& controller = scene.CreateObject("GameController", &root.transform()).AddComponent<GameController>();
    controller.IsBonusLevel = level.IsBonusLevel;
    controller.SmallSoldierMoneyReward = level.Rewards.Small;
    controller.BigSoldierMoneyReward = level.Rewards.Big;
    controller.VehMoneyReward = level.Rewards.Vehicle;
    controller.TimeIncrementSystem = &BuildTrack(scene, root.transform(), level.TimeTrack);
    controller.SpeedIncrementSystem = &BuildTrack(scene, root.transform(), level.SpeedTrack);
    controller.SizeIncrementSystem = &BuildTrack(scene, root.transform(), level.SizeTrack);

    scene.CreateObject("_Dynamic");
    return root;
}

}  // namespace prefabs
