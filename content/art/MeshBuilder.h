#pragma once
#include <cstdint>
#include <string>

#include "platform/core/Math.h"
#include "platform/render/Mesh.h"

namespace art {

// Builds flat-shaded low-poly meshes from boxes, cylinders, cones and spheres. Every face gets
// its own vertices (hard edges) and a slight colour variation, which gives the faceted look.
class MeshBuilder {
public:
    explicit MeshBuilder(uint32_t seed = 1) : m_Seed(seed) {}

    // Transform applied to everything added after it (model space of the part).
    void SetTransform(const sk::Mat4& m) { m_Xf = m; }
    void ResetTransform() { m_Xf = sk::Mat4(1.f); }
    // Random brightness change per face, 0 for none.
    void SetJitter(float amount) { m_Jitter = amount; }

    void Tri(sk::Vec3 a, sk::Vec3 b, sk::Vec3 c, sk::Vec4 color);
    // Corners counter-clockwise seen from the front.
    void Quad(sk::Vec3 a, sk::Vec3 b, sk::Vec3 c, sk::Vec3 d, sk::Vec4 color);
    void Box(sk::Vec3 center, sk::Vec3 size, sk::Vec4 color);
    // A box whose top face is `top` coloured (grass on dirt, a lid).
    void Box(sk::Vec3 center, sk::Vec3 size, sk::Vec4 color, sk::Vec4 top);
    // A box narrower at the top (x and z of the top face scaled by `taper`).
    void TaperedBox(sk::Vec3 center, sk::Vec3 size, float taper, sk::Vec4 color);
    // Along +y from `base`; `radiusTop` 0 makes a cone.
    void Cylinder(sk::Vec3 base, float radius, float height, int segments, sk::Vec4 color,
                  float radiusTop = -1.f, bool caps = true);
    void Sphere(sk::Vec3 center, sk::Vec3 radii, int segments, int rings, sk::Vec4 color);
    // Flat annulus in the x/z plane at height y, facing up.
    void Ring(float y, float inner, float outer, int segments, sk::Vec4 color);
    void Disc(float y, float radius, int segments, sk::Vec4 color);
    // An annulus whose colour (alpha included) runs from `inner` to `outer` across its width.
    void RingGradient(float y, float innerRadius, float outerRadius, int segments, sk::Vec4 inner,
                      sk::Vec4 outer);

    sk::MeshPtr Build(std::string name);
    // The same into a mesh that exists already (one made when drawn), keeping its name and id.
    void BuildInto(sk::Mesh& mesh);
    size_t VertexCount() const { return m_Mesh.positions.size(); }

private:
    sk::Vec4 Vary(sk::Vec4 c);
    sk::Vec3 P(sk::Vec3 p) const { return sk::Vec3(m_Xf * sk::Vec4(p, 1.f)); }

    sk::Mesh m_Mesh;
    sk::Mat4 m_Xf{1.f};
    float m_Jitter = 0.05f;
    uint32_t m_Seed;
};

// Colours from 0..255 components.
inline sk::Vec4 Rgb(int r, int g, int b, int a = 255) {
    return sk::Vec4(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                    static_cast<float>(a)) /
           255.f;
}

// Small deterministic hash noise in 0..1, for layouts that look random but never change.
float Hash01(uint32_t x);

}  // namespace art
