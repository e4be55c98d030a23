/*
 * Default-constructed meshes draw their ids from one atomic counter, from 1.
 */
#include "platform/render/Mesh.h"

#include <atomic>

namespace sk {
namespace {
std::atomic<uint64_t> g_NextMeshId{1};
}
Mesh::Mesh() : m_Id(g_NextMeshId++) {}
}  // namespace sk
