// SceneBatcher's instances kept between frames: each renderer's slot in its batch, the blob
// shadows, the meshes and materials watched for edits, and the frame's upload.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "platform/render/MeshRenderer.h"
#include "platform/render/gl/Renderer.h"
#include "platform/render/gl/SceneBatcher.h"

namespace sk {
namespace {

void StoreMat(float* dst, const Mat4& m) {
    std::memcpy(dst, &m[0][0], sizeof(float) * 16);
}

// A renderer joins the users of a mesh or material; renderers that went over to another are
// dropped once they outnumber the renderers there are, so the list never grows without end.
template <class StillUses>
void AddUser(std::vector<int>& users, int ri, StillUses stillUses, size_t renderers) {
    users.push_back(ri);
    if (users.size() <= 2 * renderers + 16) return;
    users.erase(std::remove_if(users.begin(), users.end(), [&](int r) { return !stillUses(r); }),
                users.end());
    std::sort(users.begin(), users.end());
    users.erase(std::unique(users.begin(), users.end()), users.end());
}

uint64_t BatchKey(const Mesh& mesh, Pass pass) {
    return (mesh.Id() << 3) | static_cast<uint64_t>(pass);
}

}  // namespace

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
    std::vector<int> moved(m_Batches.size(), -1);
    size_t kept = 0;
    for (size_t i = 0; i < m_Batches.size(); ++i) {
        if (m_Batches[i].instances.empty()) continue;
        moved[i] = static_cast<int>(kept);
        if (kept != i) m_Batches[kept] = std::move(m_Batches[i]);
        ++kept;
    }
    m_Batches.resize(kept);
    for (Slot& slot : m_Slots)
        if (slot.batch >= 0) slot.batch = moved[static_cast<size_t>(slot.batch)];
    m_BatchIndex.clear();
    for (size_t i = 0; i < m_Batches.size(); ++i)
        m_BatchIndex[BatchKey(*m_Batches[i].mesh, m_Batches[i].pass)] = i;
    for (auto it = m_Bounds.begin(); it != m_Bounds.end();)
        it = it->second.mesh.expired() ? m_Bounds.erase(it) : std::next(it);
    m_Written.clear();
    m_Restructured = true;
}

SceneBatcher::MaterialLook SceneBatcher::LookOf(size_t use, const Material& mat) {
    MaterialUse& u = m_MaterialUses[use];
    if (u.lookVersion == mat.Version() && u.looked) return u.look;
    // The material's colour and floats travel per instance.
    MaterialLook& look = u.look;
    look = MaterialLook{};
    look.pass = PassOf(mat.Shader());
    look.color = mat.Color();
    if (look.pass == Pass::RingOverlay) {
        look.params[0] = mat.GetFloat("_Progress");
    } else if (look.pass == Pass::Lit || look.pass == Pass::Ground) {
        if (mat.HasFloat("_Gloss")) look.params[0] = mat.GetFloat("_Gloss");
        if (mat.HasFloat("_Emission")) look.params[1] = mat.GetFloat("_Emission");
    }
    u.lookVersion = mat.Version();
    u.looked = true;
    return look;
}

void SceneBatcher::RemoveInstance(int ri) {
    Slot& slot = m_Slots[static_cast<size_t>(ri)];
    if (slot.batch < 0) return;
    Batch& b = m_Batches[static_cast<size_t>(slot.batch)];
    const size_t at = static_cast<size_t>(slot.index);
    // The last instance of the batch takes its place.
    if (at + 1 != b.instances.size()) {
        b.instances[at] = b.instances.back();
        b.owners[at] = b.owners.back();
        m_Slots[static_cast<size_t>(b.owners[at])].index = static_cast<int>(at);
        m_Written.push_back({slot.batch, static_cast<int>(at)});
    }
    b.instances.pop_back();
    b.owners.pop_back();
    slot.batch = slot.index = -1;
}

