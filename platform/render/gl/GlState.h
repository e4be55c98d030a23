#pragma once
// The GL state a frame sets, remembered so that a call that would change nothing is not made:
// on the web every GL call crosses from WebAssembly into the browser's script and WebGL's
// checks, which cost more than the drawing they set up. Offers: switches (depth, stencil, cull,
// blend), masks, the stencil, blend and depth functions, the face winding, the bound program,
// vertex array, array buffer, the 2D textures of the first texture units, and uniforms whose last value per
// program is kept. Depends on GL ES 3.0 (GlApi.h). Limits: it knows only what went through it: code that
// calls GL directly for the states it keeps must call Forget() after; BeginFrame() forgets by itself when
// another GlState (another renderer on the same context) was used since. Uniforms are the programs' own and
// stay known across Forget(), so every uniform of the programs it serves must be set through it. One per
// renderer.
#include <array>
#include <cstdint>
#include <unordered_map>

#include "platform/render/gl/GlApi.h"

namespace sk {

class GlState {
public:
    // Counts of the calls made and skipped since the frame began, for tests and benchmarks.
    struct Counts {
        int Made = 0;
        int Skipped = 0;
    };

    // A frame starts: the counts start again, and what another GlState may have changed since
    // this one's last frame is forgotten.
    void BeginFrame();
    // Everything unknown again: the next call of each kind is made.
    void Forget();
    // This state's owner set GL state outside of it (built its programs, say): this state
    // forgets, and so does any other GlState at its next frame.
    void TakeContext();
    // The bound vertex array and array buffer unknown again (after code that bound its own).
    void ForgetBindings();
    const Counts& CallCounts() const { return m_Counts; }

    // glEnable / glDisable of GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE or GL_BLEND.
    void Set(GLenum capability, bool on);
    void DepthMask(bool write);
    void ColorMask(bool write);
    void StencilMask(GLuint mask);
    void StencilFunc(GLenum func, GLint ref, GLuint mask);
    void StencilOp(GLenum fail, GLenum depthFail, GLenum pass);
    void BlendFuncSeparate(GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha);
    void DepthFunc(GLenum func);
    void FrontFace(GLenum winding);
    void CullFace(GLenum face);

    void UseProgram(GLuint program);
    void BindVertexArray(GLuint vao);
    void BindArrayBuffer(GLuint buffer);
    // The 2D texture of texture unit `unit` (below kTextureUnits), for drawing: which unit is
    // left active is not said.
    static constexpr int kTextureUnits = 2;
    void BindTexture2d(GLuint texture, int unit = 0);
    // `texture` bound to unit 0, and unit 0 active: what glTexSubImage2D writes next.
    void BindTexture2dForWrite(GLuint texture);

    // Uniforms of the program in use, sent only when the value differs from the last one sent
    // to that location of that program.
    void Uniform1f(GLint location, float v);
    void Uniform3fv(GLint location, const float* v);
    void UniformMatrix4fv(GLint location, const float* m);

    GlState() = default;
    ~GlState();
    GlState(const GlState&) = delete;
    GlState& operator=(const GlState&) = delete;

private:
    enum Cap { Depth, Stencil, Cull, Blend, CapCount };
    // -1: unknown.
    struct Tri {
        int v = -1;
        bool Same(int x) {
            if (v == x) return true;
            v = x;
            return false;
        }
    };
    bool Skip(bool same);
    // True when `n` floats (or int bits) are what `location` of the program in use last got.
    bool SameUniform(GLint location, const float* v, int n);

    Counts m_Counts;
    std::array<Tri, CapCount> m_Caps;
    Tri m_DepthMask, m_ColorMask, m_StencilMask, m_DepthFunc, m_FrontFace, m_CullFace;
    std::array<int64_t, 3> m_StencilFunc{-1, -1, -1};
    std::array<int64_t, 3> m_StencilOp{-1, -1, -1};
    std::array<int64_t, 4> m_Blend{-1, -1, -1, -1};
    int64_t m_Program = -1, m_Vao = -1, m_ArrayBuffer = -1, m_ActiveUnit = -1;
    std::array<int64_t, kTextureUnits> m_Textures{-1, -1};
    struct Value {
        std::array<float, 16> v{};
        int n = 0;
    };
    std::unordered_map<uint64_t, Value> m_Uniforms;
};

}  // namespace sk
