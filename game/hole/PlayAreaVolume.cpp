#include "game/hole/PlayAreaVolume.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/physics/BoxCollider.h"

void PlayAreaVolume::OnFirstFrame() {
    m_BoxCollider = GetComponent<sk::BoxCollider>();
}

sk::Vec3 PlayAreaVolume::GetRandomPos() const {
    const sk::Vec3 position = gameObject().transform().Position();
    if (!Box()) return position;
    // The box is taken as axis-aligned and unscaled: its centre is added as it stands.
    const sk::Vec3 base = position + m_BoxCollider->Center();
    const sk::Vec3 size = m_BoxCollider->Size();
    const float r1 = sk::Random::Range(-1.f, 1.f);
    const float x = base.x + r1 * (size.x / 2.f);
    const float r2 = sk::Random::Range(-1.f, 1.f);
    const float z = base.z + r2 * (size.z / 2.f);
    return {x, base.y, z};
}

sk::BoxCollider* PlayAreaVolume::Box() const {
    // The hole may ask in a physics step before this volume's first frame has run.
    if (!m_BoxCollider) m_BoxCollider = GetComponent<sk::BoxCollider>();
    return m_BoxCollider;
}

sk::Vec3 PlayAreaVolume::ClampToArea(sk::Vec3 p, float margin) const {
    if (!Box()) return p;
    const sk::Vec3 base = gameObject().transform().Position() + m_BoxCollider->Center();
    const sk::Vec3 size = m_BoxCollider->Size();
    const float hx = std::max(size.x / 2.f - margin, 0.f);
    const float hz = std::max(size.z / 2.f - margin, 0.f);
    return {std::clamp(p.x, base.x - hx, base.x + hx), p.y, std::clamp(p.z, base.z - hz, base.z + hz)};
}
