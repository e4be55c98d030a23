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

// A renderer joins the users of a mesh or material; renderers that went over to another are
// dropped once they outnumber the renderers there are, so the list never grows without end.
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

bool SceneBatcher::RefreshCache(Scene* scene) {
    GameObject* first = scene && !scene->Roots().empty() ? &scene->Roots().front()->gameObject() : nullptr;
    size_t rootCount = scene ? scene->Roots().size() : 0;
    if (scene == m_CachedScene && scene && scene->Generation() == m_CachedGeneration &&
        m_CachedFirstRoot.Get() == first && rootCount == m_CachedRootCount)
        return false;
    m_CachedScene = scene;
    m_CachedGeneration = scene ? scene->Generation() : ~0ull;
    m_CachedFirstRoot = first;
    m_CachedRootCount = rootCount;
    m_Renderers.clear();
    m_RendererNode.clear();
    m_Nodes.clear();
    m_NodeParent.clear();
    m_Drawn.clear();
    m_Cameras.clear();
    m_CameraNode.clear();
    m_Lights.clear();
    m_Canvases.clear();
    m_WorldUi.clear();
    m_WorldUiNode.clear();
    m_Particles.Clear();
    m_NodeRenderer.clear();
    m_NodeRenderers.clear();
    if (!scene) {
        FinishCache();
        return true;
    }
    // Depth first in hierarchy order, active objects only (activation changes bump the
    // scene's generation, so the lists stay valid until then).
    struct Visit {
        Transform* t;
        bool underCanvas;
        int parent;
    };
    std::vector<Visit> stack;
    for (auto it = scene->Roots().rbegin(); it != scene->Roots().rend(); ++it)
        stack.push_back({*it, false, -1});
    while (!stack.empty()) {
        auto [t, underCanvas, parent] = stack.back();
        stack.pop_back();
        GameObject& o = t->gameObject();
        if (!o.ActiveSelf() || o.IsDestroyed()) continue;
        const int node = static_cast<int>(m_Nodes.size());
        m_Nodes.push_back(t);
        m_NodeParent.push_back(parent);
        m_NodeRenderer.push_back(static_cast<int>(m_Renderers.size()));
        bool canvasHere = false;
        bool rectHere = false;
        RectTransform* rect = nullptr;
        for (auto& c : o.Components()) {
            if (!underCanvas && dynamic_cast<Canvas*>(c.get())) canvasHere = true;
            if (auto* rt = dynamic_cast<RectTransform*>(c.get())) {
                rectHere = true;
                rect = rt;
            }
        }
        for (auto& c : o.Components()) {
            Component* comp = c.get();
            if (auto* mr = dynamic_cast<MeshRenderer*>(comp)) {
                if (!underCanvas) {
                    m_Renderers.push_back(mr);
                    m_RendererNode.push_back(node);
                }
            } else if (auto* cam = dynamic_cast<Camera*>(comp)) {
                m_Cameras.push_back(cam);
                m_CameraNode.push_back(node);
            } else if (auto* light = dynamic_cast<DirectionalLight*>(comp)) {
                m_Lights.push_back(light);
            } else if (auto* canvas = dynamic_cast<Canvas*>(comp)) {
                if (canvasHere) m_Canvases.push_back(canvas);
            } else if (auto* body = dynamic_cast<RigidBody*>(comp)) {
                if (!underCanvas) m_Drawn.push_back({node, body, nullptr});
            } else if (auto* follower = dynamic_cast<DrawnFollower*>(comp)) {
                if (!underCanvas) m_Drawn.push_back({node, nullptr, follower});
            } else {
                m_Particles.Consider(comp);
            }
        }
        // A rectangle outside any canvas whose parent is no rectangle: a panel in the 3D scene
        // (a label lying on the ground, say).
        if (rect && !underCanvas && !canvasHere && !rect->ParentRect()) {
            m_WorldUi.push_back(rect);
            m_WorldUiNode.push_back(node);
        }
        m_NodeRenderers.push_back(static_cast<int>(m_Renderers.size()) - m_NodeRenderer.back());
        const auto& kids = t->Children();
        bool ui = underCanvas || canvasHere || (!underCanvas && rectHere);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, ui, node});
    }
    FinishCache();
    return true;
}

void SceneBatcher::FinishCache() {
    const size_t n = m_Nodes.size();
    m_SubtreeEnd.resize(n);
    for (size_t i = 0; i < n; ++i) m_SubtreeEnd[i] = static_cast<int>(i) + 1;
    for (size_t i = n; i-- > 0;)
        if (int p = m_NodeParent[i]; p >= 0)
            m_SubtreeEnd[static_cast<size_t>(p)] =
                std::max(m_SubtreeEnd[static_cast<size_t>(p)], m_SubtreeEnd[i]);
    m_NodeDrawn.assign(n, -1);
    for (size_t d = m_Drawn.size(); d-- > 0;)
        m_NodeDrawn[static_cast<size_t>(m_Drawn[d].node)] = static_cast<int>(d);
    m_Recompute.assign(n, 0);
    m_IsGliding.assign(m_Drawn.size(), 0);
    m_Gliding.clear();
    ResetInstances();
}

