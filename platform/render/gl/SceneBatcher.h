#pragma once
// The CPU side of a frame, without any GL call: which camera, sun, canvases and meshes a scene
// shows, and the instance data the passes draw from (one batch per mesh and pass, then blob
// shadows, then particles, in one array for one upload). Reads the scene, never changes it.
// Bodies with interpolation are drawn at their drawn pose (see RigidBody::RenderPosition).
//
// What did not move costs nothing: world matrices, instances and shadows are kept from frame to
// frame and rewritten only under transforms whose tree stamp moved on (a pose written, a
// renderer shown, hidden or given another mesh or material), for materials edited since, and
// for bodies gliding between two step poses. A change of the scene's shape (objects made,
// destroyed, activated or moved to another parent) is followed through the scene's record of
// them, at a cost in the objects it touched; a record gone past, or another scene, builds it
// all afresh.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/gl/ParticlePass.h"

namespace sk {

class Camera;
class Canvas;
class DirectionalLight;
class DrawnFollower;
class GameObject;
class MeshRenderer;
class RectTransform;
class Component;
class RigidBody;
class Transform;
struct RenderStats;

// The passes of a frame, in drawing order: openings written into the stencil ("stencil_mask",
// no colour), the ground outside them ("ground"), what is seen only through an opening
// ("stencil_inside", unlit), solid meshes ("lit", "unlit"), and annuli around the object's
// local y axis filled clockwise from +z over "_Progress" ("ring_overlay"), drawn over the rest.
enum class Pass : uint8_t { StencilMask, Ground, StencilInside, Lit, Unlit, RingOverlay, Count };

// A material's shader name to the pass that draws it (unknown names are lit).
Pass PassOf(const std::string& shader);

struct Instance {
    float m[16];
    float color[4];
    float params[4];
};
static_assert(sizeof(Instance) == 96);

struct Batch {
    MeshPtr mesh;
    Pass pass;
    std::vector<Instance> instances;
    size_t offset = 0;        // first instance in the frame's upload
    std::vector<int> owners;  // the renderer of each instance
    size_t reserved = 0;      // instances its part of the upload has room for
};

class SceneBatcher {
public:
    // Frames after which batches left empty let their meshes go.
    static constexpr int kPurgePeriod = 300;

    void Prepare(Scene* scene, int width, int height, RenderStats& stats);

    const std::vector<Batch>& Batches() const { return m_Batches; }
    // True on the frames that dropped empty batches: meshes may have gone with them.
    bool DroppedBatches() const { return m_PurgeCountdown == 0; }
    // Every instance of the frame: the batches' (at their offsets), then shadows, then particles.
    // Each batch's part, and the shadows', has room to spare, so that instances coming and going
    // move no other part: only what was written is sent again, and the passes' vertex arrays keep
    // pointing where they did. What lies past a part's count is not drawn.
    const std::vector<Instance>& Upload() const { return m_Upload; }
    size_t ShadowCount() const { return m_ShadowInstances.size(); }
    size_t ShadowOffset() const { return m_ShadowsAt; }
    size_t ParticleCount() const { return m_ParticleInstances.size(); }
    size_t ParticleOffset() const { return m_Upload.size() - m_ParticleInstances.size(); }

    // Each Prepare's upload has a serial of its own, unique among batchers. A copy of the upload
    // made at the Prepare with serial `copied` (0: none) is brought in line with this one by
    // ChangedSince: `send(first, count)` for each range of instances that differs, the
    // particles included, in order and apart. It returns false, sending nothing, when the copy
    // is not of the Prepare before or the upload was laid out again since: then all of it is
    // to be sent.
    uint64_t UploadSerial() const { return m_UploadSerial; }
    template <class Send>
    bool ChangedSince(uint64_t copied, Send&& send) const {
        if (copied == 0 || copied != m_PreviousSerial || m_UploadLaidOut) return false;
        for (const auto& [first, end] : m_UploadRanges) send(first, end - first);
        if (!m_ParticleInstances.empty()) send(ParticleOffset(), m_ParticleInstances.size());
        return true;
    }

    const Mat4& View() const { return m_View; }
    const Mat4& ViewProj() const { return m_ViewProj; }
    Vec3 Eye() const { return m_Eye; }
    Vec4 Clear() const { return m_Clear; }
    Vec3 LightDir() const { return m_LightDir; }
    Vec3 LightColor() const { return m_LightColor; }
    float Ambient() const { return m_Ambient; }
    Vec3 SkyAmbient() const { return m_SkyAmbient; }
    Vec3 GroundAmbient() const { return m_GroundAmbient; }
    // The main camera's fog: colour, start, end and amount (see Camera).
    Vec3 FogColor() const { return m_FogColor; }
    Vec3 Fog() const { return m_Fog; }
    const std::vector<Canvas*>& Canvases() const { return m_Canvases; }
    // Panels placed in the 3D scene, outside any canvas.
    const std::vector<RectTransform*>& WorldUi() const { return m_WorldUi; }
    // Where the i-th of those is drawn.
    const Mat4& WorldUiMatrix(size_t i) const { return m_NodeWorld[static_cast<size_t>(m_WorldUiNode[i])]; }
    // The objects in the picture: every active one of the scene.
    size_t ObjectCount() const { return m_NodeOf.size(); }
    // The frames built afresh so far (the scene swapped, or too much changed at once).
    uint64_t Rebuilds() const { return m_Rebuilds; }

