/*
 * Limits the fill share to 0..1 and leaves FillAmount as set.
 */
#include "platform/ui/Image.h"

namespace sk {

float Image::ClampedFill() const {
    return Clamp01(FillAmount);
}

}  // namespace sk
