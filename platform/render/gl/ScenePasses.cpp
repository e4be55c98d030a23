/*
 * Builds the six programs of the 3D scene and draws a frame's batches with instanced calls that
 * all read one shared instance buffer. A successful build comes first; then, each frame, Begin
 * uploads the instances and marks the shared uniforms as unsent before any pass draws. A pass
 * picks its batches by kind, fetches the mesh's vertex array, points it at the batch's part of the
 * buffer and draws. SeeThrough and Particles rely on state that Solid leaves behind, so Solid must
 * run before them.
 */
#include "platform/render/gl/ScenePasses.h"

#include <algorithm>
#include <cstdint>

#include "platform/render/gl/GlProgram.h"
#include "platform/render/gl/GlState.h"
#include "platform/render/gl/MeshCache.h"
#include "platform/render/gl/Renderer.h"
#include "platform/render/gl/Shaders.h"

namespace sk {

ScenePasses::ScenePasses(GlState& gl) : m_Gl(gl) {
    // Two meshes of their own (each its GPU copy and vertex array), not copies of one: a copy
    // would share the other's id.
    auto quad = [](const char* name) {
        auto m = std::make_shared<Mesh>();
        m->name = name;
        m->positions = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
        m->normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
        // Both triangles wind counter-clockwise seen from +y, as the normals say: for 0, 2, 1 the
        // edges (2,0,2) and (2,0,0) have the cross product (0,4,0). Shadows are drawn with back
        // faces culled, so the opposite order would make them vanish from above.
        m->indices = {0, 2, 1, 0, 3, 2};
        return m;
    };
    m_Quad = quad("ShadowQuad");
    m_ParticleQuad = quad("ParticleQuad");
}

ScenePasses::~ScenePasses() {
    for (GLuint p : {m_Lit, m_Unlit, m_RingOverlay, m_Shadow, m_Particle, m_Sky})
        if (p) glDeleteProgram(p);
    if (m_InstanceVbo) glDeleteBuffers(1, &m_InstanceVbo);
    if (m_SkyVao) glDeleteVertexArrays(1, &m_SkyVao);
    if (m_SkyVbo) glDeleteBuffers(1, &m_SkyVbo);
}

void ScenePasses::StartBuild() {
    // Lets BuildStep call this every time. The list is emptied when the build ends, so a call
    // after that would compile all six again.
    if (!m_Pending.empty()) return;
    // All started before any is asked about: one wait for the driver instead of one per step.
    m_Pending = {StartProgram(shaders::kMeshVs, shaders::kLitFs),
                 StartProgram(shaders::kMeshVs, shaders::kUnlitFs),
                 StartProgram(shaders::kMeshVs, shaders::kRingOverlayFs),
                 StartProgram(shaders::kMeshVs, shaders::kShadowFs),
                 StartProgram(shaders::kParticleVs, shaders::kParticleFs),
                 StartProgram(shaders::kSkyVs, shaders::kSkyFs)};
}

bool ScenePasses::BuildReady() {
    // Stops at the first program still compiling. With nothing pending it answers true, so the
    // answer means something only after StartBuild.
    for (PendingProgram& p : m_Pending)
        if (!ProgramReady(p)) return false;
    return true;
}

bool ScenePasses::Build(std::string& err) {
    bool ok = false;
    // The size is read before the call starts anything. Without an earlier StartBuild the first
    // round therefore finishes one program and the second, allowed seven, the other five; after
    // StartBuild one round does all.
    while (!BuildStep(m_Pending.size() + 1, err, ok)) {
    }
    return ok;
}

bool ScenePasses::BuildStep(size_t programs, std::string& err, bool& ok) {
    StartBuild();
    // Must keep the order of the list in StartBuild, because m_Finished indexes both.
    GLuint* made[] = {&m_Lit, &m_Unlit, &m_RingOverlay, &m_Shadow, &m_Particle, &m_Sky};
    // m_Finished carries the progress between calls: with `programs` at 2, the calls end at 2, 4
    // and 6, and the third goes on to the rest. A program that fails leaves a zero and does not
    // stop the others, so err can gather several reasons.
    for (; m_Finished < m_Pending.size() && programs > 0; --programs, ++m_Finished)
        *made[m_Finished] = FinishProgram(m_Pending[m_Finished], err);
    if (m_Finished < m_Pending.size()) return false;
    m_Pending.clear();
    m_Finished = 0;
    ok = m_Lit && m_Unlit && m_RingOverlay && m_Shadow && m_Particle && m_Sky;
    // Finished but failed: no uniform is located and no buffer made, so no pass may be drawn.
    if (!ok) return true;
    const GLuint meshPrograms[4] = {m_Lit, m_Unlit, m_RingOverlay, m_Shadow};
    for (int i = 0; i < 4; ++i) m_MeshUniforms[i] = Locate(meshPrograms[i]);
    m_ParticleViewProj = glGetUniformLocation(m_Particle, "uViewProj");
    m_ParticleRight = glGetUniformLocation(m_Particle, "uCamRight");
    m_ParticleUp = glGetUniformLocation(m_Particle, "uCamUp");
    m_SkyInvViewProj = glGetUniformLocation(m_Sky, "uInvViewProj");
    m_SkyZenith = glGetUniformLocation(m_Sky, "uZenith");
    m_SkyHorizon = glGetUniformLocation(m_Sky, "uHorizon");
    glGenBuffers(1, &m_InstanceVbo);
    // The new buffer has no store yet; a capacity of zero makes the first Begin with instances
    // allocate one.
    m_InstanceCapacity = 0;
    m_UploadedSerial = 0;
    // One triangle that reaches past the screen: its long edge runs from (3,-1) to (-1,3) through
    // the corner (1,1), so the whole -1..1 square is covered without a diagonal seam.
    const float tri[] = {-1, -1, 3, -1, -1, 3};
    MakeStatic2d(tri, sizeof tri, m_SkyVao, m_SkyVbo);
    return true;
}

// A uniform the linked program does not use gets -1, and GL ignores values sent there. That lets
// one struct serve all four programs, even the shadow one, which only needs uViewProj.
ScenePasses::MeshUniforms ScenePasses::Locate(GLuint p) {
    MeshUniforms u;
    u.program = p;
    u.viewProj = glGetUniformLocation(p, "uViewProj");
    u.lightDir = glGetUniformLocation(p, "uLightDir");
    u.lightColor = glGetUniformLocation(p, "uLightColor");
    u.ambient = glGetUniformLocation(p, "uAmbient");
    u.eye = glGetUniformLocation(p, "uEye");
    u.sky = glGetUniformLocation(p, "uSky");
    u.ground = glGetUniformLocation(p, "uGround");
    u.fogColor = glGetUniformLocation(p, "uFogColor");
    u.fogStart = glGetUniformLocation(p, "uFogStart");
    u.fogEnd = glGetUniformLocation(p, "uFogEnd");
    u.fogAmount = glGetUniformLocation(p, "uFogAmount");
    return u;
}

void ScenePasses::Begin(const SceneBatcher& frame) {
    // The frame's instances: the buffer keeps the last frame's, and takes only what changed
    // since; all of it, into a fresh store, when the batcher laid them out again, when they
    // outgrow the store, or when the buffer holds another frame than the one before. The vertex
    // arrays keep pointing at this buffer (by name) from one frame to the next.
    m_Gl.BindArrayBuffer(m_InstanceVbo);
    const std::vector<Instance>& upload = frame.Upload();
    const size_t bytes = upload.size() * sizeof(Instance);
    auto send = [&upload](size_t first, size_t count) {
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * sizeof(Instance)),
                        static_cast<GLsizeiptr>(count * sizeof(Instance)), &upload[first]);
    };
    // The size is tested first so that ChangedSince, which writes through `send`, runs only when
    // the upload fits; glBufferSubData may not write past the store.
    if (bytes > m_InstanceCapacity || !frame.ChangedSince(m_UploadedSerial, send)) {
        // Half as much again, at least 64 KiB, so slow growth does not reallocate every frame:
        // 100000 bytes give 150000, and 10000 give 65536.
        if (bytes > m_InstanceCapacity) m_InstanceCapacity = std::max<size_t>(bytes * 3 / 2, 64 * 1024);
        // A null pointer gives the buffer a new, unfilled store, so the driver need not wait for
        // draws still reading the old one.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_InstanceCapacity), nullptr, GL_DYNAMIC_DRAW);
        if (bytes) send(0, upload.size());
    }
    m_UploadedSerial = frame.UploadSerial();
    for (bool& set : m_UniformsSet) set = false;
}

