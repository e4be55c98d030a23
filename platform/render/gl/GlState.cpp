/*
 * Remembers the values last sent to GL and calls GL only when a new value differs. The setters
 * compare old and new, pass the result through Skip, which counts the call as made or skipped, and
 * store the new value for the next comparison. Uniform values are kept per program and location,
 * so UseProgram has to come before the uniform setters. Instances share g_Last: BeginFrame
 * compares itself with it and forgets its stored values if another instance had the context in
 * between.
 */
#include "platform/render/gl/GlState.h"

#include <algorithm>
#include <cstring>

namespace sk {

namespace {
// The GlState whose frame came last: what the context's state is known by.
const GlState* g_Last = nullptr;
}  // namespace

GlState::~GlState() {
    // Without this, a later GlState at the same address would pass for the one that had the
    // context last.
    if (g_Last == this) g_Last = nullptr;
}

void GlState::BeginFrame() {
    m_Counts = {};
    if (g_Last != this) TakeContext();
}

void GlState::TakeContext() {
    Forget();
    g_Last = this;
}

void GlState::Forget() {
    m_Caps = {};
    m_DepthMask = m_ColorMask = m_StencilMask = m_DepthFunc = m_FrontFace = m_CullFace = Tri{};
    m_StencilFunc = {-1, -1, -1};
    m_StencilOp = {-1, -1, -1};
    m_Blend = {-1, -1, -1, -1};
    // These fields are signed 64-bit, so -1 equals no GLuint: even the name 4294967295 stays
    // positive when widened.
    m_Program = m_Vao = m_ArrayBuffer = m_ActiveUnit = -1;
    m_Textures.fill(-1);
    // Uniforms stay known: they belong to the programs, which only this state's calls change.
}

void GlState::ForgetBindings() {
    // The program, textures and switches stay known, so their next calls can still be skipped.
    m_Vao = m_ArrayBuffer = -1;
}

bool GlState::Skip(bool same) {
    if (same)
        ++m_Counts.Skipped;
    else
        ++m_Counts.Made;
    return same;
}

void GlState::Set(GLenum capability, bool on) {
    // Whatever is not one of the first three lands in the Blend slot, so callers may pass only the
    // four capabilities the header lists.
    Cap c = capability == GL_DEPTH_TEST     ? Depth
            : capability == GL_STENCIL_TEST ? Stencil
            : capability == GL_CULL_FACE    ? Cull
                                            : Blend;
    // Same stores the new value as it compares, so the GL call must follow whenever it returns
    // false.
    if (Skip(m_Caps[c].Same(on ? 1 : 0))) return;
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

void GlState::DepthMask(bool write) {
    if (!Skip(m_DepthMask.Same(write ? 1 : 0))) glDepthMask(write ? GL_TRUE : GL_FALSE);
}

void GlState::ColorMask(bool write) {
    const GLboolean w = write ? GL_TRUE : GL_FALSE;
    if (!Skip(m_ColorMask.Same(write ? 1 : 0))) glColorMask(w, w, w, w);
}

void GlState::StencilMask(GLuint mask) {
    if (!Skip(m_StencilMask.Same(static_cast<int>(mask)))) glStencilMask(mask);
}

void GlState::StencilFunc(GLenum func, GLint ref, GLuint mask) {
    std::array<int64_t, 3> v{func, ref, mask};
    if (Skip(v == m_StencilFunc)) return;
    m_StencilFunc = v;
    glStencilFunc(func, ref, mask);
}

void GlState::StencilOp(GLenum fail, GLenum depthFail, GLenum pass) {
    std::array<int64_t, 3> v{fail, depthFail, pass};
    if (Skip(v == m_StencilOp)) return;
    m_StencilOp = v;
    glStencilOp(fail, depthFail, pass);
}

void GlState::BlendFuncSeparate(GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha) {
    std::array<int64_t, 4> v{srcRgb, dstRgb, srcAlpha, dstAlpha};
    if (Skip(v == m_Blend)) return;
    m_Blend = v;
    glBlendFuncSeparate(srcRgb, dstRgb, srcAlpha, dstAlpha);
}

void GlState::DepthFunc(GLenum func) {
    if (!Skip(m_DepthFunc.Same(static_cast<int>(func)))) glDepthFunc(func);
}

void GlState::FrontFace(GLenum winding) {
    if (!Skip(m_FrontFace.Same(static_cast<int>(winding)))) glFrontFace(winding);
}

void GlState::CullFace(GLenum face) {
    if (!Skip(m_CullFace.Same(static_cast<int>(face)))) glCullFace(face);
}

void GlState::UseProgram(GLuint program) {
    if (Skip(m_Program == program)) return;
    m_Program = program;
    glUseProgram(program);
}

void GlState::BindVertexArray(GLuint vao) {
    if (Skip(m_Vao == vao)) return;
    m_Vao = vao;
    glBindVertexArray(vao);
}

void GlState::BindArrayBuffer(GLuint buffer) {
    if (Skip(m_ArrayBuffer == buffer)) return;
    m_ArrayBuffer = buffer;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void GlState::BindTexture2d(GLuint texture, int unit) {
    // With two units, a request for unit 5 becomes unit 1 and one for -1 becomes unit 0, which
    // keeps the array index in range.
    unit = std::clamp(unit, 0, kTextureUnits - 1);
    if (Skip(m_Textures[static_cast<size_t>(unit)] == texture)) return;
    m_Textures[static_cast<size_t>(unit)] = texture;
    // glBindTexture acts on the active unit, so the unit is switched first. A skipped bind leaves
    // the active unit as it was.
    if (m_ActiveUnit != unit) {
        m_ActiveUnit = unit;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    }
    glBindTexture(GL_TEXTURE_2D, texture);
}

void GlState::BindTexture2dForWrite(GLuint texture) {
    BindTexture2d(texture, 0);
    // If the texture was already on unit 0 while unit 1 was active, the call above changed
    // nothing, and a write would go to the texture on unit 1.
    if (Skip(m_ActiveUnit == 0)) return;
    m_ActiveUnit = 0;
    glActiveTexture(GL_TEXTURE0);
}

bool GlState::SameUniform(GLint location, const float* v, int n) {
    // A location that the program does not have (-1) is never sent.
    if (location < 0) return Skip(true);
    // Program in the high half, location in the low: program 3, location 2 gives
    // 0x0000000300000002.
    const uint64_t key = (static_cast<uint64_t>(m_Program) << 32) | static_cast<uint32_t>(location);
    Value& last = m_Uniforms[key];
    const size_t bytes = static_cast<size_t>(n) * sizeof(float);
    // A new entry has n = 0 and so never matches. The comparison is by bits: 0.0 and -0.0 count as
    // different. At most 16 floats fit in an entry.
    if (last.n == n && std::memcmp(last.v.data(), v, bytes) == 0) return Skip(true);
    last.n = n;
    std::memcpy(last.v.data(), v, bytes);
    return Skip(false);
}

void GlState::Uniform1f(GLint location, float v) {
    if (!SameUniform(location, &v, 1)) glUniform1f(location, v);
}

void GlState::Uniform3fv(GLint location, const float* v) {
    if (!SameUniform(location, v, 3)) glUniform3fv(location, 1, v);
}

void GlState::UniformMatrix4fv(GLint location, const float* m) {
    if (!SameUniform(location, m, 16)) glUniformMatrix4fv(location, 1, GL_FALSE, m);
}

}  // namespace sk