    // The drawn world matrix of an object seen in the last frame (null when it was not).
    const Mat4* DrawnWorld(const GameObject& object) const;

private:
    struct Bounds {
        uint64_t version = ~0ull;
        std::weak_ptr<Mesh> mesh;
        Vec3 bmin{0.f}, bmax{0.f};
    };
    // What moves a node's drawn pose away from its logic pose.
    struct Drawn {
        int node;
        RigidBody* body;          // interpolated body on the node
        DrawnFollower* follower;  // or a follower of one
    };
    // Where a renderer's instance and shadow are, and what it was last drawn with.
    struct Slot {
        int batch = -1;  // -1: not drawn
        int index = -1;
        int shadow = -1;  // in m_ShadowInstances, -1: none
        const Material* material = nullptr;
        const Mesh* mesh = nullptr;
        size_t materialUse = 0, meshUse = 0;  // their entries in m_MaterialUses and m_MeshUses
        bool ground = false;
        float groundY = 0.f;
        bool caster = false;
        Vec3 center{0.f};
        Vec2 axisX{0.f}, axisZ{0.f};  // half extents on the ground, along the object's turned axes
        float bottom = 0.f;
    };
    // What a material gives each instance drawn with it.
    struct MaterialLook {
        Pass pass = Pass::Lit;
        Vec4 color{1.f};
        float params[4] = {0.f, 0.f, 0.f, 0.f};
    };
    // A material or mesh in use, with the renderers that were drawn with it.
    // Held weakly: a renderer's old mesh or material goes when nothing else holds it.
    struct MaterialUse {
        std::weak_ptr<Material> material;
        uint64_t version = 0;
        std::vector<int> renderers;
        MaterialLook look;
        uint64_t lookVersion = 0;
        bool looked = false;
    };
    struct MeshUse {
        std::weak_ptr<Mesh> mesh;
        uint64_t version = 0;
        std::vector<int> renderers;
        Bounds bounds;
    };
    MaterialLook LookOf(size_t use, const Material& material);

    // The picture of the scene: afresh when the scene is another or the record of its shape
    // changes has moved past the last frame's place, otherwise changed where the record says.
    void RefreshCache(Scene* scene);
    void Rebuild(Scene* scene);
    void ApplyChange(const ShapeChange& change);
    // Brings one object's node in line with the scene: made, dropped, or made again where it is
    // in the wrong place; returns the node (-1: not drawn).
    int Reconcile(GameObject& object, bool componentsChanged);
    int EnsureNode(GameObject& object);
    bool Below(int node, int ancestor) const;  // `node` is `ancestor` or under it
    // Nodes for an active object and everything active under it, under `parent` (-1: a root).
    void AddSubtree(GameObject& object, int parent);
    void RegisterComponents(int node);
    void UnregisterComponents(int node);
    void RemoveNode(int node);
    void RemoveRenderer(int ri);
    // The cameras, lights, canvases, panels and particle systems in hierarchy order.
    void ListSpecials();
    // Worlds and instances of the nodes made since the last frame.
    void ComputeNewNodes();
    void ComputeWorld(size_t node);
    // Worlds and instances under the transforms that changed since the last frame.
    void UpdateChanged();
    void VisitChanged(int node, bool recompute);
    void RecomputeSubtree(int node);
    void WriteRenderer(int ri);
    void RemoveInstance(int ri);
    void UpdateShadow(int ri);
    void WriteShadow(int ri);
    void RemoveShadow(int ri);
    void UpdateGround();
    void AssembleUpload(RenderStats& stats);
    void ChooseView(int width, int height);
    void ChooseLight();
    const Bounds& BoundsOf(const MeshPtr& mesh);
    void DropEmptyBatches();
    void ResetInstances();

    // An active object's transform, its place in the batcher's own tree (children in no
    // particular order: only parents before children matters there), and what it carries.
    struct Node {
        int prev = -1, lastChild = -1;  // siblings (roots among the roots), and the last child
        int parent = -1;
        const GameObject* object = nullptr;
        int firstRenderer = 0, renderers = 0;  // consecutive in m_Renderers
        int firstDrawn = 0, drawn = 0;         // consecutive in m_Drawn
        bool underCanvas = false;              // in a canvas or a panel: its meshes are not drawn here
        bool uiBelow = false;                  // so are its children
        bool special = false;                  // carries something of m_Specials
    };
    // What a pass over the tree reads of a node, apart from the rest, so that skipping the
    // many that did not change reads little.
    struct NodeLinks {
        Transform* transform = nullptr;  // null: a free node
        int firstChild = -1;
        int next = -1;  // the next sibling (root among the roots)
    };
    // A camera, light, canvas, panel in the 3D scene or particle system, with its node.
    struct Special {
        enum class Kind : uint8_t { Camera, Light, Canvas, WorldUi, Particles };
        Kind kind;
        Component* component;
        int node;
    };