void ScenePasses::UseMeshProgram(GLuint program, const SceneBatcher& frame) {
    for (int i = 0; i < 4; ++i) {
        if (m_MeshUniforms[i].program != program) continue;
        if (!m_UniformsSet[i]) {
            // The first use in a frame sends the uniforms; later uses only switch program. Begin
            // clears the flags because camera, light and fog may differ in the next frame.
            m_UniformsSet[i] = true;
            SetCommonUniforms(m_MeshUniforms[i], frame);
        }
        break;
    }
    m_Gl.UseProgram(program);
}

void ScenePasses::SetCommonUniforms(const MeshUniforms& u, const SceneBatcher& frame) {
    // Uniforms are written to the program in use, so this has to come before them.
    m_Gl.UseProgram(u.program);
    m_Gl.UniformMatrix4fv(u.viewProj, &frame.ViewProj()[0][0]);
    Vec3 lightDir = frame.LightDir(), lightColor = frame.LightColor(), eye = frame.Eye();
    m_Gl.Uniform3fv(u.lightDir, &lightDir[0]);
    m_Gl.Uniform3fv(u.lightColor, &lightColor[0]);
    m_Gl.Uniform1f(u.ambient, frame.Ambient());
    m_Gl.Uniform3fv(u.eye, &eye[0]);
    Vec3 sky = frame.SkyAmbient(), ground = frame.GroundAmbient(), fogColor = frame.FogColor();
    m_Gl.Uniform3fv(u.sky, &sky[0]);
    m_Gl.Uniform3fv(u.ground, &ground[0]);
    m_Gl.Uniform3fv(u.fogColor, &fogColor[0]);
    Vec3 fog = frame.Fog();
    m_Gl.Uniform1f(u.fogStart, fog.x);
    m_Gl.Uniform1f(u.fogEnd, fog.y);
    m_Gl.Uniform1f(u.fogAmount, fog.z);
}

