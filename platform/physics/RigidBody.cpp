/*
 * Passes a component's physics calls on to the world's record of its body, and works out the pose
 * drawn between steps. Body reads go through Live, which settles pending changes first; velocity,
 * force and constraint writes go through LiveToWrite, which also brings a resting body back.
 * Before OnCreate there is no record: the tuning setters only keep their values, velocities and
 * forces are dropped, and pose reads fall back to the transform. The render getters blend two step
 * poses, so BeginStepPose has to run before a step and EndStepPose after it.
 */
#include "platform/physics/RigidBody.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/physics/PhysicsInternal.h"

namespace sk {

namespace {
// The Bullet body, brought up to date with pending changes first.
btRigidBody* Live(BodyData* d) {
    if (!d) return nullptr;
    d->world->Reconcile();
    return d->body.get();
}
// The same, to be written to: a body resting out of the simulation comes back first.
btRigidBody* LiveToWrite(BodyData* d) {
    btRigidBody* b = Live(d);
    if (b) d->world->Wake(d);
    return b;
}
}  // namespace

RigidBody::RigidBody() = default;

RigidBody::~RigidBody() {
    // Only when the object goes without its destruction step: don't walk the dying hierarchy.
    if (m_Data) {
        // Cleared before the call, so that the record no longer leads back to this half-destroyed
        // component.
        m_Data->rb = nullptr;
        m_Data->world->RemoveBody(m_Data);
    }
}

void RigidBody::OnCreate() {
    m_Data = gameObject().scene().engine().Module<PhysicsWorld>().impl().AddBody(*this);
}

void RigidBody::OnEnable() {
    if (m_Data) m_Data->world->MarkBody(m_Data);
}

void RigidBody::OnDisable() {
    if (m_Data) m_Data->world->MarkBody(m_Data);
}

void RigidBody::OnDestroy() {
    if (m_Data) m_Data->world->RemoveBody(m_Data);
}

void RigidBody::OnLayerChanged() {
    if (!m_Data) return;
    m_Data->world->BodyLayerChanged(m_Data);
    m_Data->body->activate(true);
}

void RigidBody::SetMass(float mass) {
    Mass = mass;
    // Live is called for its effect as well: pending changes are settled first, and without a
    // Bullet body the mass just stays in the field.
    if (m_Data && Live(m_Data)) m_Data->world->UpdateMass(m_Data);
}

void RigidBody::SetDrag(float drag) {
    Drag = drag;
    // The damping factor depends on the step length, so the last step's is used: Drag 1 at 0.02 s
    // gives 1 / 1.02, about 0.98 per step.
    if (m_Data) m_Data->world->ApplyDamping(m_Data, m_Data->world->lastDt);
}

void RigidBody::SetAngularDrag(float drag) {
    AngularDrag = drag;
    if (m_Data) m_Data->world->ApplyDamping(m_Data, m_Data->world->lastDt);
}

void RigidBody::SetKinematic(bool kinematic) {
    if (m_Kinematic == kinematic) return;
    m_Kinematic = kinematic;
    if (!m_Data) return;
    // Targets given in the other mode are dropped, since a kinematic body is carried to its target
    // and a dynamic one placed there.
    m_Data->hasMovePos = m_Data->hasMoveRot = false;
    m_Data->world->MarkRebuild(m_Data);
    m_Data->world->Reconcile();
}

void RigidBody::SetUseGravity(bool use) {
    if (m_UseGravity == use) return;
    m_UseGravity = use;
    if (!m_Data) return;
    m_Data->world->MarkRebuild(m_Data);
    m_Data->world->Reconcile();
}

void RigidBody::SetConstraints(uint32_t constraints) {
    // Bits outside FreezeAll are dropped. FreezeRotationX | FreezeRotationZ is 16 + 64 = 80 and
    // makes ang (0, 1, 0), leaving only y free.
    m_Constraints = constraints & FreezeAll;
    btRigidBody* b = LiveToWrite(m_Data);
    if (!b) return;
    auto axis = [&](uint32_t flag) { return (m_Constraints & flag) ? 0.f : 1.f; };
    btVector3 lin(axis(FreezePositionX), axis(FreezePositionY), axis(FreezePositionZ));
    btVector3 ang(axis(FreezeRotationX), axis(FreezeRotationY), axis(FreezeRotationZ));
    b->setLinearFactor(lin);
    b->setAngularFactor(ang);
    // The factors scale only what is applied later, so speed already held along a frozen axis has
    // to be zeroed here.
    b->setLinearVelocity(b->getLinearVelocity() * lin);
    b->setAngularVelocity(b->getAngularVelocity() * ang);
    b->activate(true);
}

Vec3 RigidBody::Velocity() const {
    btRigidBody* b = Live(m_Data);
    return b ? FromBt(b->getLinearVelocity()) : Vec3(0.f);
}

void RigidBody::SetVelocity(Vec3 v) {
    btRigidBody* b = LiveToWrite(m_Data);
    if (!b || m_Kinematic) return;
    // Bullet scales forces and impulses by the factor itself but takes a velocity as given, so
    // frozen axes are masked by hand.
    b->setLinearVelocity(ToBt(v) * b->getLinearFactor());
    b->activate(true);
}

Vec3 RigidBody::AngularVelocity() const {
    btRigidBody* b = Live(m_Data);
    return b ? FromBt(b->getAngularVelocity()) : Vec3(0.f);
}

void RigidBody::SetAngularVelocity(Vec3 w) {
    btRigidBody* b = LiveToWrite(m_Data);
    if (!b || m_Kinematic) return;
    b->setAngularVelocity(ToBt(w) * b->getAngularFactor());
    b->activate(true);
}

void RigidBody::AddForce(Vec3 force, ForceMode mode) {
    btRigidBody* b = LiveToWrite(m_Data);
    if (!b || m_Kinematic) return;
    btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force:
            b->applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            // Bullet divides a force by the mass, so multiplying first cancels it: acceleration 3
            // at Mass 2 is force 6. The floor keeps a zero or negative Mass from losing or
            // reversing the push.
            b->applyCentralForce(f * std::max(Mass, 1e-7f));
            break;
        case ForceMode::Impulse:
            b->applyCentralImpulse(f);
            break;
        case ForceMode::VelocityChange:
            b->setLinearVelocity(b->getLinearVelocity() + f * b->getLinearFactor());
            break;
    }
    b->activate(true);
}

