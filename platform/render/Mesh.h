#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace sk {

// Triangle mesh on the CPU side: the renderer uploads it once and draws every renderer that
// shares it in one instanced call.
struct Mesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec4> colors;  // per vertex, multiplied with the material colour
    std::vector<uint32_t> indices;

    Mesh();
    uint64_t Id() const { return m_Id; }
    // Bumped by code that edits the vertices after the first upload.
    void MarkChanged() { ++m_Version; }
    uint64_t Version() const { return m_Version; }

private:
    uint64_t m_Id;
    uint64_t m_Version = 0;
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace sk