    // The scene followed, and the place in its record of changes the picture stands at.
    Scene* m_CachedScene = nullptr;
    uint64_t m_CachedSceneId = 0;
    uint64_t m_ChangesSeen = 0;
    std::vector<MeshRenderer*> m_Renderers;  // null: a renderer gone
    std::vector<int> m_RendererNode;         // each renderer's node
    size_t m_GoneRenderers = 0;              // entries of m_Renderers and m_Drawn left empty
    std::vector<Node> m_Nodes;
    std::vector<NodeLinks> m_Links;  // by node
    std::vector<Mat4> m_NodeWorld;
    std::vector<int> m_FreeNodes;
    int m_FirstRoot = -1, m_LastRoot = -1;
    std::unordered_map<const GameObject*, int> m_NodeOf;
    std::vector<int> m_NewNodes;  // made since the last frame, parents first
    std::vector<Special> m_Specials;
    bool m_SpecialsChanged = false;   // the lists are to be made again
    bool m_SpecialsUnsorted = false;  // and sorted first
    bool m_NeedRebuild = false;       // a change the record cannot be followed through
    bool m_ShadowsStale = false;      // every shadow is to be written again
    std::vector<Drawn> m_Drawn;       // node -1: gone
    std::vector<int> m_Gliding;       // entries of m_Drawn drawn between step poses, or following
    std::vector<uint8_t> m_IsGliding;
    std::vector<int> m_Stack;
    // The frame at which each node's subtree was last computed whole (a drawn pose recomputes
    // a subtree that the visit of changes already did only once).
    std::vector<uint32_t> m_SubtreeFrame;
    uint32_t m_Frame = 0;
    uint64_t m_LastClock = 0;  // the transforms' clock at the last frame
    uint64_t m_LastMaterialClock = 0;
    std::vector<Slot> m_Slots;  // by renderer
    std::vector<MaterialUse> m_MaterialUses;
    std::unordered_map<const Material*, size_t> m_MaterialUseIndex;
    std::vector<MeshUse> m_MeshUses;
    std::unordered_map<const Mesh*, size_t> m_MeshUseIndex;
    std::vector<int> m_GroundRenderers;
    std::vector<int> m_ShadowOwner;  // the renderer of each shadow
    bool m_Restructured = true;      // batches cleared or renumbered: the upload is laid out again
    std::vector<std::pair<int, int>> m_Written;  // (batch, index) rewritten, -1 batch: a shadow
    Vec3 m_ShadowLightDir{0.f};
    float m_ShadowGroundY = 0.f;
    std::vector<Camera*> m_Cameras;
    std::vector<int> m_CameraNode;
    std::vector<DirectionalLight*> m_Lights;
    std::vector<Canvas*> m_Canvases;
    std::vector<RectTransform*> m_WorldUi;
    std::vector<int> m_WorldUiNode;
    ParticleCollector m_Particles;

    std::unordered_map<uint64_t, Bounds> m_Bounds;
    std::unordered_map<uint64_t, size_t> m_BatchIndex;
    std::vector<Batch> m_Batches;
    std::vector<Instance> m_ShadowInstances;
    std::vector<Instance> m_ParticleInstances;
    std::vector<Instance> m_Upload;
    size_t m_ShadowsAt = 0, m_ShadowReserved = 0;  // the shadows' part of the upload
    // The upload's serial and the one before, whether it was laid out again, and otherwise the
    // ranges [first, end) of its batches and shadows rewritten since the Prepare before.
    uint64_t m_UploadSerial = 0, m_PreviousSerial = 0;
    bool m_UploadLaidOut = true;
    std::vector<std::pair<size_t, size_t>> m_UploadRanges;
    std::vector<uint64_t> m_WrittenBits;  // the frame's written places, a bit each
    int m_PurgeCountdown = 0;
    uint64_t m_Rebuilds = 0;

    Mat4 m_View{1.f}, m_Proj{1.f}, m_ViewProj{1.f};
    Vec3 m_Eye{0.f};
    Vec4 m_Clear{0.53f, 0.75f, 0.92f, 1.f};
    Vec3 m_LightDir{-0.35f, -0.85f, 0.4f};
    Vec3 m_LightColor{1.f, 0.97f, 0.9f};
    float m_Ambient = 0.45f;
    Vec3 m_SkyAmbient{0.665f, 0.815f, 0.96f};
    Vec3 m_GroundAmbient{0.55f, 0.5f, 0.4f};
    Vec3 m_FogColor{0.7415f, 0.8625f, 0.956f};
    Vec3 m_Fog{45.f, 160.f, 0.6f};
    float m_GroundY = 0.f;
    bool m_HasGround = false;
};

}  // namespace sk
