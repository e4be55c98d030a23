/*
 * Caches the owning character on the first frame; null until then.
 */
#include "game/hole/CharacterAnimController.h"

#include "game/hole/CharacterController.h"

void CharacterAnimController::OnFirstFrame() {
    m_CharacterController = GetComponentInParent<CharacterController>();
}
