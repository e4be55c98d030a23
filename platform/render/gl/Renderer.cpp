#include "platform/render/gl/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Screen.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/gl/Font.h"
#include "platform/render/gl/GlApi.h"
#include "platform/render/gl/ParticlePass.h"
#include "platform/render/gl/Shaders.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "stb_image_write.h"

namespace sk {
namespace {

constexpr const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The passes of a frame, in drawing order.
enum class Pass : uint8_t { HoleMask, Ground, HoleInside, Lit, Unlit, Ring, Count };

Pass PassOf(const std::string& shader) {
    if (shader == "lit" || shader.empty()) return Pass::Lit;
    if (shader == "ground") return Pass::Ground;
    if (shader == "unlit") return Pass::Unlit;
    if (shader == "ring") return Pass::Ring;
    if (shader == "hole_mask") return Pass::HoleMask;
    if (shader == "hole_inside") return Pass::HoleInside;
    return Pass::Lit;
}

struct Instance {
    float m[16];
    float color[4];
    float params[4];
};
static_assert(sizeof(Instance) == 96);

struct MeshInfo {
    std::weak_ptr<Mesh> mesh;
    uint64_t version = ~0ull;
    Vec3 bmin{0.f}, bmax{0.f};
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    bool uploaded = false;
};

struct Batch {
    MeshPtr mesh;
    Pass pass;
    std::vector<Instance> instances;
    size_t offset = 0;  // first instance in the frame's upload
};

struct Vertex {
    float p[3];
    float n[3];
    float c[4];
};

// The object itself when its status is good; otherwise its info log goes to `err`, it is
// deleted and 0 comes back. Serves shaders and programs alike.
template <class GetIv, class GetLog, class Delete>
GLuint Checked(GLuint obj, GLenum status, GetIv getIv, GetLog getLog, Delete del, std::string& err) {
    GLint ok = 0;
    getIv(obj, status, &ok);
    if (ok) return obj;
    char log[2048];
    getLog(obj, sizeof log, nullptr, log);
    err += log;
    del(obj);
    return 0;
}

GLuint Compile(GLenum type, const char* src, std::string& err) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return Checked(s, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, glDeleteShader, err);
}

GLuint Link(const char* vs, const char* fs, std::string& err) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, err);
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, err);
    if (!v || !f) return 0;
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    return Checked(p, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, glDeleteProgram, err);
}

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

// The 2D space a UI element is drawn in: screen pixels under a canvas, or the local space of a
// panel placed in the 3D scene.
struct UiSpace {
    Mat4 mvp{1.f};
    const RectTransform* root = nullptr;  // null: the screen
};

RectF SpaceRect(const RectTransform& rt, const UiSpace& space) {
    if (!space.root) return rt.ScreenRect();
    RectF r = rt.Rect();
    Vec2 a = space.root->ScreenToLocal(rt.LocalToScreen(r.Min()));
    Vec2 b = space.root->ScreenToLocal(rt.LocalToScreen(r.Max()));
    Vec2 lo = glm::min(a, b), hi = glm::max(a, b);
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

}  // namespace

struct Renderer::Impl {
    bool ok = false;
    std::string error;
    RenderStats stats;

    // Programs.
    GLuint progLit = 0, progUnlit = 0, progRing = 0, progShadow = 0, progParticle = 0, progUi = 0,
           progText = 0, progSky = 0;
    GLuint skyVao = 0, skyVbo = 0;
    GLuint instanceVbo = 0;
    size_t instanceCapacity = 0;
    // Shared quads: a unit quad in x/z for shadows and particles, 0..1 in x/y for UI.
    std::shared_ptr<Mesh> shadowQuad;
    GLuint uiVao = 0, uiVbo = 0;
    GLuint textVao = 0, textVbo = 0;
    size_t textCapacity = 0;

    Font fonts[2];
    GLuint fontTex[2] = {0, 0};

    std::unordered_map<uint64_t, MeshInfo> meshes;
    int purgeCountdown = 0;

    // Scene cache, rebuilt when the scene changes shape.
    Scene* cachedScene = nullptr;
    uint64_t cachedGeneration = ~0ull;
    Ref<GameObject> cachedFirstRoot;
    size_t cachedRootCount = 0;
    std::vector<MeshRenderer*> renderers;
    std::vector<int> rendererNode;  // each renderer's transform in `nodes`
    // Active transforms in depth-first order with their parent's index, so that world matrices
    // are built once per object and frame (not once per renderer and ancestor).
    std::vector<Transform*> nodes;
    std::vector<int> nodeParent;
    std::vector<Mat4> nodeWorld;
    std::vector<Camera*> cameras;
    std::vector<DirectionalLight*> lights;
    std::vector<Canvas*> canvases;
    std::vector<RectTransform*> worldUi;  // panels placed in the 3D scene, outside any canvas
    ParticleCollector particles;

    // Frame data.
    std::unordered_map<uint64_t, size_t> batchIndex;
    std::vector<Batch> batches;
    std::vector<Instance> shadowInstances;
    std::vector<Instance> particleInstances;
    std::vector<Instance> upload;
    Mat4 view{1.f}, proj{1.f}, viewProj{1.f};
    Vec3 eye{0.f};
    Vec4 clear{0.53f, 0.75f, 0.92f, 1.f};
    Vec3 lightDir{-0.35f, -0.85f, 0.4f};
    Vec3 lightColor{1.f, 0.97f, 0.9f};
    float ambient = 0.45f;
    float groundY = 0.f;
    bool hasGround = false;

