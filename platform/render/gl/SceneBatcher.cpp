// SceneBatcher: the scene cache, the world matrices (all of them, or those under what changed),
// the view and the sun. Its kept instances are in SceneBatcherInstances.cpp.
#include "platform/render/gl/SceneBatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/physics/DrawnFollower.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/gl/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace sk {
namespace {

// Translation * rotation * scale, built directly (the general matrix products are the bulk of a
// frame's CPU time with thousands of units).
Mat4 LocalTrs(const Transform& t) {
    glm::mat3 r = glm::mat3_cast(t.LocalRotation());
    Vec3 s = t.LocalScale();
    Vec3 p = t.LocalPosition();
    return Mat4(Vec4(r[0] * s.x, 0.f), Vec4(r[1] * s.y, 0.f), Vec4(r[2] * s.z, 0.f), Vec4(p, 1.f));
}

// Product of two affine matrices (last row 0 0 0 1).
Mat4 AffineMul(const Mat4& a, const Mat4& b) {
    Mat4 m;
    for (int c = 0; c < 4; ++c) {
        Vec3 v = Vec3(a[0]) * b[c][0] + Vec3(a[1]) * b[c][1] + Vec3(a[2]) * b[c][2];
        if (c == 3) v += Vec3(a[3]);
        m[c] = Vec4(v, c == 3 ? 1.f : 0.f);
    }
    return m;
}

}  // namespace

Pass PassOf(const std::string& shader) {
    if (shader == "lit" || shader.empty()) return Pass::Lit;
    if (shader == "ground") return Pass::Ground;
    if (shader == "unlit") return Pass::Unlit;
    if (shader == "ring_overlay") return Pass::RingOverlay;
    if (shader == "stencil_mask") return Pass::StencilMask;
    if (shader == "stencil_inside") return Pass::StencilInside;
    return Pass::Lit;
}

void SceneBatcher::ResetInstances() {
    for (Batch& b : m_Batches) {
        b.instances.clear();
        b.owners.clear();
    }
    m_ShadowInstances.clear();
    m_ShadowOwner.clear();
    m_Slots.clear();
    m_MaterialUses.clear();
    m_MaterialUseIndex.clear();
    m_MeshUses.clear();
    m_MeshUseIndex.clear();
    m_GroundRenderers.clear();
    m_HasGround = false;
    m_GroundY = 0.f;
    m_Written.clear();
    m_Restructured = true;
}

void SceneBatcher::ComputeWorld(size_t i) {
    const Node& n = m_Nodes[i];
    Mat4 local = LocalTrs(*m_Links[i].transform);
    Mat4& world = m_NodeWorld[i];
    world = n.parent >= 0 ? AffineMul(m_NodeWorld[static_cast<size_t>(n.parent)], local) : local;
    // Drawn poses: children follow through their parent's matrix. (A body under another
    // interpolated body would be shifted twice; the game has none.)
    for (int d = n.firstDrawn; d < n.firstDrawn + n.drawn; ++d) {
        const Drawn& dr = m_Drawn[static_cast<size_t>(d)];
        if (dr.follower) {
            world[3] += Vec4(dr.follower->DrawnOffset(), 0.f);
            continue;
        }
        // Between two equal step poses a body is drawn where it is.
        if (!dr.body->Gliding() || !dr.body->Enabled()) continue;
        const Transform& t = dr.body->transform();
        Vec3 p0 = t.Position(), p1 = dr.body->RenderPosition();
        Quat q0 = t.Rotation(), q1 = dr.body->RenderRotation();
        if (p0 == p1 && q0 == q1) continue;
        // Moves the logic pose onto the drawn one, in world space: T(p1) R(q1 q0^-1) T(-p0).
        Mat4 shift = glm::translate(Mat4(1.f), p1) * glm::mat4_cast(q1 * glm::inverse(q0)) *
                     glm::translate(Mat4(1.f), -p0);
        world = AffineMul(shift, world);
    }
}

void SceneBatcher::ComputeNewNodes() {
    // Parents were made before their children, so each world follows its parent's; a node
    // listed twice (made again) is right from its last time on.
    for (int i : m_NewNodes) {
        const Node& n = m_Nodes[static_cast<size_t>(i)];
        if (!m_Links[static_cast<size_t>(i)].transform) continue;  // gone again
        ComputeWorld(static_cast<size_t>(i));
        for (int r = 0; r < n.renderers; ++r) WriteRenderer(n.firstRenderer + r);
        for (int d = n.firstDrawn; d < n.firstDrawn + n.drawn; ++d) {
            const Drawn& dr = m_Drawn[static_cast<size_t>(d)];
            const bool gliding = dr.follower || (dr.body->Enabled() && dr.body->Gliding());
            if (gliding && !m_IsGliding[static_cast<size_t>(d)]) {
                m_IsGliding[static_cast<size_t>(d)] = 1;
                m_Gliding.push_back(d);
            }
        }
    }
    m_NewNodes.clear();
}

