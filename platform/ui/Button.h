#pragma once
#include <functional>
#include <vector>

#include "platform/core/Component.h"

namespace sk {

// A clickable rectangle (its object's RectTransform). A tap that goes down and comes up on the
// button clicks it (see UiEvents).
class Button : public Component {
public:
    bool Interactable() const { return m_Interactable; }
    void SetInteractable(bool v) { m_Interactable = v; }

    // Listeners run in the order they were added.
    void AddOnClick(std::function<void()> fn);
    void RemoveAllOnClick();
    size_t OnClickCount() const { return m_OnClick.size(); }

    // Runs the listeners when the button can be clicked now; returns whether it did.
    bool Click();
    // Active in the hierarchy, enabled, interactable and not under a non-interactable group.
    bool IsClickable() const;
    // A finger that went down on the button is still down (for a pressed look).
    bool IsPressed() const { return m_PressCount > 0; }

    void OnCreate() override;
    void OnDisable() override;

private:
    friend class UiEvents;
    bool m_Interactable = true;
    int m_PressCount = 0;
    std::vector<std::function<void()>> m_OnClick;
};

}  // namespace sk