    void Init();
    void Destroy();
    void RefreshCache(Scene* scene);
    void Prepare(Scene* scene, int width, int height);
    MeshInfo& Info(const MeshPtr& mesh);
    void Upload(MeshInfo& info, const Mesh& mesh);
    void Purge();
    void DrawBatches(Pass pass, GLuint program);
    void BindInstanceAttribs(size_t firstInstance);
    void SetCommonUniforms(GLuint program, int width, int height);
    void DrawUi(int width, int height);
    void DrawWorldUi();
    void DrawUiNode(GameObject& o, float alpha, float grey, const UiSpace& space);
    void DrawImage(const Image& img, const RectTransform& rt, float alpha, float grey, const UiSpace& space);
    void DrawText(const Text& txt, const RectTransform& rt, float alpha, float grey, const UiSpace& space);
    // `text`'s lines in font `which`, `px` high, aligned in `r` as Text::Align `alignment` says.
    void DrawLines(std::string_view text, int which, RectF r, float px, int alignment, Vec4 color,
                   const UiSpace& space);
    void UploadFont(int which);
};

void Renderer::Impl::Init() {
    std::string err;
    progLit = Link(shaders::kMeshVs, shaders::kLitFs, err);
    progUnlit = Link(shaders::kMeshVs, shaders::kUnlitFs, err);
    progRing = Link(shaders::kMeshVs, shaders::kRingFs, err);
    progShadow = Link(shaders::kMeshVs, shaders::kShadowFs, err);
    progParticle = Link(shaders::kParticleVs, shaders::kParticleFs, err);
    progUi = Link(shaders::kUiVs, shaders::kUiFs, err);
    progText = Link(shaders::kTextVs, shaders::kTextFs, err);
    progSky = Link(shaders::kSkyVs, shaders::kSkyFs, err);
    if (!progLit || !progUnlit || !progRing || !progShadow || !progParticle || !progUi || !progText ||
        !progSky) {
        error = "shader build failed: " + err;
        Log::Error("Renderer: " + error);
        return;
    }
    glGenBuffers(1, &instanceVbo);

    shadowQuad = std::make_shared<Mesh>();
    shadowQuad->name = "ShadowQuad";
    shadowQuad->positions = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    shadowQuad->normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    shadowQuad->indices = {0, 2, 1, 0, 3, 2};

    const float quad[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiVbo);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

    const float tri[] = {-1, -1, 3, -1, -1, 3};
    glGenVertexArrays(1, &skyVao);
    glGenBuffers(1, &skyVbo);
    glBindVertexArray(skyVao);
    glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

    glGenVertexArrays(1, &textVao);
    glGenBuffers(1, &textVbo);
    glBindVertexArray(textVao);
    glBindBuffer(GL_ARRAY_BUFFER, textVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    glBindVertexArray(0);

    const char* paths[2] = {kFontRegular, kFontBold};
    for (int i = 0; i < 2; ++i) {
        if (!fonts[i].Load(paths[i])) Log::Warn(std::string("Renderer: cannot load font ") + paths[i]);
        glGenTextures(1, &fontTex[i]);
        glBindTexture(GL_TEXTURE_2D, fontTex[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                     fonts[i].Loaded() ? fonts[i].Atlas().data() : nullptr);
        fonts[i].ClearDirty();
    }
    // Labels measure themselves with the real font from now on.
    if (fonts[0].Loaded()) {
        Font* regular = &fonts[0];
        Font* bold = fonts[1].Loaded() ? &fonts[1] : &fonts[0];
        Text::SetMeasureFunction([regular, bold](std::string_view text, float size, bool isBold) {
            float w = 0.f;
            size_t start = 0;
            while (start <= text.size()) {
                size_t end = text.find('\n', start);
                if (end == std::string_view::npos) end = text.size();
                w = std::max(w,
                             (isBold ? bold : regular)->MeasureLine(text.substr(start, end - start), size));
                start = end + 1;
            }
            return w;
        });
    }
    ok = true;
}

void Renderer::Impl::Destroy() {
    if (fonts[0].Loaded()) Text::SetMeasureFunction({});
    for (auto& [id, info] : meshes) {
        if (info.vao) glDeleteVertexArrays(1, &info.vao);
        if (info.vbo) glDeleteBuffers(1, &info.vbo);
        if (info.ibo) glDeleteBuffers(1, &info.ibo);
    }
    meshes.clear();
    GLuint progs[] = {progLit, progUnlit, progRing, progShadow, progParticle, progUi, progText, progSky};
    for (GLuint p : progs)
        if (p) glDeleteProgram(p);
    if (instanceVbo) glDeleteBuffers(1, &instanceVbo);
    if (skyVao) glDeleteVertexArrays(1, &skyVao);
    if (skyVbo) glDeleteBuffers(1, &skyVbo);
    if (uiVao) glDeleteVertexArrays(1, &uiVao);
    if (uiVbo) glDeleteBuffers(1, &uiVbo);
    if (textVao) glDeleteVertexArrays(1, &textVao);
    if (textVbo) glDeleteBuffers(1, &textVbo);
    for (GLuint t : fontTex)
        if (t) glDeleteTextures(1, &t);
}

void Renderer::Impl::RefreshCache(Scene* scene) {
    GameObject* first = scene && !scene->Roots().empty() ? &scene->Roots().front()->gameObject() : nullptr;
    size_t rootCount = scene ? scene->Roots().size() : 0;
    if (scene == cachedScene && scene && scene->Generation() == cachedGeneration &&
        cachedFirstRoot.Get() == first && rootCount == cachedRootCount)
        return;
    cachedScene = scene;
    cachedGeneration = scene ? scene->Generation() : ~0ull;
    cachedFirstRoot = first;
    cachedRootCount = rootCount;
    renderers.clear();
    rendererNode.clear();
    nodes.clear();
    nodeParent.clear();
    cameras.clear();
    lights.clear();
    canvases.clear();
    worldUi.clear();
    particles.Clear();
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
        const int node = static_cast<int>(nodes.size());
        nodes.push_back(t);
        nodeParent.push_back(parent);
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
                    renderers.push_back(mr);
                    rendererNode.push_back(node);
                }
            } else if (auto* cam = dynamic_cast<Camera*>(comp)) {
                cameras.push_back(cam);
            } else if (auto* light = dynamic_cast<DirectionalLight*>(comp)) {
                lights.push_back(light);
            } else if (auto* canvas = dynamic_cast<Canvas*>(comp)) {
                if (canvasHere) canvases.push_back(canvas);
            } else {
                particles.Consider(comp);
            }
        }
        // A rectangle outside any canvas whose parent is no rectangle: a panel in the 3D scene
        // (a label lying on the ground, say).
        if (rect && !underCanvas && !canvasHere && !rect->ParentRect()) worldUi.push_back(rect);
        const auto& kids = t->Children();
        bool ui = underCanvas || canvasHere || (!underCanvas && rectHere);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, ui, node});
    }
}

