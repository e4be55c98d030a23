/*
 * Moves a launched rocket along its forward axis each frame; the first touch of the boss hides it,
 * spawns the explosion and schedules its removal.
 */
#include "game/army/Rocket.h"

#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/MeshRenderer.h"

void Rocket::OnFirstFrame() {
    // Covers a miss: at 17 units per second for 6 s, a rocket gets about 102 units far.
    sk::Destroy(gameObject(), kLifetime);
}

void Rocket::OnUpdate() {
    if (!IsLaunched) return;
    transform().SetPosition(transform().Position() + transform().Forward() * Speed * sk::Time::DeltaTime());
}

void Rocket::OnTriggerEnter(sk::Collider& other) {
    if (!other.gameObject().CompareTag("Boss")) return;
    // Later touches must not spawn a second explosion.
    if (m_Struck) return;
    m_Struck = true;
    // The body is the rocket's model, which may sit on child objects.
    for (sk::MeshRenderer* body : gameObject().GetComponentsInChildren<sk::MeshRenderer>())
        body->SetEnabled(false);
    if (auto* box = GetComponent<sk::BoxCollider>()) box->SetEnabled(false);
    Speed = 0.f;
    if (VFX_Expolosion) {
        sk::GameObject& explosion = sk::Instantiate(VFX_Expolosion, nullptr);
        explosion.transform().SetPosition(transform().Position());
    }
    sk::Destroy(gameObject(), kAfterImpactLifetime);
}
