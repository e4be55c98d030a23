#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Prefab.h"
#include "platform/sequence/Sequence.h"

namespace sk {
class RigidBody;
}

// Base of a character moved through its rigid body, one physics step at a time, with the
// body's own velocity kept small.
class CharacterController : public sk::Component {
public:
    float m_MoveSpeed = 20.f;
    float m_OrientationSmoothness = 6.f;
    sk::Prefab HitPrefab;

    // Velocity the body may keep from contacts after a move.
    static constexpr float kMaxBodySpeed = 3.f;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnUpdate() override;

    // One physics-step move along `DirectionVec` × m_MoveSpeed; call from the physics step.
    virtual void Move(sk::Vec3 DirectionVec);
    void OnSnakeTakeDamage();

    int CollectedDollars() const { return m_CollectedDollars; }
    void SetCollectedDollars(int value) { m_CollectedDollars = value; }

    // Read-outs for tests and tools.
    bool GetIsMovementPaused() const { return IsMovementPaused; }
    bool GetIsJustTookDamage() const { return IsJustTookDamage; }
    float GetBaseMoveSpeed() const { return BaseMoveSpeed; }

protected:
    sk::Vec3 GetMovementVector() const;
    float GetMovementDelta() const;
    virtual void HandleCharacterOrientation();
    bool CheckIfCharWins() const { return false; }
    virtual void CelebrateWinning() {}

    float BaseMoveSpeed = 20.f;
    sk::RigidBody* m_RigidBody = nullptr;
    sk::Vec3 m_LastPos{0.f};

private:
    void PauseMovements();
    sk::Sequence Enum_PauseMovements();
    sk::Sequence Enum_ExpireTookDamage();

    int m_CollectedDollars = 0;
    bool IsMovementPaused = false;
    bool IsJustTookDamage = false;
};