MeshInfo& Renderer::Impl::Info(const MeshPtr& mesh) {
    MeshInfo& info = meshes[mesh->Id()];
    if (info.version != mesh->Version() || info.mesh.expired()) {
        info.mesh = mesh;
        info.version = mesh->Version();
        Vec3 lo(1e30f), hi(-1e30f);
        for (const Vec3& p : mesh->positions) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        if (mesh->positions.empty()) lo = hi = Vec3(0.f);
        info.bmin = lo;
        info.bmax = hi;
        info.uploaded = false;
    }
    return info;
}

void Renderer::Impl::Upload(MeshInfo& info, const Mesh& mesh) {
    if (!info.vao) {
        glGenVertexArrays(1, &info.vao);
        glGenBuffers(1, &info.vbo);
        glGenBuffers(1, &info.ibo);
    }
    std::vector<Vertex> verts(mesh.positions.size());
    std::vector<Vec3> normals = mesh.normals;
    if (normals.size() != mesh.positions.size()) {
        // No normals given: average the faces around each vertex.
        normals.assign(mesh.positions.size(), Vec3(0.f));
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
            if (a >= normals.size() || b >= normals.size() || c >= normals.size()) continue;
            Vec3 n = glm::cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
            normals[a] += n;
            normals[b] += n;
            normals[c] += n;
        }
        for (Vec3& n : normals) n = SafeNormalize(n);
    }
    for (size_t i = 0; i < verts.size(); ++i) {
        Vertex& v = verts[i];
        std::memcpy(v.p, &mesh.positions[i], sizeof v.p);
        std::memcpy(v.n, &normals[i], sizeof v.n);
        Vec4 c = i < mesh.colors.size() ? mesh.colors[i] : Vec4(1.f);
        std::memcpy(v.c, &c, sizeof v.c);
    }
    // Indices that point past the vertices would read garbage on the GPU: drop those triangles.
    std::vector<uint32_t> idx;
    idx.reserve(mesh.indices.size());
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        if (a < verts.size() && b < verts.size() && c < verts.size()) {
            idx.push_back(a);
            idx.push_back(b);
            idx.push_back(c);
        }
    }
    glBindVertexArray(info.vao);
    glBindBuffer(GL_ARRAY_BUFFER, info.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)), verts.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(24));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, info.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    for (GLuint a = 3; a <= 8; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    info.count = static_cast<GLsizei>(idx.size());
    info.uploaded = true;
}

void Renderer::Impl::Purge() {
    for (auto it = meshes.begin(); it != meshes.end();) {
        if (it->second.mesh.expired()) {
            if (it->second.vao) glDeleteVertexArrays(1, &it->second.vao);
            if (it->second.vbo) glDeleteBuffers(1, &it->second.vbo);
            if (it->second.ibo) glDeleteBuffers(1, &it->second.ibo);
            it = meshes.erase(it);
        } else {
            ++it;
        }
    }
}

