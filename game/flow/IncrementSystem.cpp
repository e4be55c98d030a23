#include "game/flow/IncrementSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/services/Settings.h"

int ChangeNotification::Add(std::function<void()> callback) {
    const int token = m_NextToken++;
    m_Callbacks.push_back({token, std::move(callback)});
    return token;
}

void ChangeNotification::Remove(int token) {
    std::erase_if(m_Callbacks, [token](const Entry& e) { return e.Token == token; });
}

void ChangeNotification::Invoke() {
    // A callback may add or remove subscriptions (or buy an upgrade that raises this again):
    // walk a snapshot and skip entries removed meanwhile.
    const std::vector<Entry> snapshot = m_Callbacks;
    for (const Entry& e : snapshot) {
        const bool stillThere = std::any_of(m_Callbacks.begin(), m_Callbacks.end(),
                                            [&](const Entry& c) { return c.Token == e.Token; });
        if (stillThere && e.Fn) e.Fn();
    }
}

std::string IncrementSystem::PriceKey() const {
    return "Price_" + gameObject().Name();
}
std::string IncrementSystem::LevelKey() const {
    return "Level_" + gameObject().Name();
}

void IncrementSystem::OnCreate() {
    UpgradePrice = Price;
    Load();
}

void IncrementSystem::Load() {
    // A broken stored value (a negative level, a price that is not a positive finite number)
    // would spoil every purchase from then on; keep the defaults and say which key was bad.
    const std::string priceKey = PriceKey();
    const float storedPrice = sk::Settings::GetFloat(priceKey, UpgradePrice);
    if (std::isfinite(storedPrice) && storedPrice > 0.f) {
        UpgradePrice = storedPrice;
    } else {
        sk::Log::Warn("IncrementSystem: stored \"" + priceKey + "\" is not a valid price; using " +
                      std::to_string(UpgradePrice));
    }
    const std::string levelKey = LevelKey();
    const int storedLevel = sk::Settings::GetInt(levelKey, Level);
    if (storedLevel >= 0) {
        Level = storedLevel;
    } else {
        sk::Log::Warn("IncrementSystem: stored \"" + levelKey + "\" is negative; using level " +
                      std::to_string(Level));
    }
}

void IncrementSystem::Save() {
    sk::Settings::Group save;  // a price without its level would be a different track
    sk::Settings::SetFloat(PriceKey(), UpgradePrice);
    sk::Settings::SetInt(LevelKey(), Level);
    m_ResetUnsaved = false;
}

void IncrementSystem::Upgrade() {
    UpgradePrice = UpgradePrice * Multiplier;
    // A stored level from a damaged file may sit at the top of the range: never wrap below 0.
    if (Level < std::numeric_limits<int>::max()) Level = Level + 1;
    OnChangedCallback.Invoke();
    Save();
}

void IncrementSystem::Reset() {
    Level = 0;
    UpgradePrice = Price;
    m_ResetUnsaved = true;
}

void IncrementSystem::SaveReset() {
    if (m_ResetUnsaved) Save();
}

void IncrementSystem::SetIsUpgradable(bool Value) {
    bIsUpgradable = Value;
    OnChangedCallback.Invoke();
}

void IncrementSystem::OnIncomeChanged() {
    OnChangedCallback.Invoke();
}

int IncrementSystem::GetSafeLevel() const {
    return std::min(Level, MaxLevel);
}
