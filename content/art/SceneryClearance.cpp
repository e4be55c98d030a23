#include "content/art/SceneryClearance.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Screen.h"
#include "platform/core/Transform.h"
#include "platform/render/MeshRenderer.h"

namespace art {
namespace {
// The opening is drawn up to a physics step ahead of or behind its logic pose (the body is drawn
// interpolated), and its rim stands a little beyond the opening: keep clear of both.
constexpr float kMargin = 0.35f;
// Hidden once the opening covers its centre and half its footprint.
constexpr float kHideShare = 0.5f;
}  // namespace

void SceneryClearance::AddScenery(sk::MeshRenderer& renderer, float radius) {
    m_Scenery.push_back({&renderer, renderer.SharedMaterial(), radius});
}

void SceneryClearance::AddOpening(sk::Transform& opening) {
    m_Openings.push_back(&opening);
}

const sk::MaterialPtr& SceneryClearance::CutOf(const sk::MaterialPtr& material) {
    for (const auto& [from, to] : m_Cut)
        if (from == material.get()) return to;
    auto cut = std::make_shared<sk::Material>(*material);
    cut->SetShader("ground");
    m_Cut.emplace_back(material.get(), std::move(cut));
    return m_Cut.back().second;
}

void SceneryClearance::Apply(Scenery& s, State state) {
    if (s.state == state) return;
    s.state = state;
    s.renderer->SetEnabled(state != State::Hidden);
    if (state == State::Cut) s.renderer->SetSharedMaterial(CutOf(s.normal));
    if (state == State::Shown) s.renderer->SetSharedMaterial(s.normal);
}

void SceneryClearance::OnLateUpdate() {
    // Only the picture depends on it.
    if (!sk::Screen::Drawn()) return;
    m_Now.clear();
    for (sk::Transform* t : m_Openings) {
        if (!t->gameObject().ActiveInHierarchy()) continue;
        const sk::Vec3 p = t->Position(), scale = t->LossyScale();
        m_Now.push_back({{p.x, p.z}, std::max(std::abs(scale.x), std::abs(scale.z))});
    }
    // (Before the first look there is no scenery seen, or none at all to look at.)
    if (m_Now == m_Seen && m_SeenScenery == m_Scenery.size()) return;
    m_Seen.swap(m_Now);
    m_SeenScenery = m_Scenery.size();
    for (Scenery& s : m_Scenery) {
        if (!s.placed) {
            const sk::Transform& t = s.renderer->transform();
            const sk::Vec3 p = t.Position(), scale = t.LossyScale();
            s.centre = {p.x, p.z};
            s.radius *= std::max(std::abs(scale.x), std::abs(scale.z));
            s.placed = true;
        }
        State state = State::Shown;
        for (const Circle& o : m_Seen) {
            const float d = glm::length(s.centre - o.centre), reach = o.radius + kMargin;
            if (d + kHideShare * s.radius < reach) {
                state = State::Hidden;
                break;
            }
            if (d < reach + s.radius) state = State::Cut;
        }
        // Only the lit shader has a ground-drawn twin; anything else (a glow) goes with its prop.
        if (state == State::Cut && s.normal->Shader() != "lit") state = State::Hidden;
        Apply(s, state);
    }
}

}  // namespace art