void Renderer::Impl::Prepare(Scene* scene, int width, int height) {
    stats = {};
    RefreshCache(scene);
    for (Batch& b : batches) b.instances.clear();
    shadowInstances.clear();
    particleInstances.clear();

    // Camera: the main camera's rules (tagged "MainCamera" first, else the first active one).
    Camera* cam = nullptr;
    for (Camera* c : cameras) {
        if (!c->Enabled()) continue;
        if (c->gameObject().CompareTag("MainCamera")) {
            cam = c;
            break;
        }
        if (!cam) cam = c;
    }
    float aspect = static_cast<float>(width) / static_cast<float>(std::max(1, height));
    if (cam) {
        eye = cam->transform().Position();
        view = cam->ViewMatrix();
        proj = glm::perspective(glm::radians(cam->FieldOfView), aspect, cam->NearClip, cam->FarClip);
        clear = cam->ClearColor;
    } else {
        eye = Vec3(0.f, 20.f, -16.f);
        view = glm::scale(Mat4(1.f), Vec3(-1.f, 1.f, 1.f)) * glm::lookAt(eye, Vec3(0.f, 0.f, 4.f), kUp);
        proj = glm::perspective(glm::radians(60.f), aspect, 0.3f, 500.f);
        clear = Vec4(0.53f, 0.75f, 0.92f, 1.f);
    }
    viewProj = proj * view;

    DirectionalLight* light = nullptr;
    for (DirectionalLight* l : lights)
        if (l->Enabled()) {
            light = l;
            break;
        }
    if (light) {
        lightDir = SafeNormalize(light->transform().Forward());
        if (glm::length(lightDir) < 0.5f) lightDir = Vec3(0, -1, 0);
        lightColor = light->Color * light->Intensity;
        ambient = light->Ambient;
    } else {
        lightDir = glm::normalize(Vec3(-0.35f, -0.85f, 0.4f));
        lightColor = Vec3(1.f, 0.97f, 0.9f);
        ambient = 0.45f;
    }

    // Batches by mesh and pass; the material's colour and floats travel per instance.
    hasGround = false;
    groundY = 0.f;
    struct Caster {
        Vec3 center;
        Vec2 axisX, axisZ;  // half extents on the ground, along the object's turned axes
        float bottom;
    };
    static thread_local std::vector<Caster> casters;
    casters.clear();
    nodeWorld.resize(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        int p = nodeParent[i];
        Mat4 local = LocalTrs(*nodes[i]);
        nodeWorld[i] = p >= 0 ? AffineMul(nodeWorld[static_cast<size_t>(p)], local) : local;
    }
    for (size_t ri = 0; ri < renderers.size(); ++ri) {
        MeshRenderer* mr = renderers[ri];
        if (!mr->Enabled()) continue;
        const MeshPtr& mesh = mr->GetMesh();
        if (!mesh || mesh->positions.empty()) continue;
        const MaterialPtr& mat = mr->SharedMaterial();
        Pass pass = mat ? PassOf(mat->Shader()) : Pass::Lit;
        Vec4 color = mat ? mat->Color() : Vec4(1.f);
        const Mat4& world = nodeWorld[static_cast<size_t>(rendererNode[ri])];
        if (pass == Pass::Ground) {
            float y = world[3][1];
            groundY = hasGround ? std::max(groundY, y) : y;
            hasGround = true;
        }
        uint64_t key = (mesh->Id() << 3) | static_cast<uint64_t>(pass);
        auto [it, fresh] = batchIndex.try_emplace(key, batches.size());
        if (fresh) batches.push_back(Batch{mesh, pass, {}, 0});
        Batch& b = batches[it->second];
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
            MeshInfo& info = Info(mesh);
            Vec3 c = Vec3(world * Vec4((info.bmin + info.bmax) * 0.5f, 1.f));
            Vec3 ext = (info.bmax - info.bmin) * 0.5f;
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
        float h = c.bottom - groundY;
        if (h < -0.15f || glm::length(c.axisX) + glm::length(c.axisZ) <= 0.02f) continue;
        float fade = std::clamp(1.f - h / 8.f, 0.f, 1.f);
        if (fade <= 0.f) continue;
        float k = 1.6f + h * 0.08f;
        // Pushed a little away from the sun, so that it peeks out from under its caster.
        Vec2 away = Vec2(lightDir.x, lightDir.z) / std::max(-lightDir.y, 0.35f);
        Vec2 shift = away * std::clamp(c.center.y - groundY, 0.f, 3.f) * 0.35f;
        Instance& inst = shadowInstances.emplace_back();
        Mat4 m(1.f);
        m[0] = Vec4(c.axisX.x * k, 0.f, c.axisX.y * k, 0.f);
        m[2] = Vec4(c.axisZ.x * k, 0.f, c.axisZ.y * k, 0.f);
        m[3] = Vec4(c.center.x + shift.x, groundY + 0.025f, c.center.z + shift.y, 1.f);
        StoreMat(inst.m, m);
        inst.color[0] = inst.color[1] = inst.color[2] = 0.f;
        inst.color[3] = 0.55f * fade;
        std::memset(inst.params, 0, sizeof inst.params);
    }
    // Particles: camera-facing quads.
    particles.Collect([&](Vec3 pos, float size, float rotation, Vec4 color) {
        Instance& inst = particleInstances.emplace_back();
        std::memset(&inst, 0, sizeof inst);
        inst.m[0] = pos.x;
        inst.m[1] = pos.y;
        inst.m[2] = pos.z;
        inst.m[3] = size;
        inst.m[4] = rotation;
        std::memcpy(inst.color, &color, sizeof inst.color);
    });

    // One upload for the frame: batches, then shadows, then particles.
    size_t total = shadowInstances.size() + particleInstances.size();
    for (Batch& b : batches) total += b.instances.size();
    upload.resize(total);
    size_t at = 0;
    for (Batch& b : batches) {
        b.offset = at;
        if (!b.instances.empty())
            std::memcpy(&upload[at], b.instances.data(), b.instances.size() * sizeof(Instance));
        at += b.instances.size();
        stats.Instances += static_cast<int>(b.instances.size());
    }
    if (!shadowInstances.empty())
        std::memcpy(&upload[at], shadowInstances.data(), shadowInstances.size() * sizeof(Instance));
    at += shadowInstances.size();
    if (!particleInstances.empty())
        std::memcpy(&upload[at], particleInstances.data(), particleInstances.size() * sizeof(Instance));
    stats.Shadows = static_cast<int>(shadowInstances.size());
    stats.Particles = static_cast<int>(particleInstances.size());

    // Batches left empty for a while let their meshes go (dropping empty batches moves no
    // other batch's offset); the GPU copies follow in Purge.
    if (++purgeCountdown >= 300) {
        purgeCountdown = 0;
        std::vector<Batch> kept;
        kept.reserve(batches.size());
        for (Batch& b : batches)
            if (!b.instances.empty()) kept.push_back(std::move(b));
        if (kept.size() != batches.size()) {
            batches = std::move(kept);
            batchIndex.clear();
            for (size_t i = 0; i < batches.size(); ++i)
                batchIndex[(batches[i].mesh->Id() << 3) | static_cast<uint64_t>(batches[i].pass)] = i;
        }
    }
}

