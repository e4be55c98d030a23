/*
 * Copies meshes into GL buffers and keeps the copies by mesh id. Get uploads a mesh when its copy
 * is new, has another version or belonged to a mesh that is gone; Purge deletes the copies of dead
 * meshes. The cache holds only weak references, so it keeps no mesh alive. Upload and Free call
 * GL, so the context must be current, also when the cache is destroyed.
 */
#include "platform/render/gl/MeshCache.h"

#include <cstring>
#include <vector>

namespace sk {
namespace {

// Ten floats, 40 bytes without padding. Upload's attribute offsets 0, 12 and 24 depend on this
// order.
struct Vertex {
    float p[3];
    float n[3];
    float c[4];
};

}  // namespace

MeshCache::~MeshCache() {
    for (auto& [id, gpu] : m_Meshes) Free(gpu);
}

void MeshCache::Free(GpuMesh& gpu) {
    if (gpu.vao) glDeleteVertexArrays(1, &gpu.vao);
    if (gpu.vbo) glDeleteBuffers(1, &gpu.vbo);
    if (gpu.ibo) glDeleteBuffers(1, &gpu.ibo);
    // Zeroed names make a later Upload create new objects instead of using deleted ones.
    gpu.vao = gpu.vbo = gpu.ibo = 0;
    gpu.instanceBase = kNoInstances;
}

// The mesh must not be null. A new entry's weak pointer is expired, so its first Get uploads. The
// reference holds until Purge erases the entry, as an unordered_map does not move its elements.
MeshCache::GpuMesh& MeshCache::Get(const MeshPtr& mesh) {
    GpuMesh& gpu = m_Meshes[mesh->Id()];
    if (gpu.version != mesh->Version() || gpu.mesh.expired()) {
        gpu.mesh = mesh;
        gpu.version = mesh->Version();
        Upload(gpu, *mesh);
        ++m_Uploads;
    }
    return gpu;
}

void MeshCache::Purge() {
    for (auto it = m_Meshes.begin(); it != m_Meshes.end();) {
        if (it->second.mesh.expired()) {
            Free(it->second);
            // erase returns the next entry; the erased iterator may not be advanced.
            it = m_Meshes.erase(it);
        } else {
            ++it;
        }
    }
}

void MeshCache::Upload(GpuMesh& gpu, const Mesh& mesh) {
    if (!gpu.vao) {
        gpu.instanceBase = kNoInstances;
        glGenVertexArrays(1, &gpu.vao);
        glGenBuffers(1, &gpu.vbo);
        glGenBuffers(1, &gpu.ibo);
    }
    std::vector<Vertex> verts(mesh.positions.size());
    std::vector<Vec3> normals = mesh.normals;
    if (normals.size() != mesh.positions.size()) {
        // No normals given: average the faces around each vertex.
        normals.assign(mesh.positions.size(), Vec3(0.f));
        // Only whole triangles are read: with 7 indices, i takes 0 and 3, and the last index is
        // left over.
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
            if (a >= normals.size() || b >= normals.size() || c >= normals.size()) continue;
            // The cross product's length is twice the triangle's area, so larger faces weigh more
            // in the average.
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
        // Vertices without a colour become opaque white.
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
    // The vertex array records the attribute pointers and the index buffer, so it is bound before
    // them and unbound after.
    glBindVertexArray(gpu.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)), verts.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(24));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    // A divisor of 1 advances these attributes once per instance, not per vertex.
    for (GLuint a = 3; a <= 8; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    // Counts the indices kept, not those the mesh has.
    gpu.count = static_cast<GLsizei>(idx.size());
}

}  // namespace sk
