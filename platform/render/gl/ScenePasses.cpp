#include "platform/render/gl/ScenePasses.h"

#include <algorithm>
#include <cstdint>

#include "platform/render/gl/GlProgram.h"
#include "platform/render/gl/MeshCache.h"
#include "platform/render/gl/Renderer.h"
#include "platform/render/gl/Shaders.h"

namespace sk {

ScenePasses::ScenePasses() {
    m_Quad = std::make_shared<Mesh>();
    m_Quad->name = "ShadowQuad";
    m_Quad->positions = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    m_Quad->normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    m_Quad->indices = {0, 2, 1, 0, 3, 2};
}

ScenePasses::~ScenePasses() {
    for (GLuint p : {m_Lit, m_Unlit, m_RingOverlay, m_Shadow, m_Particle, m_Sky})
        if (p) glDeleteProgram(p);
    if (m_InstanceVbo) glDeleteBuffers(1, &m_InstanceVbo);
    if (m_SkyVao) glDeleteVertexArrays(1, &m_SkyVao);
    if (m_SkyVbo) glDeleteBuffers(1, &m_SkyVbo);
}

bool ScenePasses::Build(std::string& err) {
    m_Lit = LinkProgram(shaders::kMeshVs, shaders::kLitFs, err);
    m_Unlit = LinkProgram(shaders::kMeshVs, shaders::kUnlitFs, err);
    m_RingOverlay = LinkProgram(shaders::kMeshVs, shaders::kRingOverlayFs, err);
    m_Shadow = LinkProgram(shaders::kMeshVs, shaders::kShadowFs, err);
    m_Particle = LinkProgram(shaders::kParticleVs, shaders::kParticleFs, err);
    m_Sky = LinkProgram(shaders::kSkyVs, shaders::kSkyFs, err);
    if (!m_Lit || !m_Unlit || !m_RingOverlay || !m_Shadow || !m_Particle || !m_Sky) return false;
    glGenBuffers(1, &m_InstanceVbo);
    const float tri[] = {-1, -1, 3, -1, -1, 3};
    MakeStatic2d(tri, sizeof tri, m_SkyVao, m_SkyVbo);
    return true;
}

void ScenePasses::Begin(const SceneBatcher& frame) {
    // The frame's instances in one upload, into a fresh buffer store each frame.
    glBindBuffer(GL_ARRAY_BUFFER, m_InstanceVbo);
    size_t bytes = frame.Upload().size() * sizeof(Instance);
    if (bytes > m_InstanceCapacity) m_InstanceCapacity = std::max<size_t>(bytes * 3 / 2, 64 * 1024);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_InstanceCapacity), nullptr, GL_STREAM_DRAW);
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), frame.Upload().data());
    for (GLuint p : {m_Lit, m_Unlit, m_RingOverlay, m_Shadow}) SetCommonUniforms(p, frame);
}

void ScenePasses::SetCommonUniforms(GLuint p, const SceneBatcher& frame) {
    glUseProgram(p);
    glUniformMatrix4fv(glGetUniformLocation(p, "uViewProj"), 1, GL_FALSE, &frame.ViewProj()[0][0]);
    Vec3 lightDir = frame.LightDir(), lightColor = frame.LightColor(), eye = frame.Eye();
    glUniform3fv(glGetUniformLocation(p, "uLightDir"), 1, &lightDir[0]);
    glUniform3fv(glGetUniformLocation(p, "uLightColor"), 1, &lightColor[0]);
    glUniform1f(glGetUniformLocation(p, "uAmbient"), frame.Ambient());
    glUniform3fv(glGetUniformLocation(p, "uEye"), 1, &eye[0]);
    Vec3 sky = frame.SkyAmbient(), ground = frame.GroundAmbient(), fogColor = frame.FogColor();
    glUniform3fv(glGetUniformLocation(p, "uSky"), 1, &sky[0]);
    glUniform3fv(glGetUniformLocation(p, "uGround"), 1, &ground[0]);
    glUniform3fv(glGetUniformLocation(p, "uFogColor"), 1, &fogColor[0]);
    Vec3 fog = frame.Fog();
    glUniform1f(glGetUniformLocation(p, "uFogStart"), fog.x);
    glUniform1f(glGetUniformLocation(p, "uFogEnd"), fog.y);
    glUniform1f(glGetUniformLocation(p, "uFogAmount"), fog.z);
}

void ScenePasses::BindInstanceAttribs(size_t firstInstance) {
    glBindBuffer(GL_ARRAY_BUFFER, m_InstanceVbo);
    // Offsets into the bound buffer, passed as GL wants them: as pointers, made from integers
    // (arithmetic on a null pointer would be undefined).
    const uintptr_t base = firstInstance * sizeof(Instance);
    auto at = [base](uintptr_t offset) { return reinterpret_cast<const void*>(base + offset); };
    for (int i = 0; i < 4; ++i)
        glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              at(static_cast<uintptr_t>(i) * 16));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(64));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(80));
}

