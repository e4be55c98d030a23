/*
 * Gives a renderer its own material on demand and flags its transform for redrawing.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/core/GameObject.h"

namespace sk {

Material& MeshRenderer::OwnMaterial() {
    if (!m_Instance) {
        // With no shared material, the copy starts from a default one.
        m_Instance = std::make_shared<Material>(m_Shared ? *m_Shared : Material());
        DrawChanged();
    }
    return *m_Instance;
}

void MeshRenderer::DrawChanged() {
    if (IsCreated()) transform().MarkDrawChanged();
}

}  // namespace sk
