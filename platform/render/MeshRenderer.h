#pragma once
// The scene's half of rendering (platform/render). Offers: meshes, materials, mesh renderers and
// cameras as components a game places in its scene. Depends on: platform/core. Limits: no GL
// here, and it runs headless: platform/render/gl reads these components and draws them.

#include "platform/core/Component.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace sk {

// Draws a mesh with a material at its object's world pose. Disabling the component hides it.
class MeshRenderer : public Component {
public:
    MeshRenderer() = default;
    MeshRenderer(MeshPtr mesh, MaterialPtr material)
        : m_Mesh(std::move(mesh)), m_Shared(std::move(material)) {}

    const MeshPtr& GetMesh() const { return m_Mesh; }
    void SetMesh(MeshPtr mesh) {
        m_Mesh = std::move(mesh);
        DrawChanged();
    }

    // The material as shared with other renderers.
    const MaterialPtr& SharedMaterial() const { return m_Instance ? m_Instance : m_Shared; }
    void SetSharedMaterial(MaterialPtr m) {
        m_Shared = std::move(m);
        m_Instance.reset();
        DrawChanged();
    }
    // This renderer's own copy, made on first use, so that edits touch no other renderer.
    Material& OwnMaterial();

    bool CastShadow() const { return m_CastShadow; }
    void SetCastShadow(bool v) {
        m_CastShadow = v;
        DrawChanged();
    }

    // Shown or hidden: the renderer draws it afresh.
    void OnEnable() override { DrawChanged(); }
    void OnDisable() override { DrawChanged(); }

private:
    void DrawChanged();
    MeshPtr m_Mesh;
    MaterialPtr m_Shared;
    MaterialPtr m_Instance;
    bool m_CastShadow = true;
};

}  // namespace sk
