#pragma once
#include <memory>
#include <string>

#include "platform/render/Mesh.h"
#include "platform/render/gl/GlApi.h"
#include "platform/render/gl/SceneBatcher.h"

namespace sk {

class MeshCache;
struct RenderStats;

// The 3D passes of a frame, drawn from a prepared SceneBatcher: the sky; the stencil mask's
// openings; the ground outside them; blob shadows; what is seen only through the openings; solid
// meshes; then the see-through ones (tracers, flashes, ring overlays) and particles.
// Each pass sets the GL state it needs. Needs a current GL ES 3.0 context for its whole life.
class ScenePasses {
public:
    ScenePasses();
    ~ScenePasses();
    ScenePasses(const ScenePasses&) = delete;
    ScenePasses& operator=(const ScenePasses&) = delete;

    // False when a shader could not be built; the reason was added to the string given.
    bool Build(std::string& err);

    // Once per frame, before any pass: the frame's instances and the shared uniforms.
    void Begin(const SceneBatcher& frame);
    void Sky(const SceneBatcher& frame, RenderStats& stats);
    // Openings, ground, shadows, what is seen through the openings and solid meshes, with
    // depth and stencil.
    void Solid(const SceneBatcher& frame, MeshCache& meshes, RenderStats& stats);
    // Unlit and ring meshes blended over the solid picture, without writing depth.
    void SeeThrough(const SceneBatcher& frame, MeshCache& meshes, RenderStats& stats);
    void Particles(const SceneBatcher& frame, MeshCache& meshes, RenderStats& stats);

private:
    void DrawBatches(const SceneBatcher& frame, MeshCache& meshes, Pass pass, GLuint program,
                     RenderStats& stats);
    void BindInstanceAttribs(size_t firstInstance);
    void SetCommonUniforms(GLuint program, const SceneBatcher& frame);

    GLuint m_Lit = 0, m_Unlit = 0, m_RingOverlay = 0, m_Shadow = 0, m_Particle = 0, m_Sky = 0;
    GLuint m_SkyVao = 0, m_SkyVbo = 0;
    GLuint m_InstanceVbo = 0;
    size_t m_InstanceCapacity = 0;
    // A unit quad in x/z for shadows and particles.
    std::shared_ptr<Mesh> m_Quad;
};

}  // namespace sk
