#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/render/Material.h"

namespace sk {
class Button;
class Text;
}  // namespace sk
class IncrementSystem;

// One upgrade button bound to an upgrade track: shows the next level and the price, clickable
// only while the money covers the price and the track allows upgrades.
class UpgradeButton : public sk::Component {
public:
    static constexpr float kBumpScale = 1.12f;
    static constexpr float kBumpDuration = 0.1f;

    sk::Text* LevelText = nullptr;
    sk::Text* PriceText = nullptr;
    // "_Factor" 0 enabled, 1 disabled.
    sk::MaterialPtr BtnMaterial;
    // The button on the same object, found at creation.
    sk::Button* ButtonComp = nullptr;
    ::IncrementSystem* IncrementSystem = nullptr;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroy() override;

    void SetIncrementSystem(::IncrementSystem* Value);
    ::IncrementSystem* GetIncrementSystem() const { return IncrementSystem; }
    sk::Button* GetButtonComp() const { return ButtonComp; }
    void UpdateButton();
    void UpdateState();
    void SetButtonState(bool Enabled);
    void BumpAnim();

    // Whether the last SetButtonState enabled the button (tests, the headless dump).
    bool GetButtonState() const { return m_State; }

private:
    bool m_State = true;
    // Every binding subscribes once; dropped when the button goes away before its track.
    struct Subscription {
        sk::Ref<::IncrementSystem> Track;
        int Token = 0;
    };
    std::vector<Subscription> m_Subscriptions;
};
