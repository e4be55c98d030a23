#include "content/LevelScene.h"

#include <functional>
#include <iterator>
#include <mutex>
#include <optional>

#include "content/art/Art.h"
#include "content/art/SceneryClearance.h"
#include "content/prefabs/AudioPrefab.h"
#include "content/prefabs/BossPrefab.h"
#include "content/prefabs/CameraPrefab.h"
#include "content/prefabs/CanvasPrefab.h"
#include "content/prefabs/GroundPrefab.h"
#include "content/prefabs/HolePrefab.h"
#include "content/prefabs/ManagersPrefab.h"
#include "content/prefabs/UnitPrefabs.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"

namespace {

prefabs::UnitSettings ToUnitSettings(const LevelUnit& u) {
    prefabs::UnitSettings s;
    switch (u.Kind) {
        case UnitKind::SmallSoldier:
            s.Type = ESoldierType::HUMAN;
            s.Size = ESoldierSize::SMALL;
            break;
        case UnitKind::BigSoldier:
            s.Type = ESoldierType::HUMAN;
            s.Size = ESoldierSize::BIG;
            break;
        case UnitKind::Jeep:
            s.Type = ESoldierType::VEHICULE;
            s.Size = ESoldierSize::SMALL;
            s.VehType = EVehType::JEEP;
            break;
        case UnitKind::Tank:
            s.Type = ESoldierType::VEHICULE;
            s.Size = ESoldierSize::BIG;
            s.VehType = EVehType::TANK;
            break;
        case UnitKind::Gold:
            s.Type = ESoldierType::GOLD;
            s.Size = ESoldierSize::SMALL;
            break;
    }
    // A jeep carries its crew's damage: the army counts the jeep, not the soldiers riding it.
    s.Damage = FightDamage(u);
    s.Position = u.Position;
    s.RotationY = u.Yaw;
    for (const LevelUnit& r : u.Riders) s.Riders.push_back(ToUnitSettings(r));
    return s;
}

void BuildProps(sk::Scene& scene, const LevelFile& level, art::SceneryClearance& clearance) {
    if (level.Props.empty()) return;
    sk::GameObject& root = scene.CreateObject("Props");
    for (const LevelProp& p : level.Props) {
        sk::GameObject& o = scene.CreateObject(p.Kind, &root.transform());
        o.transform().SetPosition(p.Position);
        o.transform().SetRotation(sk::EulerDegrees(0.f, p.Yaw, 0.f));
        o.transform().SetLocalScale(p.Scale);
        art::Dress(o, p.Kind, level.Theme);
        art::KeepOffOpenings(o, p.Kind, clearance);
        if (p.Solid) {
            auto& box = o.AddComponent<sk::BoxCollider>();
            box.SetSize(kSolidPropBox);
            box.SetCenter({0.f, kSolidPropBox.y * 0.5f, 0.f});
        }
    }
}

}  // namespace

void SetupLevelLayers() {
    int units = sk::Layers::NameToLayer(levellayers::kUnits);
    int falling = sk::Layers::NameToLayer(levellayers::kFalling);
    int ground = sk::Layers::NameToLayer(levellayers::kGround);
    int volumes = sk::Layers::NameToLayer(levellayers::kHoleVolumes);
    // The ground carries what stands on "Default" and nothing else: a unit moved to
    // "SoldiersLayer" over the opening drops through it.
    for (int l = 0; l < sk::Layers::kCount; ++l) sk::PhysicsWorld::SetLayerCollision(ground, l, l == units);
    sk::PhysicsWorld::SetLayerCollision(falling, units, true);
    sk::PhysicsWorld::SetLayerCollision(falling, falling, true);
    // The hole's volumes only sense units, standing or falling.
    for (int l = 0; l < sk::Layers::kCount; ++l)
        sk::PhysicsWorld::SetLayerCollision(volumes, l, l == units || l == falling);
    // The dropped camera and the floor it lands on touch nothing else.
    int drop = sk::Layers::NameToLayer(levellayers::kCameraDrop);
    for (int l = 0; l < sk::Layers::kCount; ++l) sk::PhysicsWorld::SetLayerCollision(drop, l, l == drop);
}

