#pragma once
#include <functional>

namespace sk {

// Short vibrations. Every impact is counted; a backend (a rumble device) is optional and a
// missing or failing one is never an error.
class Haptics {
public:
    static void MediumImpact();
    static int ImpactCount();
    static void ResetCount();
    // The window run may install a rumble; null removes it.
    static void SetBackend(std::function<void()> mediumImpact);
};

}  // namespace sk
