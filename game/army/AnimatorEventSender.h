#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"

// An animation event's listeners, each taking the event's name.
class AnimatorSendEvent {
public:
    using Listener = std::function<void(const std::string&)>;
    void AddListener(Listener listener) { m_Listeners.push_back(std::move(listener)); }
    void RemoveAllListeners() { m_Listeners.clear(); }
    size_t ListenerCount() const { return m_Listeners.size(); }
    void Invoke(const std::string& param) const;

private:
    std::vector<Listener> m_Listeners;
};

// Relays one named animation event of the animator on its object to listeners wired in the scene.
class AnimatorEventSender : public sk::Component {
public:
    std::string m_EventParam;
    AnimatorSendEvent OnAnimatorSendEvent;

    void OnCreate() override;
    void SendAnimatorEvent(const std::string& Param);
};
