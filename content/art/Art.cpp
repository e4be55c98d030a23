#include "content/art/Art.h"

#include "platform/core/GameObject.h"

namespace art {

// The models are still to come with the renderer; until then objects carry no visuals.
void Dress(sk::GameObject&, std::string_view) {}

}  // namespace art
