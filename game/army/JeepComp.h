#pragma once
#include "game/army/SoldierComp.h"
#include "platform/core/Component.h"

// A jeep passes its unit's shooting commands on to the soldiers riding it.
class JeepComp : public sk::Component {
public:
    void OnFirstFrame() override;

    void StartShootingIdle();
    void StartShooting();
    void StopShooting();

    const SoldierList& GetSoldiersList() const { return SoldiersList; }

private:
    SoldierList SoldiersList;
};