void Renderer::Impl::BindInstanceAttribs(size_t firstInstance) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const char* base = reinterpret_cast<const char*>(firstInstance * sizeof(Instance));
    for (int i = 0; i < 4; ++i)
        glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), base + i * 16);
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), base + 64);
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), base + 80);
}

void Renderer::Impl::SetCommonUniforms(GLuint p, int, int) {
    glUseProgram(p);
    glUniformMatrix4fv(glGetUniformLocation(p, "uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
    glUniform3fv(glGetUniformLocation(p, "uLightDir"), 1, &lightDir[0]);
    glUniform3fv(glGetUniformLocation(p, "uLightColor"), 1, &lightColor[0]);
    glUniform1f(glGetUniformLocation(p, "uAmbient"), ambient);
    glUniform3fv(glGetUniformLocation(p, "uEye"), 1, &eye[0]);
    Vec3 sky = glm::mix(Vec3(clear), Vec3(0.8f, 0.88f, 1.f), 0.5f);
    glUniform3fv(glGetUniformLocation(p, "uSky"), 1, &sky[0]);
    Vec3 fog = glm::mix(Vec3(clear), Vec3(1.f), 0.45f);
    glUniform3fv(glGetUniformLocation(p, "uFogColor"), 1, &fog[0]);
    glUniform1f(glGetUniformLocation(p, "uFogStart"), 45.f);
    glUniform1f(glGetUniformLocation(p, "uFogEnd"), 160.f);
}

void Renderer::Impl::DrawBatches(Pass pass, GLuint program) {
    bool bound = false;
    for (Batch& b : batches) {
        if (b.pass != pass || b.instances.empty()) continue;
        MeshInfo& info = Info(b.mesh);
        if (!info.uploaded) Upload(info, *b.mesh);
        if (info.count == 0) continue;
        if (!bound) {
            glUseProgram(program);
            bound = true;
        }
        glBindVertexArray(info.vao);
        BindInstanceAttribs(b.offset);
        glDrawElementsInstanced(GL_TRIANGLES, info.count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(b.instances.size()));
        ++stats.DrawCalls;
        ++stats.Batches3D;
    }
}

void Renderer::Impl::UploadFont(int which) {
    Font& f = fonts[which];
    if (!f.AtlasDirty()) return;
    glBindTexture(GL_TEXTURE_2D, fontTex[which]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Font::kAtlasSize, Font::kAtlasSize, GL_RED, GL_UNSIGNED_BYTE,
                    f.Atlas().data());
    f.ClearDirty();
}

void Renderer::Impl::DrawImage(const Image& img, const RectTransform& rt, float alpha, float grey,
                               const UiSpace& space) {
    RectF r = SpaceRect(rt, space);
    if (r.width <= 0.f || r.height <= 0.f) return;
    Vec4 color = img.Color;
    float factor = grey;
    if (img.Material && img.Material->HasFloat("_Factor"))
        factor = std::max(factor, std::clamp(img.Material->GetFloat("_Factor"), 0.f, 1.f));
    if (factor > 0.f) {
        // Disabled look: towards grey and dimmer.
        float l = 0.3f * color.r + 0.59f * color.g + 0.11f * color.b;
        Vec3 g = Vec3(l * 0.75f + 0.1f);
        color = Vec4(glm::mix(Vec3(color), g, factor), color.a * (1.f - 0.25f * factor));
    }
    color.a *= alpha;
    if (color.a <= 0.002f) return;
    float fill = img.ClampedFill();
    if (fill <= 0.f) return;
    // Canvas-unit radius into this space through the rectangle's scale.
    float scale = rt.Width() != 0.f ? r.width / std::abs(rt.Width()) : 1.f;
    float margin = std::max(r.width, r.height) * 0.01f + (space.root ? 0.f : 1.f);
    glUseProgram(progUi);
    glUniformMatrix4fv(glGetUniformLocation(progUi, "uMvp"), 1, GL_FALSE, &space.mvp[0][0]);
    glUniform4f(glGetUniformLocation(progUi, "uRect"), r.x - margin, r.y - margin, r.width + 2.f * margin,
                r.height + 2.f * margin);
    glUniform4f(glGetUniformLocation(progUi, "uShapeRect"), r.x, r.y, r.width, r.height);
    glUniform4f(glGetUniformLocation(progUi, "uColor"), color.r, color.g, color.b, color.a);
    int shape = img.Shape == Image::ShapeType::Rect ? 0 : img.Shape == Image::ShapeType::RoundedRect ? 1 : 2;
    glUniform1i(glGetUniformLocation(progUi, "uShape"), shape);
    glUniform1f(glGetUniformLocation(progUi, "uRadius"), img.CornerRadius * scale);
    int method = img.FillMethod == Image::FillMethodType::Horizontal ? 0
                 : img.FillMethod == Image::FillMethodType::Vertical ? 1
                                                                     : 2;
    glUniform1i(glGetUniformLocation(progUi, "uFill"), method);
    glUniform1f(glGetUniformLocation(progUi, "uAmount"), fill);
    glUniform1i(glGetUniformLocation(progUi, "uOrigin"), img.FillOrigin);
    glUniform1i(glGetUniformLocation(progUi, "uClockwise"), img.FillClockwise ? 1 : 0);
    glBindVertexArray(uiVao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    ++stats.DrawCalls;
    ++stats.UiElements;
}

void Renderer::Impl::DrawText(const Text& txt, const RectTransform& rt, float alpha, float grey,
                              const UiSpace& space) {
    const std::string& s = txt.GetText();
    if (s.empty()) return;
    int which = txt.Bold && fonts[1].Loaded() ? 1 : 0;
    Font& font = fonts[which];
    if (!font.Loaded()) return;
    RectF r = SpaceRect(rt, space);
    float scale = rt.Height() != 0.f ? r.height / std::abs(rt.Height())
                                     : (rt.Width() != 0.f ? r.width / std::abs(rt.Width()) : 1.f);
    float px = txt.FontSize * scale;  // line height in this space
    if (px <= 0.f) return;
    Vec4 color = txt.Color;
    if (grey > 0.f) {
        float l = 0.3f * color.r + 0.59f * color.g + 0.11f * color.b;
        color = Vec4(glm::mix(Vec3(color), Vec3(l * 0.8f + 0.1f), grey), color.a * (1.f - 0.25f * grey));
    }
    color.a *= alpha;
    if (color.a <= 0.002f) return;
    DrawLines(s, which, r, px, static_cast<int>(txt.Alignment), color, space);
}

void Renderer::Impl::DrawLines(std::string_view all, int which, RectF r, float px, int a, Vec4 color,
                               const UiSpace& space) {
    Font& font = fonts[which];
    // Lines and their widths.
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    float k = px / Font::kBaseSize;
    float blockH = px * static_cast<float>(lines.size());
    int col = a % 3, row = a / 3;  // col 0 left, 1 centre, 2 right; row 0 upper, 1 middle, 2 lower
    float top = row == 0 ? r.y + r.height : row == 1 ? r.y + (r.height + blockH) * 0.5f : r.y + blockH;

    static thread_local std::vector<float> verts;
    verts.clear();
    for (size_t li = 0; li < lines.size(); ++li) {
        std::string_view line = lines[li];
        float w = font.MeasureLine(line, px);
        float x = col == 0 ? r.x : col == 1 ? r.x + (r.width - w) * 0.5f : r.x + r.width - w;
        float baseline = top - static_cast<float>(li) * px - font.Ascent() * k;
        uint32_t prev = 0;
        for (size_t i = 0; i < line.size();) {
            uint32_t cp = NextCodepoint(line, i);
            if (prev) x += font.Kerning(prev, cp) * k;
            const Font::Glyph& g = font.Get(cp);
            if (g.Valid && g.X1 > g.X0) {
                float x0 = x + g.X0 * k, x1 = x + g.X1 * k;
                float y0 = baseline + g.Y0 * k, y1 = baseline + g.Y1 * k;
                // Atlas rows run down the glyph: V0 is the top edge.
                float q[6][4] = {{x0, y0, g.U0, g.V1}, {x1, y0, g.U1, g.V1}, {x1, y1, g.U1, g.V0},
                                 {x0, y0, g.U0, g.V1}, {x1, y1, g.U1, g.V0}, {x0, y1, g.U0, g.V0}};
                for (auto& v : q) verts.insert(verts.end(), v, v + 4);
            }
            x += g.Advance * k;
            prev = cp;
        }
    }
    if (verts.empty()) return;
    UploadFont(which);
    glUseProgram(progText);
    glUniformMatrix4fv(glGetUniformLocation(progText, "uMvp"), 1, GL_FALSE, &space.mvp[0][0]);
    glUniform4f(glGetUniformLocation(progText, "uColor"), color.r, color.g, color.b, color.a);
    // Light labels get a soft dark edge so they read over the bright field.
    float lum = 0.3f * color.r + 0.59f * color.g + 0.11f * color.b;
    float outline = lum > 0.6f ? 0.55f : 0.f;
    glUniform4f(glGetUniformLocation(progText, "uOutline"), 0.05f, 0.08f, 0.15f, outline);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, fontTex[which]);
    glUniform1i(glGetUniformLocation(progText, "uAtlas"), 0);
    glBindVertexArray(textVao);
    glBindBuffer(GL_ARRAY_BUFFER, textVbo);
    size_t bytes = verts.size() * sizeof(float);
    if (bytes > textCapacity) {
        textCapacity = bytes * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(textCapacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), verts.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size() / 4));
    ++stats.DrawCalls;
    ++stats.UiElements;
}

void Renderer::Impl::DrawUiNode(GameObject& o, float alpha, float grey, const UiSpace& space) {
    if (!o.ActiveSelf() || o.IsDestroyed()) return;
    if (auto* g = o.GetComponent<CanvasGroup>(); g && g->Enabled()) alpha *= g->Alpha();
    if (alpha <= 0.002f) return;
    auto* rt = o.GetComponent<RectTransform>();
    if (rt) {
        if (auto* img = o.GetComponent<Image>(); img && img->Enabled()) {
            DrawImage(*img, *rt, alpha, grey, space);
            // A disabled button greys out its labels and icons with it.
            if (img->Material && img->Material->HasFloat("_Factor"))
                grey = std::max(grey, std::clamp(img->Material->GetFloat("_Factor"), 0.f, 1.f));
        }
        if (auto* txt = o.GetComponent<Text>(); txt && txt->Enabled())
            DrawText(*txt, *rt, alpha, grey, space);
    }
    for (Transform* child : o.transform().Children()) DrawUiNode(child->gameObject(), alpha, grey, space);
}

// Flat, blended drawing in screen pixels (origin lower left) over what is drawn.
static UiSpace BeginScreenSpace(int width, int height) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    UiSpace screen;
    screen.mvp = glm::ortho(0.f, static_cast<float>(width), 0.f, static_cast<float>(height), -1.f, 1.f);
    return screen;
}

