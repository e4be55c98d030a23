#pragma once
#include "platform/core/Component.h"

class CharacterController;

// Companion of a character's animated model: finds the character it belongs to.
class CharacterAnimController : public sk::Component {
public:
    void OnFirstFrame() override;
    CharacterController* GetCharacterController() const { return m_CharacterController; }

private:
    CharacterController* m_CharacterController = nullptr;
};
