#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Material.h"

namespace sk {
class MeshRenderer;
class Transform;
}  // namespace sk

namespace art {

// Keeps scenery from being drawn over the openings of holes. A prop that an opening reaches is
// drawn as the ground is, never inside an opening (so the opening shows in front of it), and one
// that stands mostly over an opening is hidden until the opening moves on. Looks only: it
// touches no collider and nothing the game reads; props stay where they are. It works only while
// something draws the scene (sk::Screen::Drawn()).
class SceneryClearance : public sk::Component {
public:
    // How a piece of scenery is drawn now.
    enum class State { Shown, Cut, Hidden };

    // A renderer of scenery standing on the ground at its object's position and covering
    // `radius` round it (at scale 1; its object's scale counts). Scenery does not move.
    void AddScenery(sk::MeshRenderer& renderer, float radius);
    // An opening of radius 1 at its transform's scale.
    void AddOpening(sk::Transform& opening);

    void OnLateUpdate() override;

    size_t SceneryCount() const { return m_Scenery.size(); }
    State StateOf(size_t i) const { return m_Scenery[i].state; }
    const sk::MeshRenderer& RendererOf(size_t i) const { return *m_Scenery[i].renderer; }

private:
    struct Scenery {
        sk::MeshRenderer* renderer;
        sk::MaterialPtr normal;  // as dressed
        float radius;
        sk::Vec2 centre{0.f};
        bool placed = false;
        State state = State::Shown;
    };
    // An opening as one frame saw it.
    struct Circle {
        sk::Vec2 centre;
        float radius;
        bool operator==(const Circle&) const = default;
    };
    void Apply(Scenery& s, State state);
    // The ground-drawn twin of a material (shared by every prop that uses it).
    const sk::MaterialPtr& CutOf(const sk::MaterialPtr& material);

    std::vector<Scenery> m_Scenery;
    std::vector<sk::Transform*> m_Openings;
    // What the last look saw: with the openings where they were and no scenery added since,
    // every state stays as it is.
    std::vector<Circle> m_Seen, m_Now;
    size_t m_SeenScenery = 0;
    std::vector<std::pair<const sk::Material*, sk::MaterialPtr>> m_Cut;
};

}  // namespace art