void Renderer::Impl::DrawUi(int width, int height) {
    if (canvases.empty()) return;
    UiSpace screen = BeginScreenSpace(width, height);
    for (Canvas* c : canvases) {
        if (!c->Enabled()) continue;
        // The canvas object carries the screen's size and scale; a resize may have happened
        // after this frame's input step.
        c->Refresh();
        DrawUiNode(c->gameObject(), 1.f, 0.f, screen);
    }
}

void Renderer::Impl::DrawWorldUi() {
    if (worldUi.empty()) return;
    // Depth-tested like the rest of the scene but without writing depth, over the ground.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDepthMask(GL_FALSE);
    for (RectTransform* root : worldUi) {
        if (!root->Enabled()) continue;
        UiSpace space;
        space.root = root;
        space.mvp = viewProj * root->transform().LocalToWorld();
        DrawUiNode(root->gameObject(), 1.f, 0.f, space);
    }
}

Renderer::Renderer() : m(std::make_unique<Impl>()) {
    m->Init();
}

Renderer::~Renderer() {
    m->Destroy();
}

bool Renderer::Ok() const {
    return m->ok;
}
const std::string& Renderer::Error() const {
    return m->error;
}
int Renderer::LastDrawCalls() const {
    return m->stats.DrawCalls;
}
const RenderStats& Renderer::LastStats() const {
    return m->stats;
}