void ScenePasses::BindInstances(MeshCache::GpuMesh& gpu, size_t firstInstance) {
    m_Gl.BindVertexArray(gpu.vao);
    // A mesh drawn from two places in one frame, say by a lit and an unlit batch, is pointed again
    // at each change.
    if (gpu.instanceBase == firstInstance) return;
    gpu.instanceBase = firstInstance;
    // glVertexAttribPointer records the buffer bound at that moment in the bound vertex array, so
    // both bindings must be in place first.
    m_Gl.BindArrayBuffer(m_InstanceVbo);
    // Offsets into the bound buffer, passed as GL wants them: as pointers, made from integers
    // (arithmetic on a null pointer would be undefined).
    const uintptr_t base = firstInstance * sizeof(Instance);
    auto at = [base](uintptr_t offset) { return reinterpret_cast<const void*>(base + offset); };
    // The matrix columns lie at bytes 0, 16, 32 and 48, the colour at 64 and the parameters at 80.
    // The layout of Instance and the locations in kMeshVs must change together with these.
    for (int i = 0; i < 4; ++i)
        glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              at(static_cast<uintptr_t>(i) * 16));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(64));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(80));
}

MeshCache::GpuMesh& ScenePasses::GpuOf(MeshCache& meshes, const MeshPtr& mesh) {
    // Get may upload the mesh, which shows only as a changed count, so the count is taken
    // beforehand.
    const int uploads = meshes.Uploads();
    MeshCache::GpuMesh& gpu = meshes.Get(mesh);
    if (meshes.Uploads() != uploads) m_Gl.ForgetBindings();
    return gpu;
}

void ScenePasses::DrawBatches(const SceneBatcher& frame, MeshCache& meshes, Pass pass, GLuint program,
                              RenderStats& stats) {
    for (const Batch& b : frame.Batches()) {
        // Skipped before GpuOf, so that a mesh is not uploaded for a pass that does not draw it.
        if (b.pass != pass || b.instances.empty()) continue;
        MeshCache::GpuMesh& gpu = GpuOf(meshes, b.mesh);
        if (gpu.count == 0) continue;
        // Program and vertex array are bound after GpuOf, since an upload there can change the
        // bindings.
        UseMeshProgram(program, frame);
        BindInstances(gpu, b.offset);
        glDrawElementsInstanced(GL_TRIANGLES, gpu.count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(b.instances.size()));
        ++stats.DrawCalls;
        ++stats.Batches3D;
    }
}

