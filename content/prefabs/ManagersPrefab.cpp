/*
 * Builds a level's flow objects from its LevelFile and wires them together. The game manager, the
 * controller and three upgrade tracks hang under one root, and the controller reaches the tracks
 * through plain pointers. The play area stands outside that root, so the returned object does not
 * lead to it.
 */
#include "content/prefabs/ManagersPrefab.h"

#include "game/flow/GameController.h"
#include "game/flow/IncrementSystem.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayAreaVolume.h"
#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"

namespace prefabs {

namespace {
IncrementSystem& BuildTrack(sk::Scene& scene, sk::Transform& parent, const LevelTrack& settings) {
    auto& track = scene.CreateObject(settings.ObjectName, &parent).AddComponent<IncrementSystem>();
    track.Price = settings.BasePrice;
    // Both prices start from the same base: a BasePrice of 50 sets each to 50.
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
    // The controller gets only the address of each track's component, so the tracks must exist for
    // as long as it uses them.
    controller.TimeIncrementSystem = &BuildTrack(scene, root.transform(), level.TimeTrack);
    controller.SpeedIncrementSystem = &BuildTrack(scene, root.transform(), level.SpeedTrack);
    controller.SizeIncrementSystem = &BuildTrack(scene, root.transform(), level.SizeTrack);

    scene.CreateObject("_Dynamic");

    // The field the hole may roam: the ground's extent. Its box is a trigger on a layer that
    // meets nothing, so it never touches the physics of the level.
    sk::GameObject& area = scene.CreateObject("PlayArea");
    const int areaLayer = sk::Layers::NameToLayer(kPlayAreaLayer);
    // The loop also covers areaLayer itself, so two objects on this layer do not meet either.
    for (int l = 0; l < sk::Layers::kCount; ++l) sk::PhysicsWorld::SetLayerCollision(areaLayer, l, false);
    area.SetLayer(areaLayer);
    area.transform().SetPosition(level.Ground.Center);
    auto& box = area.AddComponent<sk::BoxCollider>();
    box.SetTrigger(true);
    // Ground.Size.y is the depth along z: a 20 x 30 ground gives a box of 20 x 1 x 30, its sides
    // flush with the inner faces of BuildGround's walls.
    box.SetSize({level.Ground.Size.x, 1.f, level.Ground.Size.y});
    area.AddComponent<PlayAreaVolume>();
    return root;
}

}  // namespace prefabs
