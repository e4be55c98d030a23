#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"

// A list of parameterless callbacks, called in the order they were added. Add returns a token
// for Remove; callbacks added or removed while it is being raised take effect from the next raise.
class ChangeNotification {
public:
    int Add(std::function<void()> callback);
    void Remove(int token);
    void Invoke();
    size_t Count() const { return m_Callbacks.size(); }

private:
    struct Entry {
        int Token;
        std::function<void()> Fn;
    };
    std::vector<Entry> m_Callbacks;
    int m_NextToken = 1;
};

// One purchasable upgrade: a level and a price that grows by a factor per purchase. Both are
// stored under keys made from the name of the object that carries the track.
class IncrementSystem : public sk::Component {
public:
    // Base price: the price at level 0.
    float Price = 100.f;
    float Multiplier = 1.12f;
    // Current price: what the next purchase costs.
    float UpgradePrice = 100.f;
    // Reported by GetSafeLevel only: nothing limits the level (old level files still set it).
    int MaxLevel = -1;
    int Level = 0;
    ChangeNotification OnChangedCallback;
    bool bIsUpgradable = true;

    void OnCreate() override;

    void Upgrade();
    // Back to level 0 at the base price, in memory: the win that caused it stores it
    // (SaveReset), so a game that ends before the win keeps what the player paid for.
    void Reset();
    // Stores a reset made since the last write of this track; nothing when there is none.
    void SaveReset();
    float GetPrice() const { return UpgradePrice; }
    int GetLevel() const { return Level; }
    bool GetIsUpgradable() const { return bIsUpgradable; }
    void SetIsUpgradable(bool Value);
    void OnIncomeChanged();
    int GetSafeLevel() const;

    // Store keys of this track ("Price_" / "Level_" followed by the object's name).
    std::string PriceKey() const;
    std::string LevelKey() const;

private:
    void Save();
    void Load();
    bool m_ResetUnsaved = false;
};
