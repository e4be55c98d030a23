#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace sk {

// Triangle mesh on the CPU side: the renderer uploads it once and draws every renderer that
// shares it in one instanced call. A big mesh may be given a maker instead of its vertices: it
// fills itself when first drawn, so a run that draws nothing (headless) never builds it.
struct Mesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec4> colors;  // per vertex, multiplied with the material colour
    std::vector<uint32_t> indices;

    Mesh();
    uint64_t Id() const { return m_Id; }
    // `make` fills this mesh's vertices and indices on the first Ensure().
    void MakeWhenDrawn(std::function<void(Mesh&)> make) { m_Make = std::move(make); }
    // Runs the maker, if one is still due; code that reads the vertices of a mesh it did not
    // build (the renderer) calls this first. On the thread that draws.
    void Ensure() {
        if (!m_Make) return;
        auto make = std::move(m_Make);
        m_Make = nullptr;
        make(*this);
    }
    // Bumped by code that edits the vertices after the first upload.
    void MarkChanged() { ++m_Version; }
    uint64_t Version() const { return m_Version; }

private:
    uint64_t m_Id;
    uint64_t m_Version = 0;
    std::function<void(Mesh&)> m_Make;
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace sk
