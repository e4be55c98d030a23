#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace sk {
class Scene;
}
class GameController;

namespace app {

// What sets one kind of player apart from the plain bot: which upgrade it buys, which unit it
// chases and how well it steers. Without a style the bot buys the cheapest affordable upgrade,
// chases the nearest unit and steers straight at it.
class BotStyle {
public:
    struct Offer {
        const char* track;  // "time", "size" or "speed"
        float price;
        bool affordable;  // upgradable, not refused on this menu, and within the money
        bool outOfReach;  // at its top, or its button refused on this menu
    };
    virtual ~BotStyle() = default;
    // Index into `offers` of the upgrade to buy, or -1 to buy nothing (more).
    virtual int PickUpgrade(const std::vector<Offer>& offers) const;
    // Index into `candidates` (units on the field) of the one to chase from `hole`.
    virtual size_t PickTarget(const std::vector<sk::Vec3>& candidates, sk::Vec3 hole) const;
    // The drag direction (unit length or zero) for the wanted one at `now` seconds of the level.
    virtual sk::Vec2 Steer(sk::Vec2 wanted, double /*now*/) { return wanted; }
};

// A simple player for headless runs: optionally buys the cheapest upgrades it can afford, taps
// "StartButton", then steers the hole towards the nearest unit on the field until the collecting
// phase ends. With more than one level to play it
// taps "NextLevelButton" or "TryAgainButton" when the end screen shows.
class Bot {
public:
    explicit Bot(int levels = 1, bool buyUpgrades = false, BotStyle* style = nullptr)
        : m_Levels(levels), m_BuyUpgrades(buyUpgrades), m_Style(style) {}

    // Feeds this frame's input; call before every frame. False once the bot has finished.
    bool Step();
    // One line per level outcome seen, e.g. "level01: win, swallowed 52/68".
    const std::vector<std::string>& Results() const { return m_Results; }

    static constexpr float kGiveUpAfter = 60.f;  // seconds with nothing happening
    // Upgrades bought on the menus so far.
    int Purchases() const { return m_Purchases; }

private:
    enum class Phase { Menu, Collecting, AfterCollecting, Finished };
    void Reset();
    void ReleaseFinger();
    void Tap(sk::Vec2 px);
    // On the menu: taps one affordable upgrade; false when there is nothing (more) to buy.
    bool BuyUpgrade(GameController& gc, double now);

    int m_Levels;
    bool m_BuyUpgrades;
    BotStyle* m_Style;  // may be null
    bool m_BuyPending = false;
    std::set<std::string> m_Locked;  // buttons whose tap bought nothing on this menu
    std::string m_LastButton;
    float m_MoneyBeforeBuy = 0.f;
    int m_Purchases = 0;
    std::string m_Upgrades;  // the tracks' levels when the level started
    Phase m_Phase = Phase::Menu;
    const sk::Scene* m_Scene = nullptr;
    double m_LastLevelTime = -1.0;
    double m_PhaseSince = 0.0;
    double m_LastTap = -10.0;
    bool m_FingerDown = false;
    int m_NextFinger = 0;
    int m_Finger = 0;
    sk::Vec2 m_Origin{270.f, 480.f};
    // Target currently chased, and since when it stays out of reach (tanks too big to fall).
    const void* m_Target = nullptr;
    double m_TargetSince = 0.0;
    std::map<const void*, double> m_Skip;
    double m_FinishAt = -1.0;
    bool m_Recorded = false;  // this level's outcome is in m_Results
    std::vector<std::string> m_Results;
};

}  // namespace app
