/*
 * Holds the shader texts as string constants, to be compiled in pairs. The four mesh looks share
 * kMeshVs and differ only in the fragment shader, whose inputs must match its outputs by name and
 * type. Particles, sky and interface each have a pair of their own. Uniforms are looked up by name
 * and attributes fixed by location, so a rename or a new location here needs the same change in
 * the code that feeds them.
 */
#pragma once
// GLSL ES 3.00 sources of the renderer's programs. Mesh programs share one vertex layout:
// 0 position, 1 normal, 2 colour; per instance 3-6 the model matrix, 7 colour, 8 parameters.

namespace sk::shaders {

// Dividing the normal by the squared column lengths and then applying the matrix leaves it scaled
// by the inverse. With a scale of (2,1,1), the normal (1,1,0) becomes (0.25,1,0) and then
// (0.5,1,0), still at right angles to the stretched surface. This holds for rotation and scale,
// not for shear, and the result is not of unit length. The lower bound avoids dividing by zero
// when an axis is scaled to nothing. vLocal stays untransformed because the ring and shadow
// shaders draw their shapes in mesh space.
inline constexpr const char* kMeshVs = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iParams;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec3 vLocal;
out vec4 vParams;
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 w = m * vec4(aPos, 1.0);
    vWorld = w.xyz;
    // Inverse transpose of a rotation-and-scale matrix without a full inverse.
    vec3 s2 = vec3(dot(iM0.xyz, iM0.xyz), dot(iM1.xyz, iM1.xyz), dot(iM2.xyz, iM2.xyz));
    vNormal = mat3(m) * (aNormal / max(s2, vec3(1e-8)));
    vColor = aColor * iColor;
    vLocal = aPos;
    vParams = iParams;
    gl_Position = uViewProj * w;
}
)";

// uLightDir points from the light into the scene and must have unit length. Normals of back faces
// are turned round, since lit meshes are also drawn unculled; this depends on the front-face
// setting matching the mirrored view. vParams.x adds a highlight and some brightness, and
// vParams.y fades the lighting out towards the plain colour. Fog comes last and so covers unlit
// colour too: with start 20, end 60 and amount 0.8, a point 40 away takes 40 percent of the fog
// colour. The 0.001 keeps equal start and end from dividing by zero.
inline constexpr const char* kLitFs = R"(#version 300 es
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec3 vLocal;
in vec4 vParams;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform float uAmbient;
uniform vec3 uEye;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform float uFogAmount;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 l = -uLightDir;
    float ndl = max(dot(n, l), 0.0);
    // Hemisphere ambient: sky from above, the ground's bounce from below.
    vec3 hemi = mix(uGround, uSky, n.y * 0.5 + 0.5);
    vec3 base = vColor.rgb;
    vec3 c = base * (hemi * uAmbient + uLightColor * ndl * (1.0 - uAmbient * 0.35));
    vec3 v = normalize(uEye - vWorld);
    vec3 h = normalize(v + l);
    float specular = pow(max(dot(n, h), 0.0), 24.0) * vParams.x;
    c += uLightColor * specular * 0.9 + base * vParams.x * 0.15;
    c = mix(c, base, clamp(vParams.y, 0.0, 1.0));
    float d = length(uEye - vWorld);
    float f = clamp((d - uFogStart) / max(uFogEnd - uFogStart, 0.001), 0.0, 1.0);
    c = mix(c, uFogColor, f * uFogAmount);
    fragColor = vec4(c, vColor.a);
}
)";

// Gives the vertex colour times the instance colour, with neither light nor fog. It also draws the
// stencil openings, where colour writes are off and only the covered pixels count.
inline constexpr const char* kUnlitFs = R"(#version 300 es
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec3 vLocal;
in vec4 vParams;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Annulus around local y: filled clockwise (seen from above, camera looking towards +z, +x to
// its right) from local +z over the share vParams.x.
inline constexpr const char* kRingOverlayFs = R"(#version 300 es
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec3 vLocal;
in vec4 vParams;
out vec4 fragColor;
void main() {
    float a = atan(vLocal.x, vLocal.z);
    float share = fract(a / 6.2831853 + 1.0);
    float progress = vParams.x;
    bool filled = progress >= 0.999 || (progress > 0.0 && share <= progress);
    vec4 track = vec4(1.0, 1.0, 1.0, 0.35);
    vec4 c = filled ? vec4(vColor.rgb, max(vColor.a, 0.9)) : track;
    fragColor = c;
}
)";