void SceneBatcher::WriteRenderer(int ri) {
    MeshRenderer* mr = m_Renderers[static_cast<size_t>(ri)];
    Slot& slot = m_Slots[static_cast<size_t>(ri)];
    const MeshPtr& mesh = mr->GetMesh();
    if (mesh) {
        mesh->Ensure();
        if (slot.mesh != mesh.get()) {
            slot.mesh = mesh.get();
            auto [it, fresh] = m_MeshUseIndex.try_emplace(mesh.get(), m_MeshUses.size());
            if (fresh) m_MeshUses.push_back({});
            MeshUse& use = m_MeshUses[it->second];
            if (fresh || use.mesh.expired()) use = MeshUse{mesh, mesh->Version(), {}, BoundsOf(mesh)};
            slot.meshUse = it->second;
            AddUser(
                m_MeshUses[it->second].renderers, ri,
                [&](int r) { return m_Slots[static_cast<size_t>(r)].mesh == mesh.get(); },
                m_Renderers.size());
        }
    }
    const MaterialPtr& mat = mr->SharedMaterial();
    if (mat && slot.material != mat.get()) {
        slot.material = mat.get();
        auto [it, fresh] = m_MaterialUseIndex.try_emplace(mat.get(), m_MaterialUses.size());
        if (fresh) m_MaterialUses.push_back({});
        MaterialUse& use = m_MaterialUses[it->second];
        if (fresh || use.material.expired()) use = MaterialUse{mat, mat->Version(), {}, {}};
        slot.materialUse = it->second;
        AddUser(
            m_MaterialUses[it->second].renderers, ri,
            [&](int r) { return m_Slots[static_cast<size_t>(r)].material == mat.get(); }, m_Renderers.size());
    }
    const bool wasGround = slot.ground;
    slot.ground = false;
    if (!mr->Enabled() || !mesh || mesh->positions.empty()) {
        RemoveInstance(ri);
        slot.caster = false;
        UpdateShadow(ri);
        if (wasGround) UpdateGround();
        return;
    }
    const MaterialLook look = mat ? LookOf(slot.materialUse, *mat) : MaterialLook{};
    const Pass pass = look.pass;
    const Mat4& world = m_NodeWorld[static_cast<size_t>(m_RendererNode[static_cast<size_t>(ri)])];
    if (pass == Pass::Ground) {
        slot.ground = true;
        slot.groundY = world[3][1];
        if (!wasGround) m_GroundRenderers.push_back(ri);
    }
    if (wasGround || slot.ground) UpdateGround();
    int batch = slot.batch;
    if (batch < 0 || m_Batches[static_cast<size_t>(batch)].mesh != mesh ||
        m_Batches[static_cast<size_t>(batch)].pass != pass) {
        auto [it, fresh] = m_BatchIndex.try_emplace(BatchKey(*mesh, pass), m_Batches.size());
        if (fresh) m_Batches.push_back(Batch{mesh, pass, {}, 0, {}});
        batch = static_cast<int>(it->second);
        if (m_Batches[static_cast<size_t>(batch)].mesh != mesh)
            m_Batches[static_cast<size_t>(batch)].mesh = mesh;  // same id, a new owner after a reload
    }
    if (slot.batch != batch) {
        RemoveInstance(ri);
        Batch& b = m_Batches[static_cast<size_t>(batch)];
        slot.batch = batch;
        slot.index = static_cast<int>(b.instances.size());
        b.instances.emplace_back();
        b.owners.push_back(ri);
    }
    Instance& inst = m_Batches[static_cast<size_t>(batch)].instances[static_cast<size_t>(slot.index)];
    StoreMat(inst.m, world);
    std::memcpy(inst.color, &look.color, sizeof inst.color);
    std::memcpy(inst.params, look.params, sizeof inst.params);
    m_Written.push_back({batch, slot.index});
    slot.caster = mr->CastShadow() && pass == Pass::Lit;
    if (slot.caster) {
        const Bounds& bounds = m_MeshUses[slot.meshUse].bounds;
        // The bounds' centre and half extents, turned and scaled with the object, in world space.
        slot.center = Vec3(world * Vec4((bounds.bmin + bounds.bmax) * 0.5f, 1.f));
        Vec3 ext = (bounds.bmax - bounds.bmin) * 0.5f;
        Vec2 ax = Vec2(world[0][0], world[0][2]) * ext.x;
        Vec2 az = Vec2(world[2][0], world[2][2]) * ext.z;
        // Long thin things (a wall of sandbags) get a long shadow, but never a sliver.
        float la = glm::length(ax), lz = glm::length(az);
        float lmin = std::max(la, lz) * 0.45f;
        if (la > 1e-5f && la < lmin) ax *= lmin / la;
        if (lz > 1e-5f && lz < lmin) az *= lmin / lz;
        slot.axisX = ax;
        slot.axisZ = az;
        slot.bottom = slot.center.y - glm::length(Vec3(world[1])) * ext.y;
    }
    UpdateShadow(ri);
}

