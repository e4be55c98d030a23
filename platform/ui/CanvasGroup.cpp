/*
 * Clamps a group's alpha and combines the settings of the enabled groups on an object and its
 * parents. The three queries share one walk up the hierarchy and start from the value that holds
 * when there is no group: 1 or true.
 */
#include "platform/ui/CanvasGroup.h"

#include "platform/core/GameObject.h"

namespace sk {

void CanvasGroup::SetAlpha(float a) {
    m_Alpha = Clamp01(a);
}

namespace {
template <class F>
void ForEachGroup(const GameObject& object, F&& f) {
    for (const Transform* t = &object.transform(); t; t = t->Parent()) {
        for (CanvasGroup* g : t->gameObject().GetComponents<CanvasGroup>()) {
            if (g->Enabled()) f(*g);
        }
    }
}
}  // namespace

float EffectiveAlpha(const GameObject& object) {
    float a = 1.f;
    // Alphas of 0.5 on the object and 0.5 on a parent give 0.25.
    ForEachGroup(object, [&](const CanvasGroup& g) { a *= g.Alpha(); });
    return a;
}

bool BlocksRaycastsInHierarchy(const GameObject& object) {
    bool blocks = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { blocks = blocks && g.BlocksRaycasts; });
    return blocks;
}

bool InteractableInHierarchy(const GameObject& object) {
    bool on = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { on = on && g.Interactable; });
    return on;
}

}  // namespace sk
