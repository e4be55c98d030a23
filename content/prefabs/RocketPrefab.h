#pragma once
#include "platform/core/Prefab.h"

namespace prefabs {

// A tank's rocket: trigger box collider on a kinematic body, its model, the Rocket component
// with the explosion template.
sk::Prefab RocketPrefab();

// The rocket's explosion: a burst that removes itself once it has played.
sk::Prefab ExplosionPrefab();

}  // namespace prefabs