void RigidBody::AddTorque(Vec3 torque, ForceMode mode) {
    btRigidBody* b = LiveToWrite(m_Data);
    if (!b || m_Kinematic) return;
    btVector3 t = ToBt(torque);
    switch (mode) {
        case ForceMode::Force:
            b->applyTorque(t);
            break;
        case ForceMode::Acceleration:
            // Summed on the record and not handed to Bullet here, so several calls add up.
            m_Data->angularAccel += torque;
            m_Data->world->Unsettle(m_Data);
            break;
        case ForceMode::Impulse:
            b->applyTorqueImpulse(t);
            break;
        case ForceMode::VelocityChange:
            b->setAngularVelocity(b->getAngularVelocity() + t * b->getAngularFactor());
            break;
    }
    b->activate(true);
}

void RigidBody::MovePosition(Vec3 position) {
    // With no record, or one not wanted, the transform is set at once. Otherwise the target waits
    // on the record, and a later call before the step replaces it.
    if (!m_Data || !m_Data->wanted) {
        transform().SetPosition(position);
        return;
    }
    m_Data->hasMovePos = true;
    m_Data->movePos = position;
    m_Data->world->Unsettle(m_Data);
}

void RigidBody::MoveRotation(Quat rotation) {
    if (!m_Data || !m_Data->wanted) {
        transform().SetRotation(rotation);
        return;
    }
    m_Data->hasMoveRot = true;
    m_Data->moveRot = glm::normalize(rotation);
    m_Data->world->Unsettle(m_Data);
}

Vec3 RigidBody::Position() const {
    btRigidBody* b = Live(m_Data);
    if (!b || !m_Data->inWorld) return transform().Position();
    return FromBt(b->getWorldTransform().getOrigin());
}

Quat RigidBody::Rotation() const {
    btRigidBody* b = Live(m_Data);
    if (!b || !m_Data->inWorld) return transform().Rotation();
    return FromBt(b->getWorldTransform().getRotation());
}

bool RigidBody::IsSleeping() const {
    // Live, not LiveToWrite: asking must not bring a resting body back. A body merely due to fall
    // asleep still counts as active in Bullet.
    btRigidBody* b = Live(m_Data);
    return b && m_Data->inWorld && !b->isActive();
}

void RigidBody::WakeUp() {
    if (btRigidBody* b = LiveToWrite(m_Data)) b->activate(true);
}

void RigidBody::SetInterpolate(bool on) {
    m_Interpolate = on;
    // Older step poses must not be blended, so the body is drawn at its transform until the next
    // EndStepPose.
    m_HasStepPose = false;
    if (!m_Data) return;
    m_Data->interpolate = on;
    m_Data->poseSettled = false;  // its step poses are taken afresh
    m_Data->world->Unsettle(m_Data);
}

void RigidBody::BeginStepPose() {
    if (!m_Interpolate) return;
    m_StepFromPos = transform().Position();
    m_StepFromRot = transform().Rotation();
}

void RigidBody::EndStepPose() {
    if (!m_Interpolate) return;
    m_StepToPos = transform().Position();
    m_StepToRot = transform().Rotation();
    m_HasStepPose = true;
}

float RigidBody::StepFraction() const {
    const Engine& engine = gameObject().scene().engine();
    // Clamped because a fraction outside 0 to 1 would make the blend overshoot the two step poses.
    return std::clamp(engine.FixedStepFraction(), 0.f, 1.f);
}

Vec3 RigidBody::RenderPosition() const {
    Vec3 now = transform().Position();
    // The comparison is exact, so even a tiny move by code after the step ends the blend.
    // Otherwise a step from x = 1 to x = 2 at fraction 0.25 draws x = 1.25.
    if (!m_Interpolate || !m_HasStepPose || now != m_StepToPos) return now;
    return glm::mix(m_StepFromPos, m_StepToPos, StepFraction());
}

Quat RigidBody::RenderRotation() const {
    Quat now = transform().Rotation();
    // A changed position alone also ends the rotation blend, so a teleported body doesn't keep
    // turning from its old pose; a changed rotation alone leaves the position blend running.
    if (!m_Interpolate || !m_HasStepPose || now != m_StepToRot || transform().Position() != m_StepToPos)
        return now;
    return glm::normalize(glm::slerp(m_StepFromRot, m_StepToRot, StepFraction()));
}

}  // namespace sk
