#pragma once
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

struct BodyData;

enum class ForceMode {
    Force,          // continuous, mass-dependent; acts during the next step
    Impulse,        // instant, mass-dependent
    Acceleration,   // continuous, mass-independent; acts during the next step
    VelocityChange  // instant, mass-independent
};

// A body moved by the physics world. Colliders on its object, and on children that have no
// rigid body of their own, belong to it.
class RigidBody : public Component {
public:
    static constexpr uint32_t None = 0;
    static constexpr uint32_t FreezePositionX = 1u << 1;
    static constexpr uint32_t FreezePositionY = 1u << 2;
    static constexpr uint32_t FreezePositionZ = 1u << 3;
    static constexpr uint32_t FreezeRotationX = 1u << 4;
    static constexpr uint32_t FreezeRotationY = 1u << 5;
    static constexpr uint32_t FreezeRotationZ = 1u << 6;
    static constexpr uint32_t FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ;
    static constexpr uint32_t FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ;
    static constexpr uint32_t FreezeAll = FreezePosition | FreezeRotation;

    RigidBody();
    ~RigidBody() override;

    // Tuning values. The setters apply at once; a value written to the field is taken up at the
    // next step the body moves in (a body asleep feels none of them), which suits setting them
    // up before the body's first step.
    float Mass = 1.f;
    // Linear damping: velocity *= 1 / (1 + Drag * dt) per step.
    float Drag = 0.f;
    float AngularDrag = 0.05f;

    void SetMass(float mass);
    void SetDrag(float drag);
    void SetAngularDrag(float drag);

    bool IsKinematic() const { return m_Kinematic; }
    void SetKinematic(bool kinematic);
    bool UseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool use);
    uint32_t Constraints() const { return m_Constraints; }
    void SetConstraints(uint32_t constraints);

    Vec3 Velocity() const;
    void SetVelocity(Vec3 v);
    // Radians per second, world axes.
    Vec3 AngularVelocity() const;
    void SetAngularVelocity(Vec3 w);

    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);

    // Kinematic bodies reach the target within the next step, with the velocity that takes
    // them there; a dynamic body is placed there at the next step.
    void MovePosition(Vec3 position);
    void MoveRotation(Quat rotation);

    // World pose of the body as the physics world holds it.
    Vec3 Position() const;
    Quat Rotation() const;

    bool IsSleeping() const;
    void WakeUp();
    // Enters the world asleep, as a body that stood still long enough to fall asleep would: for
    // bodies placed resting where they stand (on the ground, touching nothing else), which then
    // cost a step nothing until something awake reaches them and wakes them as it would any
    // sleeping body. Read at the body's first step; one given a velocity or a move by then starts
    // awake all the same.
    bool StartsAtRest() const { return m_StartAtRest; }
    void SetStartAtRest(bool on) { m_StartAtRest = on; }

    // Drawn pose. Physics steps at its own fixed rate, frames at theirs; with interpolation on,
    // the renderer draws the body between its poses before and after the last step, by the part
    // of a step the frame has left over, so that it glides instead of standing still on some
    // frames. A pose set by code since that step (a teleport, a per-frame walk) is drawn as it
    // is. Game logic never reads these: it runs on the stepped pose and stays deterministic.
    bool Interpolate() const { return m_Interpolate; }
    void SetInterpolate(bool on);
    Vec3 RenderPosition() const;
    Quat RenderRotation() const;
    // Drawn between two different step poses: its drawn pose moves from frame to frame.
    bool Gliding() const {
        return m_Interpolate && m_HasStepPose &&
               (m_StepFromPos != m_StepToPos || m_StepFromRot != m_StepToRot);
    }
    // Called by the physics world around each of its steps.
    void BeginStepPose();
    void EndStepPose();

    // Engine hooks.
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnLayerChanged() override;

private:
    friend struct PhysicsWorld_Access;
    bool m_Kinematic = false;
    bool m_UseGravity = true;
    uint32_t m_Constraints = None;
    bool m_Interpolate = false;
    bool m_StartAtRest = false;
    bool m_HasStepPose = false;
    // World pose before and after the last physics step.
    Vec3 m_StepFromPos{0.f}, m_StepToPos{0.f};
    Quat m_StepFromRot = IdentityQuat(), m_StepToRot = IdentityQuat();
    // Share of the step the drawn pose lies at (0 at the step's start).
    float StepFraction() const;
    BodyData* m_Data = nullptr;  // the world's record of this body, while created
};

}  // namespace sk