void SceneBatcher::ResetInstances() {
    for (Batch& b : m_Batches) {
        b.instances.clear();
        b.owners.clear();
    }
    m_ShadowInstances.clear();
    m_ShadowOwner.clear();
    m_Slots.assign(m_Renderers.size(), Slot{});
    m_MaterialUses.clear();
    m_MaterialUseIndex.clear();
    m_MeshUses.clear();
    m_MeshUseIndex.clear();
    m_GroundRenderers.clear();
    m_HasGround = false;
    m_GroundY = 0.f;
    m_LayoutChanged = true;
}

void SceneBatcher::ComputeWorld(size_t i) {
    const int p = m_NodeParent[i];
    Mat4 local = LocalTrs(*m_Nodes[i]);
    Mat4& world = m_NodeWorld[i];
    world = p >= 0 ? AffineMul(m_NodeWorld[static_cast<size_t>(p)], local) : local;
    // Drawn poses: children follow through their parent's matrix. (A body under another
    // interpolated body would be shifted twice; the game has none.)
    for (int d = m_NodeDrawn[i]; d >= 0 && d < static_cast<int>(m_Drawn.size()) &&
                                 m_Drawn[static_cast<size_t>(d)].node == static_cast<int>(i);
         ++d) {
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

void SceneBatcher::ComputeWorlds() {
    m_NodeWorld.resize(m_Nodes.size());
    for (size_t i = 0; i < m_Nodes.size(); ++i) ComputeWorld(i);
    for (size_t d = 0; d < m_Drawn.size(); ++d) {
        const Drawn& dr = m_Drawn[d];
        const bool gliding = dr.follower || (dr.body->Enabled() && dr.body->Gliding());
        if (gliding && !m_IsGliding[d]) {
            m_IsGliding[d] = 1;
            m_Gliding.push_back(static_cast<int>(d));
        }
    }
    for (int ri = 0; ri < static_cast<int>(m_Renderers.size()); ++ri) WriteRenderer(ri);
}

void SceneBatcher::RecomputeSubtree(size_t node) {
    const size_t end = static_cast<size_t>(m_SubtreeEnd[node]);
    for (size_t i = node; i < end; ++i) {
        ComputeWorld(i);
        m_Recompute[i] = 0;
        const int first = m_NodeRenderer[i];
        for (int r = 0; r < m_NodeRenderers[i]; ++r) WriteRenderer(first + r);
    }
}

void SceneBatcher::UpdateChanged() {
    const size_t n = m_Nodes.size();
    // Transforms: a subtree whose tree stamp has not moved on is skipped whole.
    for (size_t i = 0; i < n;) {
        const Transform& t = *m_Nodes[i];
        if (!m_Recompute[i] && t.TreeStamp() <= m_LastClock) {
            i = static_cast<size_t>(m_SubtreeEnd[i]);
            continue;
        }
        const bool world = m_Recompute[i] || t.OwnStamp() > m_LastClock;
        if (world) {
            ComputeWorld(i);
            for (size_t c = i + 1; c < static_cast<size_t>(m_SubtreeEnd[i]);
                 c = static_cast<size_t>(m_SubtreeEnd[c]))
                m_Recompute[c] = 1;
        }
        m_Recompute[i] = 0;
        // Its renderers: moved, or shown, hidden or given another mesh or material.
        const int first = m_NodeRenderer[i];
        for (int r = 0; r < m_NodeRenderers[i]; ++r) WriteRenderer(first + r);
        // A body that a step moved glides from now on.
        for (int d = m_NodeDrawn[i]; d >= 0 && d < static_cast<int>(m_Drawn.size()) &&
                                     m_Drawn[static_cast<size_t>(d)].node == static_cast<int>(i);
             ++d) {
            const Drawn& dr = m_Drawn[static_cast<size_t>(d)];
            if (!m_IsGliding[static_cast<size_t>(d)] && (dr.follower || dr.body->Gliding())) {
                m_IsGliding[static_cast<size_t>(d)] = 1;
                m_Gliding.push_back(d);
            }
        }
        ++i;
    }
    // Gliding bodies and followers move on every frame; one that stopped is drawn once more
    // where it stands, then left alone.
    std::sort(m_Gliding.begin(), m_Gliding.end());
    size_t kept = 0;
    for (int d : m_Gliding) {
        const Drawn& dr = m_Drawn[static_cast<size_t>(d)];
        RecomputeSubtree(static_cast<size_t>(dr.node));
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
    for (size_t i = 0; i < m_Nodes.size() && i < m_NodeWorld.size(); ++i)
        if (&m_Nodes[i]->gameObject() == &object) return &m_NodeWorld[i];
    return nullptr;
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
    const bool fresh = RefreshCache(scene);
    m_ParticleInstances.clear();
    ChooseLight();
    if (fresh) {
        ComputeWorlds();
    } else {
        m_NodeWorld.resize(m_Nodes.size());
        UpdateChanged();
    }
    // A moved sun or ground moves every shadow.
    if (m_LightDir != m_ShadowLightDir || m_GroundY != m_ShadowGroundY) {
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
