/*
 * Maps normalized time to an eased share with one polynomial per curve, each running from 0 at t =
 * 0 to 1 at t = 1. t is not clamped here.
 */
#include "platform/tween/Ease.h"

namespace sk {

float Evaluate(Ease ease, float t) {
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::OutQuad:
            return 1.f - (1.f - t) * (1.f - t);
        case Ease::InQuad:
            return t * t;
        case Ease::OutCubic: {
            float u = t - 1.f;
            return u * u * u + 1.f;
        }
        case Ease::InCubic:
            return t * t * t;
        case Ease::InOutCubic:
            if (t < 0.5f) return 4.f * t * t * t;
            {
                // Second half: t = 0.75 gives u = -0.5 and 0.5 * -0.125 + 1 = 0.9375. At t = 0.5
                // both halves give 0.5, so the curve has no jump.
                float u = 2.f * t - 2.f;
                return 0.5f * u * u * u + 1.f;
            }
        case Ease::OutBack: {
            // The standard overshoot of 1.70158 (about 10%).
            constexpr float s = 1.70158f;
            float u = t - 1.f;
            return u * u * ((s + 1.f) * u + s) + 1.f;
        }
    }
    return t;
}

}  // namespace sk
