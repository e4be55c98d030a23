#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Mesh.h"
#include "platform/render/gl/GlApi.h"
#include "platform/render/gl/GlProgram.h"
#include "platform/render/gl/MeshCache.h"
#include "platform/render/gl/SceneBatcher.h"

namespace sk {

class GlState;
struct RenderStats;

// The 3D passes of a frame, drawn from a prepared SceneBatcher: the sky; the stencil mask's
// openings; the ground outside them; blob shadows; what is seen only through the openings; solid
// meshes; then the see-through ones (tracers, flashes, ring overlays) and particles.
// Each pass sets the GL state it needs, and leaves it for the next pass rather than setting it
// back, through the renderer's GlState (a state already set is not set again, nor a uniform sent
// twice with one value); a mesh program gets the frame's shared uniforms when it is first used. Needs a
// current GL ES 3.0 context for its whole life.
class ScenePasses {
public:
    explicit ScenePasses(GlState& gl);
    ~ScenePasses();
    ScenePasses(const ScenePasses&) = delete;
    ScenePasses& operator=(const ScenePasses&) = delete;

    // Starts compiling the shaders without waiting for them.
    void StartBuild();
    // True once the shaders are compiled (Build will not wait for them).
    bool BuildReady();
    // False when a shader could not be built; the reason was added to the string given.
    bool Build(std::string& err);
    // Build in parts: each call finishes up to `programs` more programs (a wait for the driver
    // each) and, once all are, the rest. True once done, with `ok` set as Build's result.
    bool BuildStep(size_t programs, std::string& err, bool& ok);

    // Once per frame, before any pass: the frame's instances.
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
    // The mesh's vertex array, with its instance attributes at `firstInstance` of the upload
    // (pointed again only when they point elsewhere).
    void BindInstances(MeshCache::GpuMesh& gpu, size_t firstInstance);
    // The uniforms the mesh shaders share, by location.
    struct MeshUniforms {
        GLuint program = 0;
        GLint viewProj = -1, lightDir = -1, lightColor = -1, ambient = -1, eye = -1, sky = -1, ground = -1,
              fogColor = -1, fogStart = -1, fogEnd = -1, fogAmount = -1;
    };
    static MeshUniforms Locate(GLuint program);
    // The mesh's GPU copy; an upload made for it leaves other bindings, which the state forgets.
    MeshCache::GpuMesh& GpuOf(MeshCache& meshes, const MeshPtr& mesh);
    void SetCommonUniforms(const MeshUniforms& u, const SceneBatcher& frame);
    // Makes `program` (a mesh program) the one in use, with the frame's shared uniforms.
    void UseMeshProgram(GLuint program, const SceneBatcher& frame);

    GlState& m_Gl;
    // Lit, unlit, ring overlay, shadow, particle, sky, while they compile.
    std::vector<PendingProgram> m_Pending;
    size_t m_Finished = 0;  // of m_Pending, by BuildStep
    GLuint m_Lit = 0, m_Unlit = 0, m_RingOverlay = 0, m_Shadow = 0, m_Particle = 0, m_Sky = 0;
    MeshUniforms m_MeshUniforms[4];  // lit, unlit, ring overlay, shadow
    bool m_UniformsSet[4] = {};      // this frame's shared uniforms sent to that program
    GLint m_ParticleViewProj = -1, m_ParticleRight = -1, m_ParticleUp = -1;
    GLint m_SkyInvViewProj = -1, m_SkyZenith = -1, m_SkyHorizon = -1;

    GLuint m_SkyVao = 0, m_SkyVbo = 0;
    GLuint m_InstanceVbo = 0;
    size_t m_InstanceCapacity = 0;
    uint64_t m_UploadedSerial = 0;  // the batcher's upload the buffer holds (0: none)
    // Unit quads in x/z, one for shadows and one for particles: each keeps its instance
    // attributes pointed at its own part of the upload from one frame to the next.
    std::shared_ptr<Mesh> m_Quad, m_ParticleQuad;
};

}  // namespace sk