void ScenePasses::Sky(const SceneBatcher& frame, RenderStats& stats) {
    // Deeper overhead, pale at the horizon where the fog meets it.
    m_Gl.Set(GL_DEPTH_TEST, false);
    m_Gl.Set(GL_STENCIL_TEST, false);
    m_Gl.Set(GL_CULL_FACE, false);
    m_Gl.Set(GL_BLEND, false);
    m_Gl.DepthMask(false);
    m_Gl.UseProgram(m_Sky);
    // Takes screen positions back to the world, from which kSkyFs works out each pixel's view ray.
    Mat4 inv = glm::inverse(frame.ViewProj());
    m_Gl.UniformMatrix4fv(m_SkyInvViewProj, &inv[0][0]);
    Vec3 clear = Vec3(frame.Clear());
    Vec3 zenith = clear * 0.88f;
    Vec3 horizon = frame.FogColor();
    m_Gl.Uniform3fv(m_SkyZenith, &zenith[0]);
    m_Gl.Uniform3fv(m_SkyHorizon, &horizon[0]);
    m_Gl.BindVertexArray(m_SkyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.DrawCalls;
}

void ScenePasses::Solid(const SceneBatcher& frame, MeshCache& meshes, RenderStats& stats) {
    m_Gl.Set(GL_DEPTH_TEST, true);
    m_Gl.DepthFunc(GL_LEQUAL);
    m_Gl.Set(GL_BLEND, false);
    m_Gl.CullFace(GL_BACK);
    // The camera's view is mirrored (see Camera::ViewMatrix): counter-clockwise faces show up
    // clockwise on the screen.
    m_Gl.FrontFace(GL_CW);

    // Openings into the stencil: nothing else in the frame is drawn yet, so the whole
    // opening is marked whatever stands in front of it.
    m_Gl.Set(GL_STENCIL_TEST, true);
    m_Gl.StencilMask(0xFF);
    // Every fragment of an opening writes 1. Pixels outside must already hold another value, or
    // the ground would be missing there too.
    m_Gl.StencilFunc(GL_ALWAYS, 1, 0xFF);
    m_Gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    // Only the stencil is written: depth left by an opening would hide what is drawn inside it
    // later.
    m_Gl.ColorMask(false);
    m_Gl.DepthMask(false);
    m_Gl.Set(GL_CULL_FACE, false);
    DrawBatches(frame, meshes, Pass::StencilMask, m_Unlit, stats);
    m_Gl.ColorMask(true);
    m_Gl.DepthMask(true);
    m_Gl.Set(GL_CULL_FACE, true);

    // The ground everywhere but in the openings.
    m_Gl.StencilMask(0x00);
    m_Gl.StencilFunc(GL_NOTEQUAL, 1, 0xFF);
    DrawBatches(frame, meshes, Pass::Ground, m_Lit, stats);

    // Blob shadows on the ground, outside the openings.
    if (frame.ShadowCount() > 0) {
        MeshCache::GpuMesh& quad = GpuOf(meshes, m_Quad);
        m_Gl.Set(GL_BLEND, true);
        // Colour is blended by the source alpha while the target keeps its own: a shadow of alpha
        // 0.5 and red 0.05 over red 0.8 gives 0.425.
        m_Gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        m_Gl.DepthMask(false);
        UseMeshProgram(m_Shadow, frame);
        BindInstances(quad, frame.ShadowOffset());
        glDrawElementsInstanced(GL_TRIANGLES, quad.count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(frame.ShadowCount()));
        ++stats.DrawCalls;
        m_Gl.DepthMask(true);
        m_Gl.Set(GL_BLEND, false);
    }

    // What is seen only through the openings.
    m_Gl.StencilFunc(GL_EQUAL, 1, 0xFF);
    m_Gl.Set(GL_CULL_FACE, false);
    // The ground wrote no depth in the openings, so it cannot hide these meshes even where they
    // lie below it.
    DrawBatches(frame, meshes, Pass::StencilInside, m_Unlit, stats);
    m_Gl.Set(GL_STENCIL_TEST, false);

    // Everything else that is solid. Faces are not culled: low-poly models are built both
    // ways round in places, and the cost is small.
    DrawBatches(frame, meshes, Pass::Lit, m_Lit, stats);
}

// Depth test, depth function and culling stay as Solid left them. Nothing here sorts by distance:
// batches blend in the order the batcher lists them.
void ScenePasses::SeeThrough(const SceneBatcher& frame, MeshCache& meshes, RenderStats& stats) {
    m_Gl.Set(GL_BLEND, true);
    m_Gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    m_Gl.DepthMask(false);
    DrawBatches(frame, meshes, Pass::Unlit, m_Unlit, stats);
    DrawBatches(frame, meshes, Pass::RingOverlay, m_RingOverlay, stats);
}

void ScenePasses::Particles(const SceneBatcher& frame, MeshCache& meshes, RenderStats& stats) {
    if (frame.ParticleCount() == 0) return;
    m_Gl.Set(GL_DEPTH_TEST, true);
    m_Gl.Set(GL_BLEND, true);
    m_Gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    // Stays off after this pass. glClear obeys the mask, so it must be on again before depth is
    // next cleared.
    m_Gl.DepthMask(false);
    m_Gl.Set(GL_CULL_FACE, false);
    MeshCache::GpuMesh& quad = GpuOf(meshes, m_ParticleQuad);
    m_Gl.UseProgram(m_Particle);
    m_Gl.UniformMatrix4fv(m_ParticleViewProj, &frame.ViewProj()[0][0]);
    const Mat4& view = frame.View();
    // The matrix is indexed by column, then row, so these are its first two rows: the camera's
    // right and up in world space. An identity view gives (1,0,0) and (0,1,0).
    Vec3 right(view[0][0], view[1][0], view[2][0]);
    Vec3 up(view[0][1], view[1][1], view[2][1]);
    m_Gl.Uniform3fv(m_ParticleRight, &right[0]);
    m_Gl.Uniform3fv(m_ParticleUp, &up[0]);
    BindInstances(quad, frame.ParticleOffset());
    glDrawElementsInstanced(GL_TRIANGLES, quad.count, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(frame.ParticleCount()));
    ++stats.DrawCalls;
}

}  // namespace sk