// A soft round blob on a quad of local x, z in -1..1.
inline constexpr const char* kShadowFs = R"(#version 300 es
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec3 vLocal;
in vec4 vParams;
out vec4 fragColor;
void main() {
    float r = length(vLocal.xz);
    float a = vColor.a * (1.0 - smoothstep(0.5, 1.0, r));
    fragColor = vec4(0.05, 0.08, 0.02, a);
}
)";

// Camera-facing quads: per instance the centre (iM0.xyz), size (iM0.w), rotation (iM1.x) and
// colour.
inline constexpr const char* kParticleVs = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 7) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
out vec2 vUv;
out vec4 vColor;
void main() {
    float c = cos(iM1.x), s = sin(iM1.x);
    vec2 p = vec2(c * aPos.x - s * aPos.z, s * aPos.x + c * aPos.z);
    vec3 w = iM0.xyz + (uCamRight * p.x + uCamUp * p.y) * iM0.w * 0.5;
    vUv = aPos.xz;
    vColor = iColor;
    gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// vUv runs from -1 to 1, so r is 1 at the middle of each side and about 1.41 in the corners, which
// end up fully transparent. The disc is solid up to 0.55 and then fades. The centre is mixed 35
// percent towards white, less and less up to r 0.5: pure red becomes (1, 0.35, 0.35) in the
// middle.
inline constexpr const char* kParticleFs = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
    float r = length(vUv);
    float a = 1.0 - smoothstep(0.55, 1.0, r);
    vec3 c = mix(vColor.rgb, vec3(1.0), (1.0 - smoothstep(0.0, 0.5, r)) * 0.35);
    fragColor = vec4(c, vColor.a * a);
}
)";

// The sky behind everything: a full-screen triangle coloured by the height of the view ray.
inline constexpr const char* kSkyVs = R"(#version 300 es
layout(location = 0) in vec2 aPos;
out vec2 vNdc;
void main() {
    vNdc = aPos;
    gl_Position = vec4(aPos, 1.0, 1.0);
}
)";

// Takes the pixel back to the world on the near and the far plane; the difference is the view ray,
// with the camera's position cancelled out. The division by w is needed because the inverse of a
// perspective matrix does not give w as 1. Rays at or below -0.02 get the horizon colour and those
// from 0.45 up the zenith; a height of 0.215 lies halfway and mixes both equally.
inline constexpr const char* kSkyFs = R"(#version 300 es
precision highp float;
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uZenith;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() {
    vec4 a = uInvViewProj * vec4(vNdc, -1.0, 1.0);
    vec4 b = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
    float t = smoothstep(-0.02, 0.45, dir.y);
    fragColor = vec4(mix(uHorizon, uZenith, t), 1.0);
}
)";

// The interface: filled shapes (rectangles, rounded rectangles, circles, with a horizontal,
// vertical or radial fill) and glyph quads from the fonts' signed-distance atlases (with an
// optional soft dark outline), one vertex layout for both (UiBatch), so that a space's elements
// are drawn with one call. Both looks are worked out for every fragment and the element's own
// picked, so that neither's derivatives depend on the other.
inline constexpr const char* kUiVs = R"(#version 300 es
layout(location = 0) in vec2 aPos;   // a shape's corner, 0..1 over aRect; a glyph's position
layout(location = 1) in vec4 aRect;  // x, y, width, height (drawn area, margin included)
layout(location = 2) in vec4 aA;     // a shape's rectangle; a glyph's outline colour
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aB;     // kind, radius, fill, amount; a glyph's u, v, depth, font
layout(location = 5) in vec4 aC;     // 0 shape, 1 glyph; fill origin, clockwise
uniform mat4 uMvp;
out vec2 vPx;
out vec2 vUv;
flat out vec4 vA;
flat out vec4 vColor;
flat out vec4 vB;
flat out vec4 vC;
void main() {
    vPx = aRect.xy + aPos * aRect.zw;
    vUv = aB.xy;
    vA = aA;
    vColor = aColor;
    vB = aB;
    vC = aC;
    gl_Position = uMvp * vec4(vPx, 0.0, 1.0);
}
)";

