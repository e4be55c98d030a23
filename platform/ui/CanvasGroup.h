#pragma once
#include "platform/core/Component.h"

namespace sk {

class GameObject;

// Fades and switches a whole UI subtree: its alpha multiplies down the hierarchy.
class CanvasGroup : public Component {
public:
    // Whether the subtree takes (and blocks) taps.
    bool BlocksRaycasts = true;
    // Whether buttons in the subtree can be clicked.
    bool Interactable = true;

    float Alpha() const { return m_Alpha; }
    // Clamped to 0..1.
    void SetAlpha(float a);

private:
    float m_Alpha = 1.f;
};

// Product of the alphas of every enabled CanvasGroup on the object and its parents.
float EffectiveAlpha(const GameObject& object);
// False when an enabled CanvasGroup on the object or a parent does not block raycasts.
bool BlocksRaycastsInHierarchy(const GameObject& object);
// False when an enabled CanvasGroup on the object or a parent is not interactable.
bool InteractableInHierarchy(const GameObject& object);

}  // namespace sk
