/*
 * Takes a snapshot of the running game as one JSON object and turns it into text. DumpState reads
 * the engine, the game's singletons and the platform services in turn, then hands the same object
 * to DumpInterface, which adds the screens, buttons, camera and sounds. Where something does not
 * exist, its keys hold null, zero or false, or are left out, so a reader must be ready for both.
 * DumpText is a separate step that copes with text which is not valid UTF-8.
 */
#include "app/Dump.h"

#include <iostream>
#include <map>

#include "game/army/Boss.h"
#include "game/army/BossController.h"
#include "game/army/Rocket.h"
#include "game/army/SoldierComp.h"
#include "game/army/SoldiersController.h"
#include "game/audio/AudioManager.h"
#include "game/camera/MainCamera.h"
#include "game/flow/GameController.h"
#include "game/flow/IncrementSystem.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayerController.h"
#include "game/ui/MainCanvas.h"
#include "game/ui/ProgressRing.h"
#include "game/ui/UpgradeButton.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/services/Analytics.h"
#include "platform/services/Haptics.h"
#include "platform/services/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

using nlohmann::json;

namespace app {
namespace {

// The switch has no default, so a compiler can warn when a screen is added to the enum; a value
// outside it gives "?".
const char* ScreenName(EGameScreen s) {
    switch (s) {
        case EGameScreen::MENU:
            return "MENU";
        case EGameScreen::GAME:
            return "GAME";
        case EGameScreen::OVER:
            return "OVER";
    }
    return "?";
}

json Vec(sk::Vec3 v) {
    return json::array({v.x, v.y, v.z});
}

// Accepts null, which counts as not shown, so callers can pass optional panels as they are. An
// object under an inactive parent is not shown either.
bool Shown(const sk::GameObject* o) {
    return o && o->ActiveInHierarchy();
}

// "enabled" is the upgrade button's own state, while "clickable" asks the UI button beneath it, so
// the two can differ. Without that UI button nothing is clickable, and without a material the
// factor is null and not 0.
json ButtonState(const UpgradeButton* b) {
    if (!b) return nullptr;
    const sk::Button* button = b->GetButtonComp();
    return {{"shown", Shown(&b->gameObject())},
            {"enabled", b->GetButtonState()},
            {"clickable", button ? button->Interactable() && button->Enabled() : false},
            {"factor", b->BtnMaterial ? json(b->BtnMaterial->GetFloat("_Factor")) : json(nullptr)}};
}

// The interface: which screens and panels show, the upgrade buttons, the camera's framing and
// the sound objects alive.
void DumpInterface(json& d) {
    // Without a canvas the "screens" and "buttons" keys are missing altogether, while an empty
    // "screens" list means that the canvas is there and shows none of these panels. More than one
    // can be listed at a time.
    if (MainCanvas* c = MainCanvas::Instance) {
        json screens = json::array();
        if (Shown(c->m_MenuUI)) screens.push_back("menu");
        if (Shown(c->m_GameplayUI)) screens.push_back("gameplay");
        if (Shown(c->m_GameOverUI)) screens.push_back("gameOver");
        if (Shown(c->m_GameWinUI)) screens.push_back("gameWin");
        if (c->TimeUpPanel && Shown(&c->TimeUpPanel->gameObject())) screens.push_back("timeUp");
        d["screens"] = screens;
        d["buttons"] = {{"time", ButtonState(c->TimeUpgradeBtn)},
                        {"size", ButtonState(c->SizeUpgradeBtn)},
                        {"speed", ButtonState(c->SpeedUpgradeBtn)}};
    }
    if (MainCamera* cam = MainCamera::Instance) {
        json camera = {{"framing", cam->GetFraming()}, {"rigScale", Vec(cam->transform().LocalScale())}};
        // The framing and the rig's scale come from the controller itself; position and forward
        // need the camera's transform and are left out without it.
        if (cam->MainCamTrans) {
            camera["position"] = Vec(cam->MainCamTrans->Position());
            camera["forward"] = Vec(cam->MainCamTrans->Forward());
        }
        d["camera"] = camera;
    }
    json sounds = json::array();
    if (AudioManager* am = AudioManager::Instance) {
        for (sk::Transform* t : am->transform().Children()) {
            const std::string& name = t->gameObject().Name();
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for the prefix. Other children of the audio manager are not sounds and are passed
            // over.
            if (name.rfind(AudioManager::kSoundPrefix, 0) == 0) sounds.push_back(name);
        }
    }
    d["sounds"] = sounds;
}

// A missing track becomes null, so it cannot be taken for one at level 0.
json Track(const IncrementSystem* t) {
    if (!t) return nullptr;
    return {{"object", t->gameObject().Name()}, {"level", t->GetLevel()}, {"price", t->GetPrice()}};
}

}  // namespace

json DumpState(double runTime) {
    json d;
    d["time"] = runTime;
    // Current() is asked only after HasCurrent() has confirmed an engine, so a dump is possible
    // without one.
    sk::Engine* engine = sk::Engine::HasCurrent() ? &sk::Engine::Current() : nullptr;
    sk::Scene* scene = engine ? engine->ActiveScene() : nullptr;
    d["frame"] = engine ? engine->FrameCount() : 0;
    d["levelTime"] = engine ? engine->TimeSinceLevelLoad() : 0.0;
    d["scene"] = scene ? json(scene->Name()) : json(nullptr);
    d["sceneIndex"] = scene ? scene->BuildIndex() : -1;

    // The manager is looked up only when a scene is active; otherwise the screen is null and the
    // three flags below are false.
    MainGameManager* mgm = scene ? MainGameManager::Instance() : nullptr;
    d["screen"] = mgm ? json(ScreenName(mgm->GameScreen())) : json(nullptr);
    d["gameStarted"] = mgm ? mgm->GameStarted() : false;
    d["gameWin"] = mgm ? mgm->GameWin() : false;
    d["gameLose"] = mgm ? mgm->GameLose() : false;

    GameController* gc = GameController::Instance;
    d["collecting"] = gc ? gc->GetIsCollectingSoldiers() : false;
    d["money"] = gc ? json(gc->MoneyTotalIncome) : json(nullptr);
    d["bonusLevel"] = gc ? gc->IsBonusLevel : false;
    d["tracks"] = gc ? json{{"time", Track(gc->TimeIncrementSystem)},
                            {"size", Track(gc->SizeIncrementSystem)},
                            {"speed", Track(gc->SpeedIncrementSystem)}}
                     : json(nullptr);

    // Starts as an object so that no settings come out as {} and not as null. The analytics events
    // and labels below are set up for the same reason.
    json settings = json::object();
    // The values are variants; visiting them stores each with its own JSON type, so a number does
    // not turn into text. The key is captured under a new name because C++17 lambdas cannot
    // capture a structured binding directly.
    for (auto& [k, v] : sk::Settings::Entries())
        std::visit([&, &key = k](auto value) { settings[key] = value; }, v);
    d["settings"] = settings;

    PlayerController* hole = PlayerController::Instance;
    // A ring that is not found reads 0 and only the x scale is written, so neither tells anything
    // about a missing ring or an uneven scale.
    if (hole) {
        const ProgressRing* ring = hole->gameObject().GetComponentInChildren<ProgressRing>(true);
        d["hole"] = {{"timeLeft", hole->GetCurrentTime()},
                     {"startingTime", hole->GetStartingTime()},
                     {"speed", hole->GetMoveSpeed()},
                     {"scale", hole->transform().LocalScale().x},
                     {"ring", ring ? ring->GetProgress() : 0.f},
                     {"position", Vec(hole->transform().Position())}};
    } else {
        d["hole"] = nullptr;
    }

    SoldiersController* army = SoldiersController::Instance;
    // The count comes from the hole's list and not from the army, so it is still right to write it
    // below when there is no army.
    int swallowed = hole && hole->GetCollectedSoldiersList()
                        ? static_cast<int>(hole->GetCollectedSoldiersList()->size())
                        : 0;
    if (army) {
        int total = static_cast<int>(army->SoldiersArray.size());
        int onField = 0;
        for (auto& ref : army->SoldiersArray) {
            SoldierComp* s = ref.Get();
            // A unit in the hole's trigger is no longer on the field, even if it is not yet in the
            // swallowed list. With 68 units and 50 swallowed, "left" is 18; if 2 of those are in
            // the trigger and the rest are active, "onField" is 16.
            if (s && s->gameObject().ActiveInHierarchy() && !s->GetIsInHoleTrigger()) ++onField;
        }
        d["units"] = {
            {"total", total}, {"swallowed", swallowed}, {"left", total - swallowed}, {"onField", onField}};
        // Written only when there is an army; without one the "fight" key is absent.
        json fight;
        fight["released"] = army->GetReleasedCount();
        fight["landed"] = army->GetLandedCount();
        fight["share"] = army->GetFightShare();
        fight["threshold"] = army->GetFightThreshold();
        fight["win"] = army->GetFightWin();
        d["fight"] = fight;
    } else {
        d["units"] = {{"total", 0}, {"swallowed", swallowed}, {"left", 0}, {"onField", 0}};
    }

    // Needs both the controller and its boss. On a level without them the "boss" key is absent,
    // not null.
    if (BossController* bc = BossController::Instance; bc && bc->BossComp) {
        Boss* b = bc->BossComp;
        d["boss"] = {{"active", b->gameObject().ActiveInHierarchy()},
                     {"state", b->GetStateName()},
                     {"dead", b->IsDeadBoss()},
                     {"kicked", b->HasKicked()},
                     {"health", b->GetShownHealth()},
                     {"threshold", b->DamageThreshold},
                     {"position", Vec(b->transform().Position())}};
    }

    if (scene) {
        // Rockets in flight or exploding: copies that have been launched and not yet removed.
        int rockets = 0;
        for (Rocket* r : scene->FindObjectsOfType<Rocket>()) rockets += r->IsLaunched ? 1 : 0;
        d["rockets"] = rockets;
    }

    json events = json::array();
    for (auto& e : sk::Analytics::Events())
        events.push_back({{"status", sk::ToString(e.Status)}, {"name", e.Name}});
    d["analytics"] = events;
    d["haptics"] = sk::Haptics::ImpactCount();
    d["log"] = sk::Log::Lines();
    // Only a run that logged more than the tail keeps says how many of its first lines are gone.
    if (sk::Log::DroppedLines() > 0) d["logDropped"] = sk::Log::DroppedLines();

    // Labels by object name; a name used more than once is told apart by its parent's name.
    json labels = json::object();
    if (scene) {
        auto texts = scene->FindObjectsOfType<sk::Text>(true);
        // A first pass counts the names, because the first label of a repeated name must already
        // get its parent's name.
        std::map<std::string, int> uses;
        for (sk::Text* t : texts) ++uses[t->gameObject().Name()];
        std::map<std::string, int> seen;
        for (sk::Text* t : texts) {
            const sk::GameObject& o = t->gameObject();
            std::string name = o.Name();
            if (uses[name] > 1 && o.transform().Parent())
                name = o.transform().Parent()->gameObject().Name() + "/" + name;
            // Labels can still clash under parents of the same name, and a JSON key can hold only
            // one text. Two "Price" labels under "A" and one under "B" become "A/Price",
            // "A/Price#2" and "B/Price"; the numbers follow the order in which the scene returns
            // them.
            if (int n = ++seen[name]; n > 1) name += "#" + std::to_string(n);
            labels[name] = t->GetText();
        }
    }
    d["labels"] = labels;
    DumpInterface(d);
    return d;
}

// The strict form is tried first. It throws a type_error on bytes that are not valid UTF-8, and
// only then is the dump written again with those bytes replaced, so one bad label does not cost
// the whole dump.
std::string DumpText(const nlohmann::json& dump) {
    try {
        return dump.dump();
    } catch (const nlohmann::json::type_error&) {
        // Static, so the warning comes once per run of the program, however many dumps follow.
        static bool said = false;
        if (!said) {
            said = true;
            std::cerr << "sinkhole: warning: text that is not valid UTF-8 is written to the dump with U+FFFD "
                         "in place of its bad bytes\n";
        }
        // The first three arguments are the library's defaults, so the layout is the same compact
        // single line as above.
        return dump.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
}

}  // namespace app
