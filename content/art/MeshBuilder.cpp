/*
 * Turns primitive shapes into vertex and index arrays on the CPU. The solid shapes, Ring and Disc
 * break down into Tri and Quad calls, which transform the corners, derive one normal and one
 * varied colour per face, and append to the pending mesh; RingGradient appends its vertices
 * itself. The transform, jitter and seed are shared state, so the order of calls decides both
 * placement and shading. Build or BuildInto hands the arrays over and leaves the builder empty for
 * another mesh.
 */
#include "content/art/MeshBuilder.h"

#include <cmath>
#include <memory>

namespace art {

using sk::Vec3;
using sk::Vec4;

// Mixes the bits so that neighbouring inputs give unrelated results, then keeps the low 24 bits,
// which a float holds exactly. Both 0 and 1 can come out, and an input of 0 gives 0.
float Hash01(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return static_cast<float>(x & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// One factor scales red, green and blue together, so the brightness shifts and alpha stays. With a
// jitter of 0.05 the factor runs from 0.95 to 1.05. Each varied face uses up one seed value, so
// adding a face earlier changes the shade of those after it. With no jitter the seed stands still
// and the colour is not clamped.
Vec4 MeshBuilder::Vary(Vec4 c) {
    if (m_Jitter <= 0.f) return c;
    float k = 1.f + (Hash01(m_Seed++) - 0.5f) * 2.f * m_Jitter;
    return Vec4(glm::clamp(Vec3(c) * k, Vec3(0.f), Vec3(1.f)), c.a);
}

void MeshBuilder::Tri(Vec3 a, Vec3 b, Vec3 c, Vec4 color) {
    Vec3 pa = P(a), pb = P(b), pc = P(c);
    // Taken from the transformed corners, so the normal stays right under rotation and uneven
    // scale. The order a, b, c decides which side it points to.
    Vec3 n = sk::SafeNormalize(glm::cross(pb - pa, pc - pa));
    uint32_t base = static_cast<uint32_t>(m_Mesh.positions.size());
    Vec4 col = Vary(color);
    for (const Vec3& p : {pa, pb, pc}) {
        m_Mesh.positions.push_back(p);
        m_Mesh.normals.push_back(n);
        m_Mesh.colors.push_back(col);
    }
    m_Mesh.indices.insert(m_Mesh.indices.end(), {base, base + 1, base + 2});
}

void MeshBuilder::Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec4 color) {
    Vec3 pa = P(a), pb = P(b), pc = P(c), pd = P(d);
    // The sum of both triangles' cross products weights each by its area. A bent quad gets an
    // average normal, and a half that collapses to no area adds nothing.
    Vec3 n = sk::SafeNormalize(glm::cross(pb - pa, pc - pa) + glm::cross(pc - pa, pd - pa));
    uint32_t base = static_cast<uint32_t>(m_Mesh.positions.size());
    Vec4 col = Vary(color);
    for (const Vec3& p : {pa, pb, pc, pd}) {
        m_Mesh.positions.push_back(p);
        m_Mesh.normals.push_back(n);
        m_Mesh.colors.push_back(col);
    }
    m_Mesh.indices.insert(m_Mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void MeshBuilder::Box(Vec3 c, Vec3 s, Vec4 color) {
    Box(c, s, color, color);
}

void MeshBuilder::Box(Vec3 c, Vec3 s, Vec4 color, Vec4 top) {
    Vec3 h = s * 0.5f;
    // Corners 0 to 3 lie on the -z side and 4 to 7 on the +z side, both in the order low x low y,
    // high x low y, high x high y, low x high y. The faces below rely on this numbering to wind
    // outwards.
    Vec3 p[8] = {{c.x - h.x, c.y - h.y, c.z - h.z}, {c.x + h.x, c.y - h.y, c.z - h.z},
                 {c.x + h.x, c.y + h.y, c.z - h.z}, {c.x - h.x, c.y + h.y, c.z - h.z},
                 {c.x - h.x, c.y - h.y, c.z + h.z}, {c.x + h.x, c.y - h.y, c.z + h.z},
                 {c.x + h.x, c.y + h.y, c.z + h.z}, {c.x - h.x, c.y + h.y, c.z + h.z}};
    Quad(p[4], p[5], p[6], p[7], color);                                // +z
    Quad(p[1], p[0], p[3], p[2], color);                                // -z
    Quad(p[5], p[1], p[2], p[6], color);                                // +x
    Quad(p[0], p[4], p[7], p[3], color);                                // -x
    Quad(p[7], p[6], p[2], p[3], top);                                  // +y
    Quad(p[0], p[1], p[5], p[4], color * Vec4(0.7f, 0.7f, 0.7f, 1.f));  // -y
}

void MeshBuilder::TaperedBox(Vec3 c, Vec3 s, float taper, Vec4 color) {
    Vec3 h = s * 0.5f;
    // Only x and z shrink, so the height is kept: a size of 2 with taper 0.5 gives a top from -0.5
    // to 0.5 round the centre.
    Vec3 t(h.x * taper, h.y, h.z * taper);
    Vec3 p[8] = {{c.x - h.x, c.y - h.y, c.z - h.z}, {c.x + h.x, c.y - h.y, c.z - h.z},
                 {c.x + t.x, c.y + h.y, c.z - t.z}, {c.x - t.x, c.y + h.y, c.z - t.z},
                 {c.x - h.x, c.y - h.y, c.z + h.z}, {c.x + h.x, c.y - h.y, c.z + h.z},
                 {c.x + t.x, c.y + h.y, c.z + t.z}, {c.x - t.x, c.y + h.y, c.z + t.z}};
    Quad(p[4], p[5], p[6], p[7], color);
    Quad(p[1], p[0], p[3], p[2], color);
    Quad(p[5], p[1], p[2], p[6], color);
    Quad(p[0], p[4], p[7], p[3], color);
    Quad(p[7], p[6], p[2], p[3], color);
    Quad(p[0], p[1], p[5], p[4], color * Vec4(0.7f, 0.7f, 0.7f, 1.f));
}

void MeshBuilder::Cylinder(Vec3 base, float r, float height, int seg, Vec4 color, float rTop, bool caps) {
    // The negative default means a straight cylinder; 0 has to stay 0, as it selects the cone
    // below.
    if (rTop < 0.f) rTop = r;
    seg = std::max(seg, 3);
    const float step = 6.2831853f / static_cast<float>(seg);
    Vec3 top = base + Vec3(0.f, height, 0.f);
    for (int i = 0; i < seg; ++i) {
        float a0 = step * static_cast<float>(i), a1 = step * static_cast<float>(i + 1);
        // Angles start at +z and turn towards +x, which makes b0, b1, t1, t0 wind outwards.
        Vec3 d0(std::sin(a0), 0.f, std::cos(a0)), d1(std::sin(a1), 0.f, std::cos(a1));
        Vec3 b0 = base + d0 * r, b1 = base + d1 * r;
        Vec3 t0 = top + d0 * rTop, t1 = top + d1 * rTop;
        if (rTop > 0.f) {
            Quad(b0, b1, t1, t0, color);
        } else {
            // A cone's top corners coincide, so one triangle per side is enough.
            Tri(b0, b1, top, color);
        }
        if (caps) {
            if (rTop > 0.f) Tri(top, t0, t1, color * Vec4(1.08f, 1.08f, 1.08f, 1.f));
            // b1 comes before b0 here, the reverse of the top cap, so that the base faces down.
            Tri(base, b1, b0, color * Vec4(0.7f, 0.7f, 0.7f, 1.f));
        }
    }
}

void MeshBuilder::Sphere(Vec3 c, Vec3 radii, int seg, int rings, Vec4 color) {
    seg = std::max(seg, 3);
    // With two rings or more, the top and bottom rows are separate, and each can close on its own
    // pole.
    rings = std::max(rings, 2);
    auto at = [&](int ring, int s) {
        float v = 3.1415927f * static_cast<float>(ring) / static_cast<float>(rings);
        float u = 6.2831853f * static_cast<float>(s) / static_cast<float>(seg);
        return c + Vec3(std::sin(v) * std::sin(u) * radii.x, std::cos(v) * radii.y,
                        std::sin(v) * std::cos(u) * radii.z);
    };
    for (int ring = 0; ring < rings; ++ring) {
        for (int s = 0; s < seg; ++s) {
            Vec3 a = at(ring, s), b = at(ring, s + 1), d = at(ring + 1, s), e = at(ring + 1, s + 1);
            // At the poles two of the four corners meet, a and b at the top, d and e at the
            // bottom, so those rows take triangles. With seg 8 and rings 4 that gives 16 triangles
            // and 16 quads.
            if (ring == 0) {
                Tri(a, d, e, color);
            } else if (ring == rings - 1) {
                Tri(a, d, b, color);
            } else {
                Quad(a, d, e, b, color);
            }
        }
    }
}

// Centred on the local y axis; only the transform can move it elsewhere. seg is used as given and
// needs to be at least 3 to enclose an area.
void MeshBuilder::Ring(float y, float inner, float outer, int seg, Vec4 color) {
    const float step = 6.2831853f / static_cast<float>(seg);
    for (int i = 0; i < seg; ++i) {
        float a0 = step * static_cast<float>(i), a1 = step * static_cast<float>(i + 1);
        Vec3 d0(std::sin(a0), 0.f, std::cos(a0)), d1(std::sin(a1), 0.f, std::cos(a1));
        Vec3 i0 = d0 * inner + Vec3(0, y, 0), i1 = d1 * inner + Vec3(0, y, 0);
        Vec3 o0 = d0 * outer + Vec3(0, y, 0), o1 = d1 * outer + Vec3(0, y, 0);
        Quad(i0, o0, o1, i1, color);
    }
}

void MeshBuilder::Disc(float y, float radius, int seg, Vec4 color) {
    const float step = 6.2831853f / static_cast<float>(seg);
    Vec3 c(0.f, y, 0.f);
    for (int i = 0; i < seg; ++i) {
        float a0 = step * static_cast<float>(i), a1 = step * static_cast<float>(i + 1);
        Tri(c, c + Vec3(std::sin(a0), 0.f, std::cos(a0)) * radius,
            c + Vec3(std::sin(a1), 0.f, std::cos(a1)) * radius, color);
    }
}

void MeshBuilder::RingGradient(float y, float ri, float ro, int seg, Vec4 inner, Vec4 outer) {
    const float step = 6.2831853f / static_cast<float>(seg);
    for (int i = 0; i < seg; ++i) {
        float a0 = step * static_cast<float>(i), a1 = step * static_cast<float>(i + 1);
        Vec3 d0(std::sin(a0), 0.f, std::cos(a0)), d1(std::sin(a1), 0.f, std::cos(a1));
        // Written out directly because Quad gives all four corners one colour. Skipping Vary also
        // keeps neighbouring segments matched at their shared edge and leaves the seed alone. The
        // normal is fixed at +y, whatever the transform.
        Vec3 p[4] = {P(d0 * ri + Vec3(0, y, 0)), P(d0 * ro + Vec3(0, y, 0)), P(d1 * ro + Vec3(0, y, 0)),
                     P(d1 * ri + Vec3(0, y, 0))};
        Vec4 c[4] = {inner, outer, outer, inner};
        uint32_t base = static_cast<uint32_t>(m_Mesh.positions.size());
        for (int k = 0; k < 4; ++k) {
            m_Mesh.positions.push_back(p[k]);
            m_Mesh.normals.push_back(Vec3(0.f, 1.f, 0.f));
            m_Mesh.colors.push_back(c[k]);
        }
        m_Mesh.indices.insert(m_Mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

sk::MeshPtr MeshBuilder::Build(std::string name) {
    auto mesh = std::make_shared<sk::Mesh>();
    mesh->name = std::move(name);
    BuildInto(*mesh);
    return mesh;
}

// Replaces the target's geometry and touches none of its other fields.
void MeshBuilder::BuildInto(sk::Mesh& mesh) {
    mesh.positions = std::move(m_Mesh.positions);
    mesh.normals = std::move(m_Mesh.normals);
    mesh.colors = std::move(m_Mesh.colors);
    mesh.indices = std::move(m_Mesh.indices);
    // New faces number their indices from the count of stored positions, so the next mesh must
    // start from empty arrays. Transform, jitter and the advanced seed carry over to it.
    m_Mesh = sk::Mesh();
}

}  // namespace art
