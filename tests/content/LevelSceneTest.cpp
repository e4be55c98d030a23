/*
 * Builds scenes from level files in a real engine and holds them against the data they came from:
 * objects, units, colours, layers, the camera's fall and the poses. Load has to run before
 * anything reads the engine or the Instance pointers, because these belong to the scene loaded
 * last. CheckScene does its own Load and leaves the engine standing, so a test can go on looking
 * at the same scene. Tests that need time to pass then step it with Frames.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "content/BuildList.h"
#include "content/LevelFile.h"
#include "content/LevelScene.h"
#include "content/art/Art.h"
#include "game/army/SoldierComp.h"
#include "game/army/SoldiersController.h"
#include "game/camera/MainCamera.h"
#include "game/flow/GameController.h"
#include "game/flow/IncrementSystem.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayerController.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/services/MemorySettingsStore.h"
#include "platform/services/Settings.h"
#include "platform/ui/Text.h"

namespace {

class LevelSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new store for each test: settings written while one test plays are not there when the
        // next one loads its scene.
        sk::Log::SetEcho(false);
        sk::Settings::Use(std::make_unique<sk::MemorySettingsStore>());
    }
    void Load(const LevelFile& level) {
        engine.reset();  // one engine at a time: the old scene goes first
        sk::EngineConfig config;
        config.soundOutput = false;
        // The assignment alone would not keep the engines apart: make_unique finishes the new one
        // before the old one is destroyed, so without the reset above both would exist for a
        // moment.
        engine = std::make_unique<sk::Engine>(config);
        // The build list holds this one level, so the scene to load is 0 whatever SceneIndex the
        // file gives.
        engine->SetBuildList({MakeLevelScene(level)});
        engine->LoadSceneNow(0);
    }
    void CheckScene(const LevelFile& level);
    // Steps of a fixed 1/60 s, so Frames(120) is two seconds of game time however fast the test
    // runs.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Frame(1.f / 60.f);
    }
    // Empty until the first Load. Scene, object and component pointers taken from it are dead
    // after the next Load.
    std::unique_ptr<sk::Engine> engine;
};

// The soldier type a unit of the file must end up with. Kinds that are neither soldiers nor gold
// fall to the default, so a new kind on foot needs a case of its own here.
ESoldierType TypeOf(UnitKind k) {
    switch (k) {
        case UnitKind::SmallSoldier:
        case UnitKind::BigSoldier:
            return ESoldierType::HUMAN;
        case UnitKind::Gold:
            return ESoldierType::GOLD;
        default:
            return ESoldierType::VEHICULE;
    }
}

}  // namespace

// A fatal failure inside CheckScene ends only that call, so the loop goes on and one bad level
// does not hide the next; the trace names the file it was in.
TEST_F(LevelSceneTest, SceneHoldsWhatTheFileSays) {
    for (const LevelFile& level : LoadLevelFiles(DefaultLevelsDir() / "buildlist.json")) {
        SCOPED_TRACE(level.Path.string());
        CheckScene(level);
    }
}

// Level 1 in each setting, with a prop of every kind: the scene holds what the file says, its
// sky, fog and light are the setting's, and so are the boss's armour and the ground.
TEST_F(LevelSceneTest, EverySettingDressesTheSceneItsWay) {
    std::set<std::string> torsos, fields;
    for (LevelTheme theme : kLevelThemes) {
        SCOPED_TRACE(ToString(theme));
        // Read again for each setting, since the theme and the props are overwritten below.
        LevelFile level = LoadLevelFile(DefaultLevelsDir() / "level01.json");
        level.Theme = theme;
        level.Props.clear();
        // The props stand in a row at z = 40, one for each kind, 4.5 apart: the first at x = -16,
        // then -11.5, then -7.
        float x = -16.f;
        for (const std::string& kind : PropKinds()) {
            LevelProp p;
            p.Kind = kind;
            p.Position = {x, 0.f, 40.f};
            level.Props.push_back(p);
            x += 4.5f;
        }
        CheckScene(level);
        // An ASSERT in CheckScene returns from CheckScene alone. Without this the lines below
        // would go on with a scene that may lack what they dereference.
        if (HasFatalFailure()) return;
        sk::Scene& scene = engine->scene();
        const art::SceneLook& look = art::LookOf(theme);
        const sk::Camera* cam = sk::Camera::Main();
        ASSERT_NE(cam, nullptr);
        EXPECT_EQ(cam->ClearColor, look.Clear);
        EXPECT_EQ(cam->FogColor, look.FogColor);
        EXPECT_EQ(cam->FogEnd, look.FogEnd);
        const auto* light = scene.FindObjectOfType<sk::DirectionalLight>();
        EXPECT_EQ(light->Color, look.LightColor);
        EXPECT_EQ(light->GroundAmbient, look.GroundAmbient);
        // Every prop has its model, and a lamp and a fire their light.
        // The level's own props (the ground's scenery has a "Props" of its own, under the ground).
        const sk::GameObject* props = nullptr;
        for (const sk::Transform* root : scene.Roots())
            if (root->gameObject().Name() == "Props") props = &root->gameObject();
        ASSERT_NE(props, nullptr);
        ASSERT_EQ(props->transform().Children().size(), PropKinds().size());
        for (const sk::Transform* p : props->transform().Children()) {
            const sk::Transform* model = p->Find("Model");
            ASSERT_NE(model, nullptr) << p->gameObject().Name();
            EXPECT_NE(model->Find("Prop"), nullptr) << p->gameObject().Name();
            const bool glows =
                p->gameObject().Name() == "PropLamp" || p->gameObject().Name() == "PropCampfire";
            // Compared both ways: a lamp or a campfire without a "Pool" fails, and so does any
            // other prop that has one.
            EXPECT_EQ(model->Find("Pool") != nullptr, glows) << p->gameObject().Name();
        }
        const sk::Transform* torso = scene.Find("Boss")->transform().Find("Model")->Find("Torso");
        ASSERT_NE(torso, nullptr);
        torsos.insert(torso->gameObject().GetComponent<sk::MeshRenderer>()->GetMesh()->name);
        const sk::Transform* field = scene.Find("Ground")->transform().Find("Model")->Find("Field");
        ASSERT_NE(field, nullptr);
        fields.insert(field->gameObject().GetComponent<sk::MeshRenderer>()->GetMesh()->name);
    }
    // A set keeps a name once, so four settings with a mesh each give 4, while two settings
    // sharing one would give 3.
    EXPECT_EQ(torsos.size(), 4u);
    EXPECT_EQ(fields.size(), 4u);
}

// Loads the level and compares the scene with it field by field. ASSERT guards what later lines
// dereference or index; the rest is EXPECT, so one run shows as many differences as it can.
void LevelSceneTest::CheckScene(const LevelFile& level) {
    Load(level);
    sk::Scene& scene = engine->scene();
    // The scene is named after the file without its extension: level01.json gives "level01".
    EXPECT_EQ(scene.Name(), level.Path.stem().string());

    auto* mgm = MainGameManager::Instance();
    ASSERT_NE(mgm, nullptr);
    EXPECT_EQ(mgm->m_SceneIndex, level.SceneIndex);
    ASSERT_NE(GameController::Instance, nullptr);
    EXPECT_EQ(GameController::Instance->IsBonusLevel, level.IsBonusLevel);
    EXPECT_EQ(GameController::Instance->VehMoneyReward, level.Rewards.Vehicle);
    // The object's name shows that each of the three fields is wired to its own track and not to
    // one of the others.
    EXPECT_EQ(GameController::Instance->TimeIncrementSystem->gameObject().Name(), level.TimeTrack.ObjectName);
    EXPECT_EQ(GameController::Instance->SizeIncrementSystem->gameObject().Name(), level.SizeTrack.ObjectName);
    EXPECT_EQ(GameController::Instance->SpeedIncrementSystem->gameObject().Name(),
              level.SpeedTrack.ObjectName);
    ASSERT_NE(PlayerController::Instance, nullptr);
    EXPECT_EQ(PlayerController::Instance->transform().Position(), level.Hole.Position);
    EXPECT_NE(scene.FindObjectOfType<sk::DirectionalLight>(), nullptr);
    EXPECT_NE(sk::Camera::Main(), nullptr);
    EXPECT_NE(scene.Find("_Dynamic"), nullptr);
    EXPECT_NE(scene.Find("StartButton"), nullptr);
    // The menu tells a bonus level apart, and that its gold is the prize.
    auto label = [&](const char* name) {
        sk::GameObject* o = scene.Find(name);
        const sk::Text* t = o ? o->GetComponent<sk::Text>() : nullptr;
        // A missing object or text gives a readable word instead of a crash. It holds neither
        // BONUS nor GOLD, so a bonus level without its label fails below.
        return t ? t->GetText() : std::string("(no label)");
    };
    // Equality, not just a search: a bonus level must show the word and an ordinary one must not.
    EXPECT_EQ(label("Subtitle").find("BONUS") != std::string::npos, level.IsBonusLevel) << label("Subtitle");
    EXPECT_EQ(label("Hint").find("GOLD") != std::string::npos, level.IsBonusLevel) << label("Hint");

    // Every unit of the file, in order, under the army controller, of the kind the file names.
    sk::GameObject* army = scene.Find("SoldiersController");
    ASSERT_NE(army, nullptr);
    const auto& children = army->transform().Children();
    // Fatal, because the loop below pairs child i with unit i and would run past the end of a
    // shorter list.
    ASSERT_EQ(children.size(), level.Units.size());
    for (size_t i = 0; i < level.Units.size(); ++i) {
        const LevelUnit& u = level.Units[i];
        auto* s = children[i]->gameObject().GetComponent<SoldierComp>();
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(s->SoldierType, TypeOf(u.Kind)) << i;
        if (u.Kind == UnitKind::BigSoldier) {
            EXPECT_EQ(s->SoldierSize, ESoldierSize::BIG) << i;
        }
        if (u.Kind == UnitKind::Jeep) {
            EXPECT_EQ(s->VehType, EVehType::JEEP) << i;
        }
        if (u.Kind == UnitKind::Tank) {
            EXPECT_EQ(s->VehType, EVehType::TANK) << i;
        }
        // A jeep's figure includes its riders; JeepCarriesItsRidersDamage below works one through.
        EXPECT_EQ(s->DamageAmount, FightDamage(u)) << i;
        // Only x and z are compared, so the height may differ from the file's.
        sk::Vec3 p = children[i]->Position();
        EXPECT_NEAR(p.x, u.Position.x, 1e-4f) << i;
        EXPECT_NEAR(p.z, u.Position.z, 1e-4f) << i;
        // The search counts the unit's own component too, hence the 1 taken off: a jeep with two
        // riders gives 3 - 1 = 2, a soldier on foot 1 - 1 = 0.
        size_t riders = children[i]->gameObject().GetComponentsInChildren<SoldierComp>(true).size() - 1;
        EXPECT_EQ(riders, u.Riders.size()) << i;
    }
    // The fight's total is the checker's.
    ASSERT_NE(SoldiersController::Instance, nullptr);
    long long total = 0;
    for (auto& ref : SoldiersController::Instance->SoldiersArray) total += ref.Get()->DamageAmount;
    EXPECT_EQ(total, ComputeFacts(level).TotalDamage);

    // A track may not take the name of an object the level builds: the list the checker refuses
    // holds every name the scene has.
    std::function<void(const sk::Transform&)> walk = [&](const sk::Transform& t) {
        const std::string& name = t.gameObject().Name();
        // The three track objects take their names from the file, so they are the only ones let
        // off the list.
        if (name != level.TimeTrack.ObjectName && name != level.SizeTrack.ObjectName &&
            name != level.SpeedTrack.ObjectName) {
            EXPECT_TRUE(IsBuiltObjectName(name))
                << "\"" << name
                << "\" is built but not among LevelSceneObjectNames: does SampleLevel in "
                   "content/LevelScene.cpp hold one of everything?";
        }
        // The walk calls itself, which is why it is held in a std::function: a lambda declared
        // with auto could not name itself in its own body.
        for (const sk::Transform* c : t.Children()) walk(*c);
    };
    for (const sk::Transform* root : scene.Roots()) walk(*root);
}

// The level is put together in code, so the sum does not hang on what the shipped files hold.
TEST_F(LevelSceneTest, JeepCarriesItsRidersDamage) {
    LevelFile level;
    LevelUnit jeep;
    jeep.Kind = UnitKind::Jeep;
    jeep.Position = {4.f, 0.f, 0.f};
    LevelUnit rider;
    rider.Damage = 100;
    // One rider sets its own damage and the other keeps the defaults, so both ways of getting a
    // figure go into the jeep's.
    jeep.Riders = {rider, LevelUnit{}};
    LevelUnit soldier;
    soldier.Position = {-4.f, 0.f, 0.f};
    level.Units = {jeep, soldier};
    Load(level);
    ASSERT_NE(SoldiersController::Instance, nullptr);
    ASSERT_EQ(SoldiersController::Instance->SoldiersArray.size(), 2u) << "the riders count with their jeep";
    int total = 0;
    for (auto& ref : SoldiersController::Instance->SoldiersArray) total += ref.Get()->DamageAmount;
    // 5 for the jeep, 100 for the first rider, 1 for the rider left at its defaults and 1 for the
    // soldier on foot: 107, spread over only two entries of the array.
    EXPECT_EQ(total, 5 + 100 + 1 + 1);
    EXPECT_EQ(ComputeFacts(level).TotalDamage, total);
}

TEST_F(LevelSceneTest, GroundCarriesStandingUnitsAndLetsFallingOnesThrough) {
    LevelFile level = LoadLevelFiles(DefaultLevelsDir() / "buildlist.json")[0];
    Load(level);
    int standing = sk::Layers::NameToLayer(levellayers::kUnits);
    int falling = sk::Layers::NameToLayer(levellayers::kFalling);
    int ground = sk::Layers::NameToLayer(levellayers::kGround);
    EXPECT_TRUE(sk::PhysicsWorld::GetLayerCollision(ground, standing));
    EXPECT_FALSE(sk::PhysicsWorld::GetLayerCollision(ground, falling));
    EXPECT_EQ(engine->scene().Find("Ground")->Layer(), ground);

    // Two seconds on the menu: nobody sinks, nobody flies off.
    sk::GameObject* army = engine->scene().Find("SoldiersController");
    // Taken before any frame runs, so the comparison after two seconds is with the height each
    // unit was built at.
    std::vector<float> heights;
    for (sk::Transform* t : army->transform().Children()) heights.push_back(t->Position().y);
    Frames(120);
    for (size_t i = 0; i < heights.size(); ++i) {
        sk::Transform* t = army->transform().Children()[i];
        // The first bound is relative and the second absolute: a unit built deep in the ground and
        // staying there would meet the first alone.
        EXPECT_NEAR(t->Position().y, heights[i], 0.15f) << t->gameObject().Name();
        EXPECT_GT(t->Position().y, -0.2f) << t->gameObject().Name();
    }

    // A unit put on the falling layer drops through the ground.
    sk::GameObject& first = army->transform().Children()[0]->gameObject();
    first.SetLayer(falling);
    // Gravity does not move a kinematic body, so it has to be made dynamic before it can fall;
    // changing the layer only takes the ground away from under it.
    if (auto* body = first.GetComponent<sk::RigidBody>()) body->SetKinematic(false);
    Frames(60);
    // Well below the -0.2 that a standing unit was held to above, so a unit that has merely
    // settled cannot pass.
    EXPECT_LT(first.transform().Position().y, -1.f);
}

// After the boss's kick the camera is thrown up and falls back: it must come to rest above the
// field, even where it stands behind the end of the ground, and must not disturb the units.
TEST_F(LevelSceneTest, DroppedCameraComesToRestAboveTheField) {
    LevelFile level = LoadLevelFiles(DefaultLevelsDir() / "buildlist.json")[0];
    Load(level);
    Frames(2);
    sk::Camera* cam = sk::Camera::Main();
    ASSERT_NE(cam, nullptr);
    ASSERT_NE(MainCamera::Instance, nullptr);
    // Read before the kick, as the height that the throw is measured from.
    const float start = cam->transform().Position().y;
    MainCamera::Instance->EnableCameraDropping();
    float highest = start;
    // Six seconds, one frame at a time, so that the top of the throw is seen; after a single
    // Frames(360) only the resting height would be left.
    for (int i = 0; i < 60 * 6; ++i) {
        Frames(1);
        highest = std::max(highest, cam->transform().Position().y);
    }
    EXPECT_GT(highest, start + 1.f) << "the kick throws the camera up first";
    const float rest = cam->transform().Position().y;
    EXPECT_GT(rest, 0.5f);
    Frames(60);
    // A camera still falling or bouncing after the six seconds would move more than this in one
    // further second.
    EXPECT_NEAR(cam->transform().Position().y, rest, 0.05f) << "it lies still";
}

// A pose that stands still writes nothing (nothing to draw again for an idle pile of gold or a
// tank that does not fire), while one that moves writes its parts every time; the same state
// and time give the same pose however often they are asked for.
TEST_F(LevelSceneTest, StillPosesLeaveTheModelUntouched) {
    Load(LoadLevelFiles(DefaultLevelsDir() / "buildlist.json")[0]);
    // Lists the world matrices of an object and all below it, parent before children, so two lists
    // from the same tree can be compared entry by entry.
    std::function<void(const sk::Transform&, std::vector<sk::Mat4>&)> worlds =
        [&](const sk::Transform& t, std::vector<sk::Mat4>& out) {
            out.push_back(t.LocalToWorld());
            for (const sk::Transform* child : t.Children()) worlds(*child, out);
        };
    struct Case {
        const char* kind;
        const char* state;
        // Whether the pose must be the same at every time. The tank appears both ways, which shows
        // that it depends on the state and not on the kind alone.
        bool still;
    };
    for (const Case& c :
         {Case{"Gold", "Idle", true}, Case{"Tank", "Idle", true}, Case{"Gold", "Falling", false},
          Case{"Tank", "Attack", false}, Case{"SmallSoldier", "Idle", false}, Case{"Boss", "Idle", false}}) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.state);
        // A new object for each case, so no pose from an earlier case is left on it.
        sk::GameObject& o = engine->scene().CreateObject(c.kind);
        art::Dress(o, c.kind);
        const art::PoseFunction pose = art::PoseFor(c.kind);
        ASSERT_TRUE(pose);
        pose(o, c.state, 0.1f);
        // Taken after the first pose, which may have to write the parts even when the pose is a
        // still one. What is judged is the second call, at another time.
        const uint64_t stamp = o.transform().TreeStamp();
        std::vector<sk::Mat4> first, again;
        worlds(o.transform(), first);
        pose(o, c.state, 0.37f);
        // An unchanged stamp means that nothing in the tree was written. The equality also fails a
        // moving pose that leaves the stamp as it was.
        EXPECT_EQ(o.transform().TreeStamp() == stamp, c.still);
        EXPECT_EQ(art::PoseIsStill(o, c.state), c.still) << "what animators are told";
        // Back to 0.1 after 0.37: the matrices must match exactly, with no tolerance, so a pose
        // may not build on the one before it.
        pose(o, c.state, 0.1f);
        worlds(o.transform(), again);
        EXPECT_TRUE(first == again);
    }
}
