#include "platform/ui/Button.h"

#include "platform/core/GameObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/UiEvents.h"

namespace sk {

void Button::AddOnClick(std::function<void()> fn) {
    if (fn) m_OnClick.push_back(std::move(fn));
}

void Button::RemoveAllOnClick() {
    m_OnClick.clear();
}

bool Button::IsClickable() const {
    if (!m_Interactable || !Enabled() || gameObject().IsDestroyed()) return false;
    if (!gameObject().ActiveInHierarchy()) return false;
    return InteractableInHierarchy(gameObject());
}

bool Button::Click() {
    if (!IsClickable()) return false;
    // A listener may add listeners or clear them: run the ones present at the click.
    std::vector<std::function<void()>> listeners = m_OnClick;
    for (auto& fn : listeners) fn();
    return true;
}

void Button::OnCreate() {
    UiEvents::Get();
}

void Button::OnDisable() {
    m_PressCount = 0;
}

}  // namespace sk