// Shape works from a signed distance, negative inside, and fades over about one pixel around zero.
// The radius is held to half the shorter side: 30 on a 100 by 40 rectangle becomes 20. A partial
// fill cuts away what lies beyond `amount`; a radial one from the bottom, clockwise, at 0.5 keeps
// the left half. Kinds and origins arrive as floats, hence the comparisons halfway between whole
// numbers. In Glyph the letter's edge is at 0.5 and the outline's at 0.5 minus depth, so a depth
// of 0.2 carries it out to 0.3.
inline constexpr const char* kUiFs = R"(#version 300 es
precision highp float;
in vec2 vPx;
in vec2 vUv;
flat in vec4 vA;
flat in vec4 vColor;
flat in vec4 vB;
flat in vec4 vC;
uniform sampler2D uAtlas[2];  // regular, bold
out vec4 fragColor;
vec4 Shape() {
    vec4 shapeRect = vA;
    vec2 size = shapeRect.zw;
    vec2 c = shapeRect.xy + size * 0.5;
    vec2 p = vPx - c;
    float kind = vB.x, radius = vB.y, fill = vB.z, amount = vB.w;
    float d;
    if (kind > 1.5) {
        d = length(p) - min(size.x, size.y) * 0.5;
    } else {
        float r = kind > 0.5 ? min(radius, min(size.x, size.y) * 0.5) : 0.0;
        vec2 q = abs(p) - (size * 0.5 - vec2(r));
        d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    }
    float aa = max(fwidth(d), 1e-4);
    float a = clamp(0.5 - d / aa, 0.0, 1.0);
    if (amount < 0.9999) {
        vec2 t = (vPx - shapeRect.xy) / max(size, vec2(1e-4));
        float origin = vC.y;
        float keep;
        if (fill < 0.5) {
            float x = origin > 0.5 && origin < 1.5 ? 1.0 - t.x : t.x;
            keep = step(x, amount);
        } else if (fill < 1.5) {
            float y = origin > 0.5 && origin < 1.5 ? 1.0 - t.y : t.y;
            keep = step(y, amount);
        } else {
            // Angle from the origin side (0 bottom, 1 right, 2 top, 3 left), clockwise or not.
            float start = origin < 0.5 ? -1.5707963 : origin < 1.5 ? 0.0 : origin < 2.5 ? 1.5707963 : 3.1415927;
            float ang = atan(p.y, p.x) - start;
            if (vC.z > 0.5) ang = -ang;
            float share = fract(ang / 6.2831853 + 1.0);
            keep = step(share, amount);
        }
        a *= keep;
    }
    return vec4(vColor.rgb, vColor.a * a);
}
vec4 Glyph() {
    float regular = texture(uAtlas[0], vUv).r, bold = texture(uAtlas[1], vUv).r;
    float d = vB.w > 0.5 ? bold : regular;
    float depth = vB.z;
    vec4 outline = vA;
    float w = clamp(fwidth(d) * 0.7, 0.01, 0.25);
    float fill = smoothstep(0.5 - w, 0.5 + w, d);
    float edge = smoothstep(0.5 - depth - w, 0.5 - depth + w, d) * outline.a;
    vec3 rgb = mix(outline.rgb, vColor.rgb, fill);
    return vec4(rgb, max(fill, edge) * vColor.a);
}
void main() {
    vec4 shape = Shape();
    vec4 glyph = Glyph();
    fragColor = vC.x > 0.5 ? glyph : shape;
}
)";

}  // namespace sk::shaders