void BuildLevelScene(sk::Scene& scene, const LevelFile& level) {
    SetupLevelLayers();

    sk::GameObject& light = scene.CreateObject("Directional Light");
    light.transform().SetRotation(sk::EulerDegrees(50.f, -30.f, 0.f));
    art::DressLight(light.AddComponent<sk::DirectionalLight>(), level.Theme);

    sk::GameObject& ground = prefabs::BuildGround(scene, level.Ground, level.Theme);
    // Scenery is kept off the hole's opening: the ground's own and the level's props.
    auto* clearance = ground.GetComponent<art::SceneryClearance>();
    if (!clearance) clearance = &ground.AddComponent<art::SceneryClearance>();
    BuildProps(scene, level, *clearance);

    prefabs::BuildManagers(scene, level);
    sk::GameObject& hole = prefabs::BuildHole(scene, level.Hole, level.Theme);
    if (sk::Transform* model = hole.transform().Find("Model"))
        if (sk::Transform* opening = model->Find("Opening")) clearance->AddOpening(*opening);
    sk::GameObject& army = prefabs::BuildArmy(scene);
    for (const LevelUnit& u : level.Units) prefabs::BuildUnit(scene, ToUnitSettings(u), &army.transform());
    prefabs::BuildBoss(scene,
                       prefabs::BossSettings{level.Boss.Position, level.Boss.DamageThreshold, level.Theme});
    prefabs::CanvasSettings canvas;
    canvas.IsShowUpgradeButtons = !level.IsBonusLevel;
    canvas.IsBonusLevel = level.IsBonusLevel;
    prefabs::BuildCanvas(scene, canvas);
    sk::GameObject& rig = prefabs::BuildCameraRig(scene);
    if (auto* camera = rig.GetComponentInChildren<sk::Camera>()) art::DressSky(*camera, level.Theme);
    prefabs::BuildAudio(scene);
}

namespace {

// A level with one of everything a file may hold: each kind of unit (a jeep with riders of both
// kinds), each kind of prop, solid and not; a fight level or a bonus level, in one setting.
LevelFile SampleLevel(bool bonus, LevelTheme theme) {
    LevelFile level;
    level.Name = "Sample";
    level.IsBonusLevel = bonus;
    level.Theme = theme;
    float x = -8.f;
    for (UnitKind kind : kUnitKinds) {
        LevelUnit u;
        u.Kind = kind;
        u.Position = {x += 4.f, 0.f, 0.f};
        if (kind == UnitKind::Jeep) {
            for (UnitKind rider : {UnitKind::SmallSoldier, UnitKind::BigSoldier}) {
                LevelUnit r;
                r.Kind = rider;
                u.Riders.push_back(r);
            }
        }
        level.Units.push_back(u);
    }
    for (const char* kind : kPropKinds) {
        for (bool solid : {false, true}) {
            LevelProp p;
            p.Kind = kind;
            p.Solid = solid;
            p.Position = {x += 4.f, 0.f, 10.f};
            level.Props.push_back(p);
        }
    }
    return level;
}

void AddNames(const sk::Transform& t, std::set<std::string>& names) {
    names.insert(t.gameObject().Name());
    for (const sk::Transform* c : t.Children()) AddNames(*c, names);
}

// The names found so far and how many of the sample levels (each theme, fight and bonus) they
// come from. Guarded: tools may check levels from more than one thread.
struct NameSearch {
    std::mutex mu;
    std::set<std::string> names;
    size_t built = 0;
};
NameSearch& Search() {
    static NameSearch search;
    return search;
}
constexpr size_t kSampleLevels = std::size(kLevelThemes) * 2;

// Builds the next sample level into a scene whose components never run. With the search locked.
void BuildNextSample(NameSearch& search) {
    const LevelFile level = SampleLevel(search.built % 2 == 1, kLevelThemes[search.built / 2]);
    const sk::Random::State random = sk::Random::GetState();
    {
        // The scene needs an engine; a run that has none yet (the level checker) gets one for
        // the while.
        std::optional<sk::Engine> own;
        if (!sk::Engine::HasCurrent()) own.emplace();
        sk::Scene scene(sk::Engine::Current(), "Names", -1);
        // The batch is never closed: the components wait for a creation step that never comes,
        // and the scene goes with none of them having run.
        scene.BeginBatch();
        BuildLevelScene(scene, level);
        for (const sk::Transform* root : scene.Roots()) AddNames(*root, search.names);
        for (const LevelTrack* t : {&level.TimeTrack, &level.SizeTrack, &level.SpeedTrack})
            search.names.erase(t->ObjectName);
    }
    sk::Random::SetState(random);
    ++search.built;
}

}  // namespace

bool PrepareLevelSceneObjectNames() {
    NameSearch& search = Search();
    std::lock_guard<std::mutex> lock(search.mu);
    if (search.built < kSampleLevels) BuildNextSample(search);
    return search.built == kSampleLevels;
}

const std::set<std::string>& LevelSceneObjectNames() {
    NameSearch& search = Search();
    std::lock_guard<std::mutex> lock(search.mu);
    while (search.built < kSampleLevels) BuildNextSample(search);
    // Complete, it is never written again.
    return search.names;
}

bool IsBuiltObjectName(const std::string& name) {
    return LevelSceneObjectNames().count(name) > 0;
}