void SceneBatcher::UpdateGround() {
    // The highest ground renderer is the plane shadows fall on.
    bool has = false;
    float y = 0.f;
    size_t kept = 0;
    for (int ri : m_GroundRenderers) {
        const Slot& slot = m_Slots[static_cast<size_t>(ri)];
        if (!slot.ground) continue;
        m_GroundRenderers[kept++] = ri;
        y = has ? std::max(y, slot.groundY) : slot.groundY;
        has = true;
    }
    m_GroundRenderers.resize(kept);
    m_HasGround = has;
    m_GroundY = y;
}

void SceneBatcher::UpdateShadow(int ri) {
    // Blob shadows on the ground plane; fainter and wider with height, none below the ground
    // (in a hole).
    const Slot& slot = m_Slots[static_cast<size_t>(ri)];
    bool casts = slot.caster;
    if (casts) {
        const float h = slot.bottom - m_GroundY;
        casts =
            h >= -0.15f && glm::length(slot.axisX) + glm::length(slot.axisZ) > 0.02f && 1.f - h / 8.f > 0.f;
    }
    if (!casts) {
        RemoveShadow(ri);
        return;
    }
    WriteShadow(ri);
}

void SceneBatcher::WriteShadow(int ri) {
    Slot& slot = m_Slots[static_cast<size_t>(ri)];
    if (slot.shadow < 0) {
        slot.shadow = static_cast<int>(m_ShadowInstances.size());
        m_ShadowInstances.emplace_back();
        m_ShadowOwner.push_back(ri);
    }
    const float h = slot.bottom - m_GroundY;
    const float fade = std::clamp(1.f - h / 8.f, 0.f, 1.f);
    const float k = 1.6f + h * 0.08f;
    // Pushed a little away from the sun, so that it peeks out from under its caster.
    Vec2 away = Vec2(m_LightDir.x, m_LightDir.z) / std::max(-m_LightDir.y, 0.35f);
    Vec2 shift = away * std::clamp(slot.center.y - m_GroundY, 0.f, 3.f) * 0.35f;
    Instance& inst = m_ShadowInstances[static_cast<size_t>(slot.shadow)];
    Mat4 m(1.f);
    m[0] = Vec4(slot.axisX.x * k, 0.f, slot.axisX.y * k, 0.f);
    m[2] = Vec4(slot.axisZ.x * k, 0.f, slot.axisZ.y * k, 0.f);
    m[3] = Vec4(slot.center.x + shift.x, m_GroundY + 0.025f, slot.center.z + shift.y, 1.f);
    StoreMat(inst.m, m);
    inst.color[0] = inst.color[1] = inst.color[2] = 0.f;
    inst.color[3] = 0.55f * fade;
    std::memset(inst.params, 0, sizeof inst.params);
    m_Written.push_back({-1, slot.shadow});
}

void SceneBatcher::RemoveShadow(int ri) {
    Slot& slot = m_Slots[static_cast<size_t>(ri)];
    if (slot.shadow < 0) return;
    const size_t at = static_cast<size_t>(slot.shadow);
    if (at + 1 != m_ShadowInstances.size()) {
        m_ShadowInstances[at] = m_ShadowInstances.back();
        m_ShadowOwner[at] = m_ShadowOwner.back();
        m_Slots[static_cast<size_t>(m_ShadowOwner[at])].shadow = static_cast<int>(at);
        m_Written.push_back({-1, static_cast<int>(at)});
    }
    m_ShadowInstances.pop_back();
    m_ShadowOwner.pop_back();
    slot.shadow = -1;
}

