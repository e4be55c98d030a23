#include "game/army/BulletDecalEffect.h"

#include "platform/fx/ParticleSystem.h"
#include "platform/render/MeshRenderer.h"

void BulletDecalEffect::OnCreate() {
    // The marker mesh only helps placing the point; the burst is what the player sees.
    if (auto* marker = GetComponentInChildren<sk::MeshRenderer>()) marker->SetEnabled(false);
}

void BulletDecalEffect::PlayBulletEffect() {
    if (PS_BulletImpact) PS_BulletImpact->Play();
}