void SceneBatcher::RecomputeSubtree(int node) {
    const Node& n = m_Nodes[static_cast<size_t>(node)];
    m_SubtreeFrame[static_cast<size_t>(node)] = m_Frame;
    ComputeWorld(static_cast<size_t>(node));
    for (int r = 0; r < n.renderers; ++r) WriteRenderer(n.firstRenderer + r);
    for (int c = m_Links[static_cast<size_t>(node)].firstChild; c >= 0;
         c = m_Links[static_cast<size_t>(c)].next)
        RecomputeSubtree(c);
}

void SceneBatcher::VisitChanged(int node, bool recompute) {
    const Node& n = m_Nodes[static_cast<size_t>(node)];
    const Transform& t = *m_Links[static_cast<size_t>(node)].transform;
    // A subtree whose tree stamp has not moved on is skipped whole.
    if (!recompute && t.TreeStamp() <= m_LastClock) return;
    const bool world = recompute || t.OwnStamp() > m_LastClock;
    if (world) {
        m_SubtreeFrame[static_cast<size_t>(node)] = m_Frame;
        ComputeWorld(static_cast<size_t>(node));
    }
    // Its renderers: moved, or shown, hidden or given another mesh or material.
    for (int r = 0; r < n.renderers; ++r) WriteRenderer(n.firstRenderer + r);
    // A body that a step moved glides from now on.
    for (int d = n.firstDrawn; d < n.firstDrawn + n.drawn; ++d) {
        const Drawn& dr = m_Drawn[static_cast<size_t>(d)];
        if (!m_IsGliding[static_cast<size_t>(d)] && (dr.follower || dr.body->Gliding())) {
            m_IsGliding[static_cast<size_t>(d)] = 1;
            m_Gliding.push_back(d);
        }
    }
    const uint64_t last = m_LastClock;
    for (int c = m_Links[static_cast<size_t>(node)].firstChild; c >= 0;) {
        const NodeLinks& child = m_Links[static_cast<size_t>(c)];
        // Looked at here, without the call, for the many children that did not change.
        if (world || child.transform->TreeStamp() > last) VisitChanged(c, world);
        c = child.next;
    }
}

void SceneBatcher::UpdateChanged() {
    ++m_Frame;
    m_SubtreeFrame.resize(m_Nodes.size(), 0);
    for (int r = m_FirstRoot; r >= 0; r = m_Links[static_cast<size_t>(r)].next) VisitChanged(r, false);
    // Gliding bodies and followers move on every frame; one that stopped is drawn once more
    // where it stands, then left alone.
    std::sort(m_Gliding.begin(), m_Gliding.end());
    size_t kept = 0;
    for (int d : m_Gliding) {
        const Drawn& dr = m_Drawn[static_cast<size_t>(d)];
        if (dr.node < 0) {  // its node went
            m_IsGliding[static_cast<size_t>(d)] = 0;
            continue;
        }
        // Moved by a step or from outside, it was drawn afresh with its subtree already.
        if (m_SubtreeFrame[static_cast<size_t>(dr.node)] != m_Frame) RecomputeSubtree(dr.node);
        if (dr.follower || (dr.body->Enabled() && dr.body->Gliding()))
            m_Gliding[kept++] = d;
        else
            m_IsGliding[static_cast<size_t>(d)] = 0;
    }
    m_Gliding.resize(kept);
    // Materials edited since the last frame.
    if (Material::Clock() != m_LastMaterialClock) {
        for (size_t u = 0; u < m_MaterialUses.size(); ++u) {
            MaterialUse& use = m_MaterialUses[u];
            const MaterialPtr material = use.material.lock();
            if (!material || material->Version() == use.version) continue;
            use.version = material->Version();
            const std::vector<int> renderers = use.renderers;
            for (int ri : renderers)
                if (m_Slots[static_cast<size_t>(ri)].material == material.get()) WriteRenderer(ri);
        }
    }
    // Meshes filled or edited since.
    for (size_t u = 0; u < m_MeshUses.size(); ++u) {
        MeshUse& use = m_MeshUses[u];
        const MeshPtr mesh = use.mesh.lock();
        if (!mesh) continue;
        mesh->Ensure();
        if (mesh->Version() == use.version) continue;
        use.version = mesh->Version();
        use.bounds = BoundsOf(mesh);
        const std::vector<int> renderers = use.renderers;
        for (int ri : renderers)
            if (m_Slots[static_cast<size_t>(ri)].mesh == mesh.get()) WriteRenderer(ri);
    }
}

const Mat4* SceneBatcher::DrawnWorld(const GameObject& object) const {
    auto it = m_NodeOf.find(&object);
    return it != m_NodeOf.end() ? &m_NodeWorld[static_cast<size_t>(it->second)] : nullptr;
}

