/*
 * Collects interface quads on the CPU and sends them to GL in one upload and one draw. AddShape
 * and AddGlyph pack their data into the same vertex layout and append through Quad; Draw copies
 * the gathered vertices behind those already in the buffer, draws that range and empties the list.
 * Build must run before the first Draw, and m_Used carries the write position from one draw to the
 * next.
 */
#include "platform/render/gl/UiBatch.h"

#include <algorithm>
#include <cstdint>

#include "platform/render/gl/GlState.h"

namespace sk {

UiBatch::~UiBatch() {
    // Deleting needs the GL context still current; a batch that was never built holds zeros and
    // makes no GL call.
    if (m_Vao) glDeleteVertexArrays(1, &m_Vao);
    if (m_Vbo) glDeleteBuffers(1, &m_Vbo);
}

void UiBatch::Build() {
    glGenVertexArrays(1, &m_Vao);
    glGenBuffers(1, &m_Vbo);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
    // Floats per attribute, in the order of Vertex's fields. The byte offsets come out as 0, 8,
    // 24, 40, 56 and 72, and the total is 88, so a field added to Vertex needs its entry here.
    const int sizes[6] = {2, 4, 4, 4, 4, 4};
    uintptr_t offset = 0;
    for (GLuint i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(offset));
        offset += static_cast<uintptr_t>(sizes[i]) * sizeof(float);
    }
    glBindVertexArray(0);
    // Zero capacity makes the first Draw allocate the store.
    m_Capacity = 0;
    m_Used = 0;
}

void UiBatch::Quad(const Vertex& v00, const Vertex& v10, const Vertex& v11, const Vertex& v01) {
    // Two triangles, wound as the single quads were.
    m_Vertices.insert(m_Vertices.end(), {v00, v10, v11, v00, v11, v01});
}

void UiBatch::AddShape(const Shape& s) {
    Vertex v{};
    const float rect[4] = {s.rect.x, s.rect.y, s.rect.width, s.rect.height};
    const float shape[4] = {s.shape.x, s.shape.y, s.shape.width, s.shape.height};
    const float b[4] = {static_cast<float>(s.kind), s.radius, static_cast<float>(s.fill), s.amount};
    const float c[4] = {0.f, static_cast<float>(s.origin), s.clockwise ? 1.f : 0.f, 0.f};
    std::copy(rect, rect + 4, v.rect);
    std::copy(shape, shape + 4, v.a);
    std::copy(&s.color[0], &s.color[0] + 4, v.color);
    std::copy(b, b + 4, v.b);
    std::copy(c, c + 4, v.c);
    // The six vertices differ only in their corner; the rest is repeated so that one draw can mix
    // elements.
    auto at = [&v](float x, float y) {
        Vertex corner = v;
        corner.pos[0] = x;
        corner.pos[1] = y;
        return corner;
    };
    Quad(at(0, 0), at(1, 0), at(1, 1), at(0, 1));
}

void UiBatch::AddGlyph(const Glyph& g, const TextLook& look) {
    Vertex v{};
    v.rect[2] = v.rect[3] = 1.f;
    std::copy(&look.outline[0], &look.outline[0] + 4, v.a);
    std::copy(&look.color[0], &look.color[0] + 4, v.color);
    v.b[2] = look.depth;
    v.b[3] = static_cast<float>(g.font);
    v.c[0] = 1.f;
    auto at = [&v](float x, float y, float u, float t) {
        Vertex corner = v;
        corner.pos[0] = x;
        corner.pos[1] = y;
        corner.b[0] = u;
        corner.b[1] = t;
        return corner;
    };
    // Atlas rows run down the glyph: V0 is the top edge.
    Quad(at(g.x0, g.y0, g.u0, g.v1), at(g.x1, g.y0, g.u1, g.v1), at(g.x1, g.y1, g.u1, g.v0),
         at(g.x0, g.y1, g.u0, g.v0));
}

bool UiBatch::Draw(GlState& gl) {
    if (m_Vertices.empty()) return false;
    const size_t bytes = m_Vertices.size() * sizeof(Vertex);
    gl.BindVertexArray(m_Vao);
    // A vertex array does not record this binding, and the buffer calls below write through it.
    gl.BindArrayBuffer(m_Vbo);
    if (m_Used + bytes > m_Capacity) {
        // A fresh store, filled from its start: the draws already made keep reading the old one.
        m_Capacity = std::max({m_Capacity, bytes * 2, size_t{64 * 1024}});
        m_Used = 0;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_Capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(m_Used), static_cast<GLsizeiptr>(bytes),
                    m_Vertices.data());
    // Whole vertices are appended, so the byte position divides evenly into a first vertex.
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(m_Used / sizeof(Vertex)),
                 static_cast<GLsizei>(m_Vertices.size()));
    m_Used += bytes;
    m_Vertices.clear();
    return true;
}

}  // namespace sk
