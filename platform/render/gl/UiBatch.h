#pragma once
// The interface's quads of one space (the screen, or one panel in the scene) gathered into one
// vertex buffer and drawn with one call: filled shapes and glyphs alike, in the order they were
// added, each vertex carrying what the per-element uniforms used to (rectangles, colours, the
// shape's kind and fill, the glyph's font and outline), so that a frame's interface costs one
// upload and one draw per space instead of a dozen GL calls per element. The vertex layout is
// the shader's (shaders::kUiVs). Depends on GL ES 3.0 through GlState. Limits: a frame's spaces
// are appended one after the other in the buffer, so that a draw never overwrites what an
// earlier draw of the frame reads; a space that does not fit takes a fresh, larger store.
#include <cstddef>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/gl/GlApi.h"
#include "platform/ui/RectTransform.h"

namespace sk {

class GlState;

class UiBatch {
public:
    // A filled shape, in the space's units.
    struct Shape {
        RectF rect, shape;  // drawn area (margin included), and the shape itself
        Vec4 color{1.f};
        int kind = 0;  // 0 rect, 1 rounded rect, 2 circle
        float radius = 0.f;
        int fill = 0;  // 0 horizontal, 1 vertical, 2 radial
        float amount = 1.f;
        int origin = 0;
        bool clockwise = true;
    };
    // A glyph's quad: its corners in the space's units and in the atlas, its font's atlas (0
    // regular, 1 bold), the text's colour, and its outline (colour; depth in distance-field units).
    struct Glyph {
        float x0, y0, x1, y1;
        float u0, v0, u1, v1;
        int font = 0;
    };
    struct TextLook {
        Vec4 color{1.f};
        Vec4 outline{0.f};
        float depth = 0.f;
    };

    UiBatch() = default;
    ~UiBatch();
    UiBatch(const UiBatch&) = delete;
    UiBatch& operator=(const UiBatch&) = delete;

    // The vertex array and buffer; needs a current context.
    void Build();
    // A frame starts: its spaces fill the buffer from the start again.
    void BeginFrame() { m_Used = 0; }

    void AddShape(const Shape& s);
    void AddGlyph(const Glyph& g, const TextLook& look);
    bool Empty() const { return m_Vertices.empty(); }
    // Uploads what was added since the last draw after the frame's earlier spaces, draws it with
    // the program in use (its uniforms set by the caller), and starts the next space empty.
    // False when there was nothing to draw.
    bool Draw(GlState& gl);

private:
    struct Vertex {
        float pos[2];    // a shape's corner (0..1 over its rectangle); a glyph's position
        float rect[4];   // a shape's drawn area; (0, 0, 1, 1) for a glyph
        float a[4];      // a shape's rectangle; a glyph's outline colour
        float color[4];  // the fill colour
        float b[4];      // a shape's kind, radius, fill and amount; a glyph's u, v, outline depth, font
        float c[4];      // 0 shape, 1 glyph; a shape's fill origin and direction
    };
    void Quad(const Vertex& v00, const Vertex& v10, const Vertex& v11, const Vertex& v01);

    std::vector<Vertex> m_Vertices;
    GLuint m_Vao = 0, m_Vbo = 0;
    size_t m_Capacity = 0;  // bytes
    size_t m_Used = 0;      // bytes of this frame already in the buffer
};

}  // namespace sk
