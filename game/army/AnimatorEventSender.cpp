/*
 * Hooks into an animator's events on creation and passes the one whose name matches on to the
 * listeners.
 */
#include "game/army/AnimatorEventSender.h"

#include "platform/anim/Animator.h"

void AnimatorSendEvent::Invoke(const std::string& param) const {
    // A listener may add listeners; call the ones present now.
    auto listeners = m_Listeners;
    for (auto& fn : listeners)
        if (fn) fn(param);
}

void AnimatorEventSender::OnCreate() {
    sk::Animator* animator = GetComponent<sk::Animator>();
    if (!animator) animator = GetComponentInChildren<sk::Animator>();
    if (!animator) return;
    // The animator's listener may outlive this component, so it holds a Ref and does nothing once
    // that gives null.
    sk::Ref<AnimatorEventSender> self(this);
    animator->AddEventListener([self](const std::string& name) {
        if (AnimatorEventSender* s = self.Get()) s->SendAnimatorEvent(name);
    });
}

void AnimatorEventSender::SendAnimatorEvent(const std::string& Param) {
    if (Param == m_EventParam) OnAnimatorSendEvent.Invoke(Param);
}
