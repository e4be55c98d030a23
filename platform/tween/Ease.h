#pragma once

namespace sk {

enum class Ease { Linear, OutQuad, InQuad, OutCubic, InCubic, InOutCubic, OutBack };

// Eased share of a pass at normalized time t in 0..1. OutBack overshoots 1 on its way.
float Evaluate(Ease ease, float t);

}  // namespace sk
