#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/LevelOutcome.h"
#include "platform/core/Math.h"

namespace sk {
class Scene;
}
class GameController;

namespace app {

// What sets one kind of player apart from the plain bot: which upgrade it buys, which unit it
// chases, how long it stays with it and how well it steers. Without a style the bot buys the
// cheapest affordable upgrade, chases the nearest unit and steers straight at it, the same way
// on every run.
class BotStyle {
public:
    struct Offer {
        const char* track;  // "time", "size" or "speed"
        float price;
        bool affordable;  // upgradable, not refused on this menu, and within the money
        bool outOfReach;  // at its top, or its button refused on this menu
    };
    // What the player sees on the menu besides the offers.
    struct Menu {
        bool afterLoss = false;         // the level's last try was lost
        const char* pointed = nullptr;  // the track the tutorial's hand points at, if it shows
    };
    // One frame's drag: a direction (unit length or zero), the share of full speed, and whether
    // the finger is off the screen.
    struct Drag {
        sk::Vec2 dir{0.f, 0.f};
        float speed = 1.f;
        bool lifted = false;
    };
    virtual ~BotStyle() = default;
    // Index into `offers` of the upgrade to buy, or -1 to buy nothing (more).
    virtual int PickUpgrade(const std::vector<Offer>& offers, const Menu& menu);
    // Index into `candidates` (units on the field) of the one to chase from `hole`.
    virtual size_t PickTarget(const std::vector<sk::Vec3>& candidates, sk::Vec3 hole);
    // Seconds after which the bot decides on a target again although the one chased is still
    // there (a unit chased longer than Bot::kGiveUpTarget is given up anyway).
    virtual double KeepTarget() { return 1e9; }
    // The share of full speed at which the bot keeps closing on the chased unit while it drops
    // in: 0 holds still over it.
    virtual float DropSpeed() { return 0.f; }
    // The drag for the wanted direction at `now` seconds of the level.
    virtual Drag Steer(sk::Vec2 wanted, double /*now*/) { return {wanted, 1.f, false}; }
    // Seconds the menu is looked at before the first tap.
    virtual double MenuDelay() { return 0.5; }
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
    static constexpr float kGiveUpTarget = 3.f;  // seconds chasing one unit
    // One try of a level, counted from 1: raised when a level is loaded, also for a retry of the
    // same one.
    int Attempt() const { return m_Attempt; }
    // The last outcome seen (valid once Results() is not empty).
    const LevelOutcome& LastOutcome() const { return m_LastOutcome; }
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
    LevelOutcome m_LastOutcome;
    int m_Attempt = 0;
};

}  // namespace app
