#include "content/art/Art.h"

#include "platform/core/GameObject.h"

namespace art {

// Models arrive with the renderer; until then objects carry no visuals.
void Dress(sk::GameObject&, std::string_view) {}
void DressGround(sk::GameObject&, float, float, float) {}
PoseFunction PoseFor(std::string_view) { return {}; }

}  // namespace art
