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

private:
    sk::BoxCollider* m_BoxCollider = nullptr;
};
