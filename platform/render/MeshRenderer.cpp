#include "platform/render/MeshRenderer.h"

namespace sk {

Material& MeshRenderer::OwnMaterial() {
    if (!m_Instance) m_Instance = std::make_shared<Material>(m_Shared ? *m_Shared : Material());
    return *m_Instance;
}

}  // namespace sk
