#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {
class BoxCollider;
}

// A box of the level that hands out random points within its horizontal extent.
class PlayAreaVolume : public sk::Component {
public:
    void OnFirstFrame() override;
    // A point on the horizontal plane through the box's centre, within its x and z extent.
    sk::Vec3 GetRandomPos() const;
    // `p` with x and z brought inside the box's horizontal extent shrunk by `margin` on every
    // side (to the centre line when the margin is wider than the box); y unchanged.
    sk::Vec3 ClampToArea(sk::Vec3 p, float margin) const;

private:
    sk::BoxCollider* Box() const;

    mutable sk::BoxCollider* m_BoxCollider = nullptr;
};