void SceneBatcher::AssembleUpload(RenderStats& stats) {
    // One upload for the frame: batches, then shadows, then particles, each batch and the
    // shadows with room to spare. Laid out again only when a part outgrew its room (or the
    // batches were renumbered); otherwise only what was written, or moved within its part when
    // an instance left, is copied.
    size_t batchTotal = 0;
    bool fits = !m_Restructured && m_ShadowInstances.size() <= m_ShadowReserved;
    for (const Batch& b : m_Batches) {
        batchTotal += b.instances.size();
        fits = fits && b.instances.size() <= b.reserved;
    }
    m_UploadRanges.clear();
    m_UploadLaidOut = !fits;
    if (m_UploadLaidOut) {
        // A quarter more than each part holds, and a few: a level's units come and go in
        // waves, and a part that shrinks keeps its room.
        auto room = [](size_t n) { return n + n / 4 + 4; };
        size_t at = 0;
        for (Batch& b : m_Batches) {
            b.offset = at;
            b.reserved = room(b.instances.size());
            at += b.reserved;
        }
        m_ShadowsAt = at;
        m_ShadowReserved = room(m_ShadowInstances.size());
        m_Upload.assign(m_ShadowsAt + m_ShadowReserved, Instance{});
        for (const Batch& b : m_Batches)
            if (!b.instances.empty())
                std::memcpy(&m_Upload[b.offset], b.instances.data(), b.instances.size() * sizeof(Instance));
        if (!m_ShadowInstances.empty())
            std::memcpy(&m_Upload[m_ShadowsAt], m_ShadowInstances.data(),
                        m_ShadowInstances.size() * sizeof(Instance));
    } else {
        // The places written, as bits of the upload: in order and each once, with no sort.
        m_WrittenBits.assign(m_Written.empty() ? 0 : (m_Upload.size() + 63) / 64, 0);
        for (const auto& [batch, index] : m_Written) {
            const size_t i = static_cast<size_t>(index);
            const std::vector<Instance>& from =
                batch < 0 ? m_ShadowInstances : m_Batches[static_cast<size_t>(batch)].instances;
            // Written, then gone (the last of its part, taken away since).
            if (i >= from.size()) continue;
            const size_t at = (batch < 0 ? m_ShadowsAt : m_Batches[static_cast<size_t>(batch)].offset) + i;
            m_Upload[at] = from[i];
            m_WrittenBits[at / 64] |= uint64_t{1} << (at % 64);
        }
        // Those a few instances apart joined: fewer and larger copies to the GPU.
        constexpr size_t kJoinGap = 8;
        for (size_t w = 0; w < m_WrittenBits.size(); ++w) {
            for (uint64_t bits = m_WrittenBits[w]; bits; bits &= bits - 1) {
                const size_t at = w * 64 + static_cast<size_t>(std::countr_zero(bits));
                if (!m_UploadRanges.empty() && at <= m_UploadRanges.back().second + kJoinGap)
                    m_UploadRanges.back().second = at + 1;
                else
                    m_UploadRanges.push_back({at, at + 1});
            }
        }
    }
    const size_t particlesAt = m_ShadowsAt + m_ShadowReserved;
    m_Written.clear();
    m_Restructured = false;
    static std::atomic<uint64_t> lastSerial{0};
    m_PreviousSerial = m_UploadSerial;
    m_UploadSerial = ++lastSerial;
    m_Upload.resize(particlesAt + m_ParticleInstances.size());
    if (!m_ParticleInstances.empty())
        std::memcpy(&m_Upload[particlesAt], m_ParticleInstances.data(),
                    m_ParticleInstances.size() * sizeof(Instance));
    stats.Instances += static_cast<int>(batchTotal);
    stats.Shadows = static_cast<int>(m_ShadowInstances.size());
    stats.Particles = static_cast<int>(m_ParticleInstances.size());
}

}  // namespace sk
