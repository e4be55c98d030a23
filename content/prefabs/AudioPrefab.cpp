#include "content/prefabs/AudioPrefab.h"

#include "game/army/SoldierComp.h"
#include "game/audio/AudioManager.h"
#include "game/audio/GameClips.h"
#include "game/audio/MusicManager.h"
#include "game/flow/GameController.h"
#include "game/hole/PlayerController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

namespace prefabs {

sk::GameObject& BuildAudio(sk::Scene& scene) {
    sk::GameObject& root = scene.CreateObject("AudioManager");
    root.AddComponent<AudioManager>();
    sk::GameObject& music = scene.CreateObject("MusicManager");
    auto& mm = music.AddComponent<MusicManager>();
    mm.m_DefaultBGM = GameClips::DefaultMusic();
    mm.m_CoinBGM = GameClips::CoinMusic();

    // The game's sound effects go to the components that play them, unless their builder
    // already chose a clip. The audio is built last, so they all exist by now.
    if (auto* hole = scene.FindObjectOfType<PlayerController>(true)) {
        if (!hole->SFX_CollectingSoldiers) hole->SFX_CollectingSoldiers = GameClips::Swallow();
        if (!hole->SFX_HoleResize) hole->SFX_HoleResize = GameClips::HoleResize();
    }
    if (auto* gc = scene.FindObjectOfType<GameController>(true))
        if (!gc->SFX_GenerateIncome) gc->SFX_GenerateIncome = GameClips::Income();
    for (SoldierComp* unit : scene.FindObjectsOfType<SoldierComp>(true))
        if (!unit->SFX_Throw) unit->SFX_Throw = GameClips::Throw();
    return root;
}

}  // namespace prefabs
