#pragma once
// The CPU side of a frame, without any GL call: which camera, sun, canvases and meshes a scene
// shows, and the instance data the passes draw from (one batch per mesh and pass, then blob
// shadows, then particles, in one array for one upload). Reads the scene, never changes it.
// Bodies with interpolation are drawn at their drawn pose (see RigidBody::RenderPosition).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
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
class RigidBody;
class Scene;
class Transform;
struct RenderStats;

// The passes of a frame, in drawing order.
enum class Pass : uint8_t { HoleMask, Ground, HoleInside, Lit, Unlit, Ring, Count };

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
    size_t offset = 0;  // first instance in the frame's upload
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
    const std::vector<Instance>& Upload() const { return m_Upload; }
    size_t ShadowCount() const { return m_ShadowInstances.size(); }
    size_t ShadowOffset() const {
        return m_Upload.size() - m_ParticleInstances.size() - m_ShadowInstances.size();
    }
    size_t ParticleCount() const { return m_ParticleInstances.size(); }
    size_t ParticleOffset() const { return m_Upload.size() - m_ParticleInstances.size(); }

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

    void RefreshCache(Scene* scene);
    void ComputeWorlds();
    void ChooseView(int width, int height);
    void ChooseLight();
    const Bounds& BoundsOf(const MeshPtr& mesh);
    void DropEmptyBatches();

    // Scene cache, rebuilt when the scene changes shape.
    Scene* m_CachedScene = nullptr;
    uint64_t m_CachedGeneration = ~0ull;
    Ref<GameObject> m_CachedFirstRoot;
    size_t m_CachedRootCount = 0;
    std::vector<MeshRenderer*> m_Renderers;
    std::vector<int> m_RendererNode;  // each renderer's transform in `m_Nodes`
    // Active transforms in depth-first order with their parent's index, so that world matrices
    // are built once per object and frame (not once per renderer and ancestor).
    std::vector<Transform*> m_Nodes;
    std::vector<int> m_NodeParent;
    std::vector<Mat4> m_NodeWorld;
    std::vector<Drawn> m_Drawn;  // by node, ascending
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
    int m_PurgeCountdown = 0;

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