void Renderer::DrawNotice(std::string_view text, int width, int height, unsigned framebuffer) {
    Impl& r = *m;
    if (!r.ok || text.empty() || !r.fonts[0].Loaded()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    UiSpace screen = BeginScreenSpace(width, height);
    // A dark strip near the top, clear of the level and money labels' usual places.
    float px = std::max(14.f, static_cast<float>(height) * 0.022f);
    float w = std::min(static_cast<float>(width) - 16.f, r.fonts[0].MeasureLine(text, px) + 2.f * px);
    RectF strip{(static_cast<float>(width) - w) * 0.5f, static_cast<float>(height) * 0.80f, w, px * 2.f};
    glUseProgram(r.progUi);
    glUniformMatrix4fv(glGetUniformLocation(r.progUi, "uMvp"), 1, GL_FALSE, &screen.mvp[0][0]);
    glUniform4f(glGetUniformLocation(r.progUi, "uRect"), strip.x, strip.y, strip.width, strip.height);
    glUniform4f(glGetUniformLocation(r.progUi, "uShapeRect"), strip.x, strip.y, strip.width, strip.height);
    glUniform4f(glGetUniformLocation(r.progUi, "uColor"), 0.05f, 0.07f, 0.12f, 0.8f);
    glUniform1i(glGetUniformLocation(r.progUi, "uShape"), 1);
    glUniform1f(glGetUniformLocation(r.progUi, "uRadius"), px * 0.5f);
    glUniform1i(glGetUniformLocation(r.progUi, "uFill"), 0);
    glUniform1f(glGetUniformLocation(r.progUi, "uAmount"), 1.f);
    glUniform1i(glGetUniformLocation(r.progUi, "uOrigin"), 0);
    glUniform1i(glGetUniformLocation(r.progUi, "uClockwise"), 1);
    glBindVertexArray(r.uiVao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    r.DrawLines(text, 0, strip, px, static_cast<int>(Text::Align::MiddleCenter), Vec4(1.f), screen);
}

void Renderer::PrepareOnly(Scene* scene, int width, int height) {
    m->Prepare(scene, width, height);
}

void Renderer::Render(Scene* scene, int width, int height, unsigned framebuffer) {
    Impl& r = *m;
    if (!r.ok) return;
    r.Prepare(scene, width, height);
    if (r.purgeCountdown == 0) r.Purge();

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(r.clear.r, r.clear.g, r.clear.b, 1.f);
    glClearDepthf(1.f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // The frame's instances in one upload.
    glBindBuffer(GL_ARRAY_BUFFER, r.instanceVbo);
    size_t bytes = r.upload.size() * sizeof(Instance);
    if (bytes > r.instanceCapacity) {
        r.instanceCapacity = std::max<size_t>(bytes * 3 / 2, 64 * 1024);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(r.instanceCapacity), nullptr, GL_STREAM_DRAW);
    } else {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(r.instanceCapacity), nullptr, GL_STREAM_DRAW);
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), r.upload.data());

    for (GLuint p : {r.progLit, r.progUnlit, r.progRing, r.progShadow}) r.SetCommonUniforms(p, width, height);

    // 0. The sky: deeper overhead, pale at the horizon where the fog meets it.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    {
        glUseProgram(r.progSky);
        Mat4 inv = glm::inverse(r.viewProj);
        glUniformMatrix4fv(glGetUniformLocation(r.progSky, "uInvViewProj"), 1, GL_FALSE, &inv[0][0]);
        Vec3 zenith = Vec3(r.clear) * 0.88f;
        Vec3 horizon = glm::mix(Vec3(r.clear), Vec3(1.f), 0.45f);
        glUniform3fv(glGetUniformLocation(r.progSky, "uZenith"), 1, &zenith[0]);
        glUniform3fv(glGetUniformLocation(r.progSky, "uHorizon"), 1, &horizon[0]);
        glBindVertexArray(r.skyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++r.stats.DrawCalls;
    }
    glDepthMask(GL_TRUE);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The camera's view is mirrored (see Camera::ViewMatrix): counter-clockwise faces show up
    // clockwise on the screen.
    glFrontFace(GL_CW);

    // 1. Hole openings into the stencil: nothing else in the frame is drawn yet, so the whole
    //    opening is marked whatever stands in front of it.
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    r.DrawBatches(Pass::HoleMask, r.progUnlit);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);

    // 2. The ground everywhere but in the openings.
    glStencilMask(0x00);
    glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
    r.DrawBatches(Pass::Ground, r.progLit);

    // 3. Blob shadows on the ground, outside the openings.
    if (!r.shadowInstances.empty()) {
        MeshInfo& info = r.Info(r.shadowQuad);
        if (!info.uploaded) r.Upload(info, *r.shadowQuad);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glDepthMask(GL_FALSE);
        glUseProgram(r.progShadow);
        glBindVertexArray(info.vao);
        size_t first = r.upload.size() - r.particleInstances.size() - r.shadowInstances.size();
        r.BindInstanceAttribs(first);
        glDrawElementsInstanced(GL_TRIANGLES, info.count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(r.shadowInstances.size()));
        ++r.stats.DrawCalls;
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    // 4. Inside the holes, seen only through their openings.
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glDisable(GL_CULL_FACE);
    r.DrawBatches(Pass::HoleInside, r.progUnlit);
    glDisable(GL_STENCIL_TEST);

    // 5. Everything else that is solid. Faces are not culled: low-poly models are built
    //    both ways round in places, and the cost is small.
    r.DrawBatches(Pass::Lit, r.progLit);

    // 6. See-through things: rings, tracers and flashes, then particles.
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDepthMask(GL_FALSE);
    r.DrawBatches(Pass::Unlit, r.progUnlit);
    r.DrawBatches(Pass::Ring, r.progRing);
    r.DrawWorldUi();
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDepthMask(GL_FALSE);
    if (!r.particleInstances.empty()) {
        MeshInfo& info = r.Info(r.shadowQuad);
        if (!info.uploaded) r.Upload(info, *r.shadowQuad);
        glUseProgram(r.progParticle);
        glUniformMatrix4fv(glGetUniformLocation(r.progParticle, "uViewProj"), 1, GL_FALSE, &r.viewProj[0][0]);
        Vec3 right(r.view[0][0], r.view[1][0], r.view[2][0]);
        Vec3 up(r.view[0][1], r.view[1][1], r.view[2][1]);
        glUniform3fv(glGetUniformLocation(r.progParticle, "uCamRight"), 1, &right[0]);
        glUniform3fv(glGetUniformLocation(r.progParticle, "uCamUp"), 1, &up[0]);
        glBindVertexArray(info.vao);
        r.BindInstanceAttribs(r.upload.size() - r.particleInstances.size());
        glDrawElementsInstanced(GL_TRIANGLES, info.count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(r.particleInstances.size()));
        ++r.stats.DrawCalls;
    }
    glDepthMask(GL_TRUE);

    // 7. The interface on top, in hierarchy order.
    glFrontFace(GL_CCW);
    r.DrawUi(width, height);

    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

RenderTarget::RenderTarget(int width, int height) : m_Width(width), m_Height(height) {
    if (width <= 0 || height <= 0) return;
    glGenFramebuffers(1, &m_Fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
    glGenRenderbuffers(1, &m_Color);
    glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Color);
    glGenRenderbuffers(1, &m_DepthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, m_DepthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_DepthStencil);
    m_Ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

RenderTarget::~RenderTarget() {
    if (m_Fbo) glDeleteFramebuffers(1, &m_Fbo);
    if (m_Color) glDeleteRenderbuffers(1, &m_Color);
    if (m_DepthStencil) glDeleteRenderbuffers(1, &m_DepthStencil);
}

std::vector<uint8_t> RenderTarget::ReadPixels() const {
    std::vector<uint8_t> px(static_cast<size_t>(m_Width) * m_Height * 4);
    if (!m_Ok) return px;
    glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL's rows start at the bottom; image files start at the top.
    size_t row = static_cast<size_t>(m_Width) * 4;
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < m_Height / 2; ++y) {
        uint8_t* a = &px[static_cast<size_t>(y) * row];
        uint8_t* b = &px[static_cast<size_t>(m_Height - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return px;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string* error) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
        if (error) *error = "no picture to write";
        return false;
    }
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace sk
