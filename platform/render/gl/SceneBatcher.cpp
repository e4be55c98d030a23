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

void StoreMat(float* dst, const Mat4& m) {
    std::memcpy(dst, &m[0][0], sizeof(float) * 16);
}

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

uint64_t BatchKey(const Mesh& mesh, Pass pass) {
    return (mesh.Id() << 3) | static_cast<uint64_t>(pass);
}

}  // namespace

Pass PassOf(const std::string& shader) {
    if (shader == "lit" || shader.empty()) return Pass::Lit;
    if (shader == "ground") return Pass::Ground;
    if (shader == "unlit") return Pass::Unlit;
    if (shader == "ring") return Pass::Ring;
    if (shader == "hole_mask") return Pass::HoleMask;
    if (shader == "hole_inside") return Pass::HoleInside;
    return Pass::Lit;
}

void SceneBatcher::RefreshCache(Scene* scene) {
    GameObject* first = scene && !scene->Roots().empty() ? &scene->Roots().front()->gameObject() : nullptr;
    size_t rootCount = scene ? scene->Roots().size() : 0;
    if (scene == m_CachedScene && scene && scene->Generation() == m_CachedGeneration &&
        m_CachedFirstRoot.Get() == first && rootCount == m_CachedRootCount)
        return;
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
    if (!scene) return;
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
        const auto& kids = t->Children();
        bool ui = underCanvas || canvasHere || (!underCanvas && rectHere);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, ui, node});
    }
}

void SceneBatcher::ComputeWorlds() {
    m_NodeWorld.resize(m_Nodes.size());
    size_t next = 0;
    for (size_t i = 0; i < m_Nodes.size(); ++i) {
        int p = m_NodeParent[i];
        Mat4 local = LocalTrs(*m_Nodes[i]);
        Mat4& world = m_NodeWorld[i];
        world = p >= 0 ? AffineMul(m_NodeWorld[static_cast<size_t>(p)], local) : local;
        // Drawn poses: children follow through their parent's matrix. (A body under another
        // interpolated body would be shifted twice; the game has none.)
        for (; next < m_Drawn.size() && m_Drawn[next].node == static_cast<int>(i); ++next) {
            const Drawn& d = m_Drawn[next];
            if (d.follower) {
                world[3] += Vec4(d.follower->DrawnOffset(), 0.f);
                continue;
            }
            if (!d.body->Interpolate() || !d.body->Enabled()) continue;
            const Transform& t = d.body->transform();
            Vec3 p0 = t.Position(), p1 = d.body->RenderPosition();
            Quat q0 = t.Rotation(), q1 = d.body->RenderRotation();
            if (p0 == p1 && q0 == q1) continue;
            // Moves the logic pose onto the drawn one: T(p1) R(q1 q0^-1) T(-p0).
            Mat4 shift = glm::translate(Mat4(1.f), p1) * glm::mat4_cast(q1 * glm::inverse(q0)) *
                         glm::translate(Mat4(1.f), -p0);
            world = AffineMul(shift, world);
        }
    }
}

const Mat4* SceneBatcher::DrawnWorld(const GameObject& object) const {
    for (size_t i = 0; i < m_Nodes.size() && i < m_NodeWorld.size(); ++i)
        if (&m_Nodes[i]->gameObject() == &object) return &m_NodeWorld[i];
    return nullptr;
}

