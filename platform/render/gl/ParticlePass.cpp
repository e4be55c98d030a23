/*
 * Gathers the particle systems among the components offered to it and emits a quad for each
 * visible particle. It keeps plain pointers, so the components must outlive their use in Collect
 * or be dropped with Clear.
 */
#include "platform/render/gl/ParticlePass.h"

#include "platform/core/Component.h"
#include "platform/fx/ParticleSystem.h"

namespace sk {

void ParticleCollector::Clear() {
    m_Systems.clear();
}

void ParticleCollector::Consider(Component* component) {
    if (IsSystem(component)) m_Systems.push_back(component);
}

bool ParticleCollector::IsSystem(const Component* component) {
    return dynamic_cast<const ParticleSystem*>(component) != nullptr;
}

void ParticleCollector::Collect(const Emit& emit) const {
    for (Component* c : m_Systems) {
        auto* ps = static_cast<ParticleSystem*>(c);
        if (!ps->Enabled()) continue;
        for (const Particle& p : ps->Particles()) {
            // An alpha of 0.003 is under one step of an 8-bit channel (0.003 * 255 = 0.77).
            if (p.Color.a <= 0.003f || p.Size <= 0.f) continue;
            // A little spin per particle keeps bursts from looking stamped.
            float spin = (p.StartSize * 7.31f + p.Lifetime * 3.7f) + p.Age * 1.5f;
            emit(p.Position, p.Size, spin, p.Color);
        }
    }
}

}  // namespace sk
