#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/render/Mesh.h"
#include "platform/render/gl/GlApi.h"

namespace sk {

// The GPU copies of meshes: a vertex array with positions, normals and colours, its indices, and
// the per-instance attributes (3..8) switched on for instanced drawing. A mesh is uploaded on
// first use and again when its version changes; copies of meshes that are gone are freed by
// Purge. Needs a current GL context.
class MeshCache {
public:
    struct GpuMesh {
        std::weak_ptr<Mesh> mesh;
        uint64_t version = ~0ull;
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;  // indices
        // Which instance of the frame's upload the instance attributes point at (the passes
        // point them again only for another one); none yet for a new vertex array.
        size_t instanceBase = kNoInstances;
    };
    static constexpr size_t kNoInstances = ~size_t{0};

    MeshCache() = default;
    ~MeshCache();
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;

    // The mesh's copy, uploaded if it is not up to date. Uploading binds its vertex array and
    // buffers: Uploads() counts them, so that a caller keeping GL state knows to forget it.
    GpuMesh& Get(const MeshPtr& mesh);
    int Uploads() const { return m_Uploads; }
    void Purge();
    size_t Size() const { return m_Meshes.size(); }

private:
    static void Upload(GpuMesh& gpu, const Mesh& mesh);
    static void Free(GpuMesh& gpu);
    std::unordered_map<uint64_t, GpuMesh> m_Meshes;
    int m_Uploads = 0;
};

}  // namespace sk
