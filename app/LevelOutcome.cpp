/*
 * Takes a snapshot of the running game's global controllers and turns it into one line of text.
 * ReadLevelOutcome copies plain values, so the result no longer depends on the scene once it is
 * returned. A controller that is absent leaves its fields at their defaults. The Fight flag it
 * sets decides which of two layouts DescribeOutcome prints.
 */
#include "app/LevelOutcome.h"

#include <cstdio>

#include "game/army/SoldiersController.h"
#include "game/flow/GameController.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayerController.h"
#include "platform/core/Engine.h"

namespace app {

LevelOutcome ReadLevelOutcome() {
    LevelOutcome o;
    if (sk::Scene* scene = sk::Engine::Current().ActiveScene()) {
        o.Scene = scene->Name();
        o.Level = scene->BuildIndex();
    }
    MainGameManager* mgm = MainGameManager::Instance();
    GameController* gc = GameController::Instance;
    o.Win = mgm && mgm->GameWin();
    o.Bonus = gc && gc->IsBonusLevel;
    o.Money = gc ? gc->MoneyTotalIncome : 0.f;
    if (PlayerController* hole = PlayerController::Instance; hole && hole->GetCollectedSoldiersList())
        o.Swallowed = static_cast<int>(hole->GetCollectedSoldiersList()->size());
    if (SoldiersController* sc = SoldiersController::Instance) {
        o.Total = static_cast<int>(sc->SoldiersArray.size());
        // Needs o.Bonus from above, so the GameController must be read first.
        o.Fight = !o.Bonus;
        o.Share = sc->GetFightShare();
        o.Threshold = sc->GetFightThreshold();
    }
    return o;
}

std::string DescribeOutcome(const LevelOutcome& o, const std::string& upgrades) {
    // snprintf cuts a longer line to 239 characters and ends it with a null, so long names or
    // upgrade texts are shortened.
    char line[240];
    if (!o.Fight)
        std::snprintf(line, sizeof line, "%s: %s, swallowed %d/%d, bonus level, %s, money %.0f",
                      o.Scene.c_str(), o.Win ? "win" : "lose", o.Swallowed, o.Total, upgrades.c_str(),
                      o.Money);
    else
        std::snprintf(line, sizeof line,
                      "%s: %s, swallowed %d/%d, share %.3f, threshold %.3f, %s, money %.0f", o.Scene.c_str(),
                      o.Win ? "win" : "lose", o.Swallowed, o.Total, o.Share, o.Threshold, upgrades.c_str(),
                      o.Money);
    return line;
}

}  // namespace app
