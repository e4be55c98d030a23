/*
 * Moves a character through its rigid body and turns it towards the horizontal distance covered
 * since the last turn. A hit sets two flags, each cleared by its own timed sequence: one makes
 * Move return early, the other makes further hits ignored. Without a body, Move does nothing but
 * turning still works.
 */
#include "game/hole/CharacterController.h"

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/physics/RigidBody.h"

void CharacterController::OnCreate() {
    m_RigidBody = GetComponent<sk::RigidBody>();
}

void CharacterController::OnFirstFrame() {
    // Taken before PlayerController applies its speed upgrade, which is added to this base.
    BaseMoveSpeed = m_MoveSpeed;
}

void CharacterController::OnUpdate() {}

void CharacterController::Move(sk::Vec3 DirectionVec) {
    if (IsMovementPaused || !m_RigidBody) return;
    const sk::Vec3 target = transform().Position() + DirectionVec * m_MoveSpeed * sk::Time::FixedDeltaTime();
    m_RigidBody->MovePosition(target);
    sk::Vec3 velocity = m_RigidBody->Velocity();
    // Only a speed above 3 is rescaled, so a zero vector is never normalized; (3, 0, 4) becomes
    // (1.8, 0, 2.4).
    if (glm::dot(velocity, velocity) > kMaxBodySpeed * kMaxBodySpeed)
        velocity = glm::normalize(velocity) * kMaxBodySpeed;
    m_RigidBody->SetVelocity(velocity);
}

sk::Vec3 CharacterController::GetMovementVector() const {
    const sk::Vec3 p = transform().Position();
    return {p.x - m_LastPos.x, 0.f, p.z - m_LastPos.z};
}

float CharacterController::GetMovementDelta() const {
    return glm::distance(transform().Position(), m_LastPos);
}

void CharacterController::HandleCharacterOrientation() {
    const sk::Vec3 movement = GetMovementVector();
    const float length = glm::length(movement);
    const sk::Vec3 direction = length > 0.00001f ? movement / length : sk::Vec3(0.f);
    const sk::Quat target = sk::LookRotation(direction, sk::kUp);
    const float k = glm::clamp(m_OrientationSmoothness * sk::Time::FixedDeltaTime(), 0.f, 1.f);
    const sk::Quat next = glm::normalize(glm::slerp(transform().Rotation(), target, k));
    if (m_RigidBody) {
        m_RigidBody->MoveRotation(next);
    } else {
        transform().SetRotation(next);
    }
    // Stored last, because the movement above is measured from the previous value.
    m_LastPos = transform().Position();
}

void CharacterController::OnSnakeTakeDamage() {
    // This guard lasts 3 s and the pause 0.6 s, so two pause timers never overlap.
    if (IsJustTookDamage) return;
    PauseMovements();
    IsJustTookDamage = true;
    StartSequence(Enum_ExpireTookDamage());
}

void CharacterController::PauseMovements() {
    IsMovementPaused = true;
    StartSequence(Enum_PauseMovements());
}

sk::Sequence CharacterController::Enum_PauseMovements() {
    co_await sk::WaitForSeconds(0.6f);
    IsMovementPaused = false;
}

sk::Sequence CharacterController::Enum_ExpireTookDamage() {
    co_await sk::WaitForSeconds(3.f);
    IsJustTookDamage = false;
}
