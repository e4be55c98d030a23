/*
 * Starts one repeating scale tween that swings the hand between its starting scale and 1.15, with
 * no per-frame code.
 */
#include "game/ui/UpgradeTutorialPanel.h"

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/tween/Tween.h"

void UpgradeTutorialPanel::OnFirstFrame() {
    if (!HandImageTrans) return;
    sk::Tweens::LocalScale(HandImageTrans->gameObject(), sk::Vec3(kPulseScale), kPulseDuration)
        .SetEase(sk::Ease::InOutCubic)
        .SetLoops(-1, sk::LoopType::Yoyo);
}
