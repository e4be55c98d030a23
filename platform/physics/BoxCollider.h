#pragma once
#include "platform/physics/Collider.h"

namespace sk {

class BoxCollider : public Collider {
public:
    // Full edge lengths in the object's local space.
    Vec3 Size() const { return m_Size; }
    void SetSize(Vec3 size);

    btCollisionShape* BuildShape(Vec3 lossyScale) const override;

private:
    Vec3 m_Size{1.f};
};

}  // namespace sk
