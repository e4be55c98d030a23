/*
 * Gathers the riders on the first frame and turns each shooting command into an animation trigger
 * on those still present.
 */
#include "game/army/JeepComp.h"

void JeepComp::OnFirstFrame() {
    SoldiersList.clear();
    SoldierComp* own = GetComponent<SoldierComp>();
    for (SoldierComp* rider : gameObject().GetComponentsInChildren<SoldierComp>()) {
        // The jeep's own SoldierComp must stay out of the list, which holds riders only.
        if (rider != own) SoldiersList.emplace_back(rider);
    }
}

void JeepComp::StartShootingIdle() {
    for (auto& rider : SoldiersList)
        if (rider) rider->PlayShootAnimationIdle();
}

void JeepComp::StartShooting() {
    for (auto& rider : SoldiersList)
        if (rider) rider->PlayShootAnimation();
}

void JeepComp::StopShooting() {
    for (auto& rider : SoldiersList)
        if (rider) rider->PlayWinLoseAnimation();
}