void SceneBatcher::ChooseView(int width, int height) {
    // The main camera's rule, over this scene's cameras in hierarchy order.
    Camera* cam = Camera::FirstMain(m_Cameras);
    int camNode = -1;
    for (size_t i = 0; i < m_Cameras.size() && cam; ++i)
        if (m_Cameras[i] == cam) camNode = m_CameraNode[i];
    float aspect = static_cast<float>(width) / static_cast<float>(std::max(1, height));
    if (cam) {
        // Seen from where the camera is drawn: a camera on an interpolated body (or on a rig
        // following one) moves with it.
        const Mat4& w = m_NodeWorld[static_cast<size_t>(camNode)];
        m_Eye = Vec3(w[3]);
        Vec3 fwd = SafeNormalize(Vec3(w[2]));
        Vec3 up = SafeNormalize(Vec3(w[1]));
        if (glm::length(fwd) < 0.5f || glm::length(up) < 0.5f) {
            m_Eye = cam->transform().Position();
            m_View = cam->ViewMatrix();
        } else {
            m_View = glm::scale(Mat4(1.f), Vec3(-1.f, 1.f, 1.f)) * glm::lookAt(m_Eye, m_Eye + fwd, up);
        }
        m_Proj = glm::perspective(glm::radians(cam->FieldOfView), aspect, cam->NearClip, cam->FarClip);
        m_Clear = cam->ClearColor;
        m_FogColor = cam->FogColor;
        m_Fog = Vec3(cam->FogStart, cam->FogEnd, cam->FogAmount);
    } else {
        m_Eye = Vec3(0.f, 20.f, -16.f);
        m_View = glm::scale(Mat4(1.f), Vec3(-1.f, 1.f, 1.f)) * glm::lookAt(m_Eye, Vec3(0.f, 0.f, 4.f), kUp);
        m_Proj = glm::perspective(glm::radians(60.f), aspect, 0.3f, 500.f);
        static const Camera defaults;
        m_Clear = defaults.ClearColor;
        m_FogColor = defaults.FogColor;
        m_Fog = Vec3(defaults.FogStart, defaults.FogEnd, defaults.FogAmount);
    }
    m_ViewProj = m_Proj * m_View;
}

void SceneBatcher::ChooseLight() {
    DirectionalLight* light = nullptr;
    for (DirectionalLight* l : m_Lights)
        if (l->Enabled()) {
            light = l;
            break;
        }
    if (light) {
        m_LightDir = SafeNormalize(light->transform().Forward());
        if (glm::length(m_LightDir) < 0.5f) m_LightDir = Vec3(0, -1, 0);
        m_LightColor = light->Color * light->Intensity;
        m_Ambient = light->Ambient;
        m_SkyAmbient = light->SkyAmbient;
        m_GroundAmbient = light->GroundAmbient;
    } else {
        m_LightDir = glm::normalize(Vec3(-0.35f, -0.85f, 0.4f));
        m_LightColor = Vec3(1.f, 0.97f, 0.9f);
        static const DirectionalLight defaults;
        m_Ambient = defaults.Ambient;
        m_SkyAmbient = defaults.SkyAmbient;
        m_GroundAmbient = defaults.GroundAmbient;
    }
}

void SceneBatcher::Prepare(Scene* scene, int width, int height, RenderStats& stats) {
    const uint64_t rebuilds = m_Rebuilds;
    RefreshCache(scene);
    const bool fresh = m_Rebuilds != rebuilds;
    m_ParticleInstances.clear();
    ChooseLight();
    // What came since the last frame, then (when the rest was kept) what changed in it.
    ComputeNewNodes();
    if (!fresh) UpdateChanged();
    // A moved sun or ground moves every shadow.
    if (m_ShadowsStale || m_LightDir != m_ShadowLightDir || m_GroundY != m_ShadowGroundY) {
        m_ShadowsStale = false;
        m_ShadowLightDir = m_LightDir;
        m_ShadowGroundY = m_GroundY;
        for (int ri = 0; ri < static_cast<int>(m_Slots.size()); ++ri) UpdateShadow(ri);
    }
    m_LastClock = Transform::Clock();
    m_LastMaterialClock = Material::Clock();
    ChooseView(width, height);

    // Particles: camera-facing quads.
    m_Particles.Collect([&](Vec3 pos, float size, float rotation, Vec4 color) {
        Instance& inst = m_ParticleInstances.emplace_back();
        std::memset(&inst, 0, sizeof inst);
        inst.m[0] = pos.x;
        inst.m[1] = pos.y;
        inst.m[2] = pos.z;
        inst.m[3] = size;
        inst.m[4] = rotation;
        std::memcpy(inst.color, &color, sizeof inst.color);
    });
    AssembleUpload(stats);

    // Batches left empty for a while let their meshes go; the GPU copies follow when the
    // renderer purges its mesh cache.
    if (++m_PurgeCountdown >= kPurgePeriod) {
        m_PurgeCountdown = 0;
        DropEmptyBatches();
    }
}

}  // namespace sk