void SceneBatcher::ChooseView(int width, int height) {
    // The main camera's rules (tagged "MainCamera" first, else the first active one).
    Camera* cam = nullptr;
    int camNode = -1;
    for (size_t i = 0; i < m_Cameras.size(); ++i) {
        Camera* c = m_Cameras[i];
        if (!c->Enabled()) continue;
        if (c->gameObject().CompareTag("MainCamera")) {
            cam = c;
            camNode = m_CameraNode[i];
            break;
        }
        if (!cam) {
            cam = c;
            camNode = m_CameraNode[i];
        }
    }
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

const SceneBatcher::Bounds& SceneBatcher::BoundsOf(const MeshPtr& mesh) {
    Bounds& b = m_Bounds[mesh->Id()];
    if (b.version != mesh->Version() || b.mesh.expired()) {
        b.mesh = mesh;
        b.version = mesh->Version();
        Vec3 lo(1e30f), hi(-1e30f);
        for (const Vec3& p : mesh->positions) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        if (mesh->positions.empty()) lo = hi = Vec3(0.f);
        b.bmin = lo;
        b.bmax = hi;
    }
    return b;
}

void SceneBatcher::DropEmptyBatches() {
    // Only when some batch is empty: rebuilding moves every batch, and a batch moved out of
    // the list would be drawn as nothing.
    bool anyEmpty =
        std::any_of(m_Batches.begin(), m_Batches.end(), [](const Batch& b) { return b.instances.empty(); });
    if (!anyEmpty) return;
    // Dropping empty batches moves no other batch's offset: they hold no instances.
    m_Batches.erase(std::remove_if(m_Batches.begin(), m_Batches.end(),
                                   [](const Batch& b) { return b.instances.empty(); }),
                    m_Batches.end());
    m_BatchIndex.clear();
    for (size_t i = 0; i < m_Batches.size(); ++i)
        m_BatchIndex[BatchKey(*m_Batches[i].mesh, m_Batches[i].pass)] = i;
    for (auto it = m_Bounds.begin(); it != m_Bounds.end();)
        it = it->second.mesh.expired() ? m_Bounds.erase(it) : std::next(it);
}

void SceneBatcher::Prepare(Scene* scene, int width, int height, RenderStats& stats) {
    RefreshCache(scene);
    for (Batch& b : m_Batches) b.instances.clear();
    m_ShadowInstances.clear();
    m_ParticleInstances.clear();
    ComputeWorlds();
    ChooseView(width, height);
    ChooseLight();

    // Batches by mesh and pass; the material's colour and floats travel per instance.
    m_HasGround = false;
    m_GroundY = 0.f;
    struct Caster {
        Vec3 center;
        Vec2 axisX, axisZ;  // half extents on the ground, along the object's turned axes
        float bottom;
    };
    static thread_local std::vector<Caster> casters;
    casters.clear();
    for (size_t ri = 0; ri < m_Renderers.size(); ++ri) {
        MeshRenderer* mr = m_Renderers[ri];
        if (!mr->Enabled()) continue;
        const MeshPtr& mesh = mr->GetMesh();
        if (mesh) mesh->Ensure();
        if (!mesh || mesh->positions.empty()) continue;
        const MaterialPtr& mat = mr->SharedMaterial();
        Pass pass = mat ? PassOf(mat->Shader()) : Pass::Lit;
        Vec4 color = mat ? mat->Color() : Vec4(1.f);
        const Mat4& world = m_NodeWorld[static_cast<size_t>(m_RendererNode[ri])];
        if (pass == Pass::Ground) {
            float y = world[3][1];
            m_GroundY = m_HasGround ? std::max(m_GroundY, y) : y;
            m_HasGround = true;
        }
        auto [it, fresh] = m_BatchIndex.try_emplace(BatchKey(*mesh, pass), m_Batches.size());
        if (fresh) m_Batches.push_back(Batch{mesh, pass, {}, 0});
        Batch& b = m_Batches[it->second];
        if (b.mesh != mesh) b.mesh = mesh;  // same id, a new owner after a reload
        Instance& inst = b.instances.emplace_back();
        StoreMat(inst.m, world);
        std::memcpy(inst.color, &color, sizeof inst.color);
        inst.params[0] = inst.params[1] = inst.params[2] = inst.params[3] = 0.f;
        if (mat) {
            if (pass == Pass::Ring) {
                inst.params[0] = mat->GetFloat("_Progress");
            } else if (pass == Pass::Lit || pass == Pass::Ground) {
                if (mat->HasFloat("_Gloss")) inst.params[0] = mat->GetFloat("_Gloss");
                if (mat->HasFloat("_Emission")) inst.params[1] = mat->GetFloat("_Emission");
            }
        }
        if (mr->CastShadow() && pass == Pass::Lit) {
            const Bounds& bounds = BoundsOf(mesh);
            Vec3 c = Vec3(world * Vec4((bounds.bmin + bounds.bmax) * 0.5f, 1.f));
            Vec3 ext = (bounds.bmax - bounds.bmin) * 0.5f;
            Vec2 ax = Vec2(world[0][0], world[0][2]) * ext.x;
            Vec2 az = Vec2(world[2][0], world[2][2]) * ext.z;
            // Long thin things (a wall of sandbags) get a long shadow, but never a sliver.
            float la = glm::length(ax), lz = glm::length(az);
            float lmin = std::max(la, lz) * 0.45f;
            if (la > 1e-5f && la < lmin) ax *= lmin / la;
            if (lz > 1e-5f && lz < lmin) az *= lmin / lz;
            float bottom = c.y - glm::length(Vec3(world[1])) * ext.y;
            casters.push_back({c, ax, az, bottom});
        }
    }
    // Blob shadows on the ground plane; fainter and wider with height, none below the ground
    // (in a hole).
    for (const Caster& c : casters) {
        float h = c.bottom - m_GroundY;
        if (h < -0.15f || glm::length(c.axisX) + glm::length(c.axisZ) <= 0.02f) continue;
        float fade = std::clamp(1.f - h / 8.f, 0.f, 1.f);
        if (fade <= 0.f) continue;
        float k = 1.6f + h * 0.08f;
        // Pushed a little away from the sun, so that it peeks out from under its caster.
        Vec2 away = Vec2(m_LightDir.x, m_LightDir.z) / std::max(-m_LightDir.y, 0.35f);
        Vec2 shift = away * std::clamp(c.center.y - m_GroundY, 0.f, 3.f) * 0.35f;
        Instance& inst = m_ShadowInstances.emplace_back();
        Mat4 m(1.f);
        m[0] = Vec4(c.axisX.x * k, 0.f, c.axisX.y * k, 0.f);
        m[2] = Vec4(c.axisZ.x * k, 0.f, c.axisZ.y * k, 0.f);
        m[3] = Vec4(c.center.x + shift.x, m_GroundY + 0.025f, c.center.z + shift.y, 1.f);
        StoreMat(inst.m, m);
        inst.color[0] = inst.color[1] = inst.color[2] = 0.f;
        inst.color[3] = 0.55f * fade;
        std::memset(inst.params, 0, sizeof inst.params);
    }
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

    // One upload for the frame: batches, then shadows, then particles.
    size_t total = m_ShadowInstances.size() + m_ParticleInstances.size();
    for (Batch& b : m_Batches) total += b.instances.size();
    m_Upload.resize(total);
    size_t at = 0;
    for (Batch& b : m_Batches) {
        b.offset = at;
        if (!b.instances.empty())
            std::memcpy(&m_Upload[at], b.instances.data(), b.instances.size() * sizeof(Instance));
        at += b.instances.size();
        stats.Instances += static_cast<int>(b.instances.size());
    }
    if (!m_ShadowInstances.empty())
        std::memcpy(&m_Upload[at], m_ShadowInstances.data(), m_ShadowInstances.size() * sizeof(Instance));
    at += m_ShadowInstances.size();
    if (!m_ParticleInstances.empty())
        std::memcpy(&m_Upload[at], m_ParticleInstances.data(), m_ParticleInstances.size() * sizeof(Instance));
    stats.Shadows = static_cast<int>(m_ShadowInstances.size());
    stats.Particles = static_cast<int>(m_ParticleInstances.size());

    // Batches left empty for a while let their meshes go; the GPU copies follow when the
    // renderer purges its mesh cache.
    if (++m_PurgeCountdown >= kPurgePeriod) {
        m_PurgeCountdown = 0;
        DropEmptyBatches();
    }
}

}  // namespace sk