void ScenePasses::DrawBatches(const SceneBatcher& frame, MeshCache& meshes, Pass pass, GLuint program,
                              RenderStats& stats) {
    bool bound = false;
    for (const Batch& b : frame.Batches()) {
        if (b.pass != pass || b.instances.empty()) continue;
        const MeshCache::GpuMesh& gpu = meshes.Get(b.mesh);
        if (gpu.count == 0) continue;
        if (!bound) {
            glUseProgram(program);
            bound = true;
        }
        glBindVertexArray(gpu.vao);
        BindInstanceAttribs(b.offset);
        glDrawElementsInstanced(GL_TRIANGLES, gpu.count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(b.instances.size()));
        ++stats.DrawCalls;
        ++stats.Batches3D;
    }
}

void ScenePasses::Sky(const SceneBatcher& frame, RenderStats& stats) {
    // Deeper overhead, pale at the horizon where the fog meets it.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glUseProgram(m_Sky);
    Mat4 inv = glm::inverse(frame.ViewProj());
    glUniformMatrix4fv(glGetUniformLocation(m_Sky, "uInvViewProj"), 1, GL_FALSE, &inv[0][0]);
    Vec3 clear = Vec3(frame.Clear());
    Vec3 zenith = clear * 0.88f;
    Vec3 horizon = frame.FogColor();
    glUniform3fv(glGetUniformLocation(m_Sky, "uZenith"), 1, &zenith[0]);
    glUniform3fv(glGetUniformLocation(m_Sky, "uHorizon"), 1, &horizon[0]);
    glBindVertexArray(m_SkyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.DrawCalls;
    glDepthMask(GL_TRUE);
}

void ScenePasses::Solid(const SceneBatcher& frame, MeshCache& meshes, RenderStats& stats) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The camera's view is mirrored (see Camera::ViewMatrix): counter-clockwise faces show up
    // clockwise on the screen.
    glFrontFace(GL_CW);

    // Openings into the stencil: nothing else in the frame is drawn yet, so the whole
    // opening is marked whatever stands in front of it.
    glEnable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    DrawBatches(frame, meshes, Pass::StencilMask, m_Unlit, stats);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);

    // The ground everywhere but in the openings.
    glStencilMask(0x00);
    glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
    DrawBatches(frame, meshes, Pass::Ground, m_Lit, stats);

    // Blob shadows on the ground, outside the openings.
    if (frame.ShadowCount() > 0) {
        const MeshCache::GpuMesh& quad = meshes.Get(m_Quad);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glDepthMask(GL_FALSE);
        glUseProgram(m_Shadow);
        glBindVertexArray(quad.vao);
        BindInstanceAttribs(frame.ShadowOffset());
        glDrawElementsInstanced(GL_TRIANGLES, quad.count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(frame.ShadowCount()));
        ++stats.DrawCalls;
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    // What is seen only through the openings.
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glDisable(GL_CULL_FACE);
    DrawBatches(frame, meshes, Pass::StencilInside, m_Unlit, stats);
    glDisable(GL_STENCIL_TEST);

    // Everything else that is solid. Faces are not culled: low-poly models are built both
    // ways round in places, and the cost is small.
    DrawBatches(frame, meshes, Pass::Lit, m_Lit, stats);
}

void ScenePasses::SeeThrough(const SceneBatcher& frame, MeshCache& meshes, RenderStats& stats) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDepthMask(GL_FALSE);
    DrawBatches(frame, meshes, Pass::Unlit, m_Unlit, stats);
    DrawBatches(frame, meshes, Pass::RingOverlay, m_RingOverlay, stats);
    glDepthMask(GL_TRUE);
}

void ScenePasses::Particles(const SceneBatcher& frame, MeshCache& meshes, RenderStats& stats) {
    if (frame.ParticleCount() == 0) return;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    const MeshCache::GpuMesh& quad = meshes.Get(m_Quad);
    glUseProgram(m_Particle);
    glUniformMatrix4fv(glGetUniformLocation(m_Particle, "uViewProj"), 1, GL_FALSE, &frame.ViewProj()[0][0]);
    const Mat4& view = frame.View();
    Vec3 right(view[0][0], view[1][0], view[2][0]);
    Vec3 up(view[0][1], view[1][1], view[2][1]);
    glUniform3fv(glGetUniformLocation(m_Particle, "uCamRight"), 1, &right[0]);
    glUniform3fv(glGetUniformLocation(m_Particle, "uCamUp"), 1, &up[0]);
    glBindVertexArray(quad.vao);
    BindInstanceAttribs(frame.ParticleOffset());
    glDrawElementsInstanced(GL_TRIANGLES, quad.count, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(frame.ParticleCount()));
    ++stats.DrawCalls;
    glDepthMask(GL_TRUE);
}

}  // namespace sk
