/*
 * Clears the per-phase time sums and gives each phase a printable label. The sums grow in the
 * header, where Scope's destructor adds its elapsed milliseconds.
 */
#include "platform/core/FrameProfile.h"

namespace sk {

// Leaves the on/off flag alone; a Scope still open here later adds its whole time, including the
// part before the reset.
void FrameProfile::Reset() {
    for (double& ms : s_Ms) ms = 0.0;
}

const char* FrameProfile::Name(Phase phase) {
    switch (phase) {
        case kModulesBegin:
            return "modules begin";
        case kPhysicsComponents:
            return "physics steps";
        case kPhysicsSync:
            return "physics sync";
        case kBullet:
            return "bullet";
        case kPhysicsWriteBack:
            return "physics write-back";
        case kTriggers:
            return "triggers";
        case kFirstFrames:
            return "first frames";
        case kUpdate:
            return "update";
        case kSequences:
            return "sequences";
        case kTweens:
            return "tweens";
        case kLateUpdate:
            return "late update";
        case kDestructions:
            return "destructions";
        case kModulesEnd:
            return "modules end";
        // Marks the array size, so it has no label and falls through to "?".
        case kPhaseCount:
            break;
    }
    return "?";
}

}  // namespace sk
