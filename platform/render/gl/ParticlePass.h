#pragma once
#include <functional>
#include <vector>

#include "platform/core/Math.h"

namespace sk {

class Component;

// Finds particle systems among a scene's components and hands their live particles to the
// renderer as camera-facing quads.
class ParticleCollector {
public:
    using Emit = std::function<void(Vec3 position, float size, float rotation, Vec4 color)>;
    void Clear();
    // Keeps the component when it is a particle system.
    void Consider(Component* component);
    static bool IsSystem(const Component* component);
    void Collect(const Emit& emit) const;

private:
    std::vector<Component*> m_Systems;
};

}  // namespace sk
