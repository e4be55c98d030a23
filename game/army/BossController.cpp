/*
 * Keeps the boss inactive from the first frame until ShowBoss activates it, brings up its health
 * bar and starts its walk after a 0.8 s wait.
 */
#include "game/army/BossController.h"

#include "game/army/Boss.h"
#include "game/ui/MainCanvas.h"

void BossController::OnCreate() {
    Instance = this;
}

void BossController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void BossController::OnFirstFrame() {
    if (BossComp) BossComp->gameObject().SetActive(false);
}

void BossController::ShowBoss() {
    if (BossComp) BossComp->gameObject().SetActive(true);
    if (MainCanvas::Instance) MainCanvas::Instance->ShowBossHealthBar();
    StartSequence(Enum_StartMovingBossAfterDelay());
}

sk::Sequence BossController::Enum_StartMovingBossAfterDelay() {
    co_await sk::WaitForSeconds(kStartMovingDelay);
    // The boss is looked up through Instance after the wait because OnDestroy may have cleared it
    // meanwhile.
    if (Instance && Instance->BossComp) Instance->BossComp->StartMoving();
}

void BossController::StarMovingBoss() {
    if (BossComp) BossComp->StartMoving();
}
