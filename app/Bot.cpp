/*
 * Plays the game through its touch input, one call of Bot::Step per frame. Step notices a freshly
 * loaded level, resets the state that belongs to one try and works through the phases: shop and
 * tap start, drag the hole after one unit at a time, then record the outcome and tap on to the
 * next try. The game's own screen and collecting flags move these phases on, not the taps
 * themselves, so a tap without effect is simply repeated. A BotStyle decides on upgrades and
 * targets and may bend the drag; without one, a plain BotStyle makes the choices.
 */
#include "app/Bot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/Headless.h"
#include "game/army/SoldierComp.h"
#include "game/army/SoldiersController.h"
#include "game/flow/GameController.h"
#include "game/flow/IncrementSystem.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayerController.h"
#include "game/ui/MainCanvas.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"

namespace app {
namespace {
// The finger's distance from m_Origin at speed 1; half speed holds it 50 pixels away.
constexpr float kDragPixels = 100.f;  // full speed
// Seconds for which a unit given up is passed over. Without this pause the nearest-unit choice
// could pick it again at once.
constexpr float kSkipFor = 4.f;
}  // namespace

// The strict comparison keeps the first of equally priced offers. BuyUpgrade lists size, time,
// speed, so a tie goes in that order.
int BotStyle::PickUpgrade(const std::vector<Offer>& offers, const Menu& /*menu*/) {
    int best = -1;
    for (size_t i = 0; i < offers.size(); ++i)
        if (offers[i].affordable && (best < 0 || offers[i].price < offers[static_cast<size_t>(best)].price))
            best = static_cast<int>(i);
    return best;
}

// Measures on the ground plane and ignores height. An empty list also yields 0, so the caller must
// check for candidates before it uses the index.
size_t BotStyle::PickTarget(const std::vector<sk::Vec3>& candidates, sk::Vec3 hole) {
    size_t best = 0;
    float bestD = std::numeric_limits<float>::max();
    for (size_t i = 0; i < candidates.size(); ++i) {
        float d = std::hypot(candidates[i].x - hole.x, candidates[i].z - hole.z);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// Clears what belongs to one try; the results, the purchase count and the finger numbers run on
// over all levels. m_LastTap goes back to -10 because the level clock restarts, and an old time
// would block the next taps.
void Bot::Reset() {
    ++m_Attempt;
    m_Phase = Phase::Menu;
    m_FingerDown = false;  // the input module drops fingers at a scene change
    m_Target = nullptr;
    m_Skip.clear();
    m_LastTap = -10.0;
    m_PhaseSince = 0.0;
    m_Recorded = false;
    m_BuyPending = false;
    m_Locked.clear();
}

// Each tap takes a new finger number, so it cannot be mistaken for the dragging finger.
void Bot::Tap(sk::Vec2 px) {
    auto& input = sk::Input::Get();
    int id = m_NextFinger++;
    input.FingerDown(id, px);
    input.FingerUp(id, px);
}

void Bot::ReleaseFinger() {
    if (!m_FingerDown) return;
    sk::Input::Get().FingerUp(m_Finger, m_Origin);
    m_FingerDown = false;
}

// A call either waits for the last tap, judges it, or makes a new one. True tells Step to hold
// back the start tap in this frame; false lets it go on to the start button.
bool Bot::BuyUpgrade(GameController& gc, double now) {
    // The cheapest affordable track first, through its button like a player; a tap that buys
    // nothing (a locked button) ends the shopping for this level.
    struct Track {
        IncrementSystem* track;
        const char* button;
    };
    const Track tracks[] = {{gc.SizeIncrementSystem, "SizeUpgradeBtn"},
                            {gc.TimeIncrementSystem, "TimeUpgradeBtn"},
                            {gc.SpeedIncrementSystem, "SpeedUpgradeBtn"}};
    if (m_BuyPending) {
        // The game gets 0.3 s to take the money before the tap is judged.
        if (now - m_LastTap < 0.3) return true;
        m_BuyPending = false;
        // Money that has not dropped means the tap bought nothing: from 50, a price of 20 should
        // leave 30.
        if (gc.MoneyTotalIncome >= m_MoneyBeforeBuy) {
            // Nothing bought (the tutorial wants another button first): leave this one be.
            m_Locked.insert(m_LastButton);
            // The tap was counted when it was made; take it back.
            --m_Purchases;
        }
    }
    // These two lists grow in step. A missing track is skipped in both, so an index from
    // PickUpgrade belongs to `offered` and not to `tracks`.
    std::vector<BotStyle::Offer> offers;
    std::vector<const Track*> offered;
    for (const Track& t : tracks) {
        if (!t.track) continue;
        bool outOfReach = m_Locked.count(t.button) || !t.track->GetIsUpgradable();
        bool affordable = !outOfReach && t.track->GetPrice() <= gc.MoneyTotalIncome;
        const char* name = t.track == gc.SizeIncrementSystem   ? "size"
                           : t.track == gc.TimeIncrementSystem ? "time"
                                                               : "speed";
        offers.push_back({name, t.track->GetPrice(), affordable, outOfReach});
        offered.push_back(&t);
    }
    BotStyle::Menu menu;
    // m_LastOutcome means something only once a result has been recorded.
    menu.afterLoss = !m_Results.empty() && !m_LastOutcome.Win;
    if (MainCanvas* canvas = MainCanvas::Instance;
        canvas && canvas->UpgradeHandTutorialPanel && canvas->UpgradeHandTutorialPanel->ActiveInHierarchy())
        menu.pointed = "time";  // the tutorial's hand shows on the time button
    BotStyle plain;
    int pick = (m_Style ? *m_Style : plain).PickUpgrade(offers, menu);
    // The style's answer is checked here: an index out of range or an offer that is not affordable
    // counts as buying nothing.
    const Track* best = pick >= 0 && pick < static_cast<int>(offered.size()) && offers[pick].affordable
                            ? offered[static_cast<size_t>(pick)]
                            : nullptr;
    auto p = best ? ScreenPointOf(best->button) : std::nullopt;
    if (!p) return false;
    // A purchase can unlock the others.
    if (!m_Locked.empty() && m_LastButton == std::string("TimeUpgradeBtn")) m_Locked.clear();
    // Stored only now, because the check above still needs the button of the previous tap.
    m_LastButton = best->button;
    m_MoneyBeforeBuy = gc.MoneyTotalIncome;
    Tap(*p);
    m_LastTap = now;
    m_BuyPending = true;
    ++m_Purchases;
    return true;
}

bool Bot::Step() {
    if (m_Phase == Phase::Finished) return false;
    sk::Engine& engine = sk::Engine::Current();
    sk::Scene* scene = engine.ActiveScene();
    double now = engine.TimeSinceLevelLoad();
    // A retry may load the same scene again, so a level clock that runs backwards counts as a new
    // level too.
    if (scene != m_Scene || now < m_LastLevelTime) {
        m_Scene = scene;
        Reset();
    }
    m_LastLevelTime = now;
    // Set once the last outcome is recorded: no more input from then on, just frames until the
    // time is reached.
    if (m_FinishAt >= 0.0) {
        if (now >= m_FinishAt) m_Phase = Phase::Finished;
        return m_Phase != Phase::Finished;
    }
    MainGameManager* mgm = MainGameManager::Instance();
    GameController* gc = GameController::Instance;
    // The managers may not exist yet in the first frames; wait for them, but not without end.
    if (!mgm || !gc) {
        if (now > kGiveUpAfter) {
            sk::Log::Warn("bot: the level has no game manager; giving up");
            m_Phase = Phase::Finished;
        }
        return m_Phase != Phase::Finished;
    }

    switch (m_Phase) {
        case Phase::Menu: {
            // The menu has closed, so the track levels read here are the ones this try is played
            // with.
            if (mgm->GameScreen() != EGameScreen::MENU) {
                auto level = [](IncrementSystem* t) { return t ? std::to_string(t->GetLevel()) : "-"; };
                m_Upgrades = "upgrades time " + level(gc->TimeIncrementSystem) + " size " +
                             level(gc->SizeIncrementSystem) + " speed " + level(gc->SpeedIncrementSystem);
                m_Phase = Phase::Collecting;
                m_PhaseSince = now;
                break;
            }
            // Let the menu settle for a moment, then shop and tap start (again if a tap went
            // astray).
            const double menuDelay = m_Style ? m_Style->MenuDelay() : 0.5;
            // While BuyUpgrade has something to do, the start tap must wait.
            if (m_BuyUpgrades && now >= menuDelay && BuyUpgrade(*gc, now)) break;
            // The last tap may have been a purchase. One made at 0.5 s and judged at 0.8 s, with
            // nothing more to buy, lets start follow at 1.5 s.
            if (now >= menuDelay && now - m_LastTap >= 1.0) {
                if (auto p = ScreenPointOf("StartButton")) {
                    Tap(*p);
                    m_LastTap = now;
                } else if (now > 5.0) {
                    sk::Log::Warn("bot: no \"StartButton\" to tap; giving up");
                    m_Phase = Phase::Finished;
                }
            }
            break;
        }
        case Phase::Collecting: {
            // Either sign ends the drag. The finger is lifted first so that it does not stay down
            // into the next phase.
            if (!gc->GetIsCollectingSoldiers() || mgm->GameScreen() != EGameScreen::GAME) {
                ReleaseFinger();
                m_Phase = Phase::AfterCollecting;
                m_PhaseSince = now;
                break;
            }
            PlayerController* hole = PlayerController::Instance;
            SoldiersController* army = SoldiersController::Instance;
            if (!hole || !army) break;
            sk::Vec3 h = hole->transform().Position();
            auto usable = [&](const SoldierComp* s) { return s && s->gameObject().ActiveInHierarchy(); };
            // Stay with the chosen unit until it is gone; one that is too big to fall (or that
            // the hole cannot reach) is given up after a while.
            const SoldierComp* target = nullptr;
            // m_Target is only compared and never followed, since the unit may be gone; the
            // pointer to use comes from the army's list.
            for (auto& ref : army->SoldiersArray)
                if (ref.Get() == m_Target) target = ref.Get();
            if (target && (!usable(target) || now - m_TargetSince > kGiveUpTarget)) {
                // A unit that is still there is put aside; one no longer active just stops being
                // the target. Chosen at 10 s, it is given up just after 13 s and passed over until
                // about 17 s.
                if (usable(target)) m_Skip[target] = now + kSkipFor;
                target = nullptr;
            }
            // A player who looks round again now and then.
            if (target && m_Style && now - m_TargetSince > m_Style->KeepTarget()) target = nullptr;
            if (!target) {
                // The style sees only the places, so both lists must keep the same order for its
                // index to find the unit.
                std::vector<const SoldierComp*> candidates;
                std::vector<sk::Vec3> places;
                for (auto& ref : army->SoldiersArray) {
                    SoldierComp* s = ref.Get();
                    // A unit already in the hole's trigger is no new target, although the current
                    // one is kept while it drops in.
                    if (!usable(s) || s->GetIsInHoleTrigger()) continue;
                    if (auto it = m_Skip.find(s); it != m_Skip.end() && it->second > now) continue;
                    candidates.push_back(s);
                    places.push_back(s->transform().Position());
                }
                BotStyle plain;
                if (!candidates.empty())
                    target = candidates[(m_Style ? *m_Style : plain).PickTarget(places, h)];
                m_Target = target;
                m_TargetSince = now;
            }
            // Each unit is gone, dropping in or put aside for now; lift the finger and look again
            // next frame.
            if (!target) {
                ReleaseFinger();
                break;
            }
            sk::Vec3 t = target->transform().Position();
            float dist = std::hypot(t.x - h.x, t.z - h.z);
            sk::Vec2 dir{t.x - h.x, t.z - h.z};
            // Straight above the unit there is no direction, and dividing by the distance would
            // give no usable numbers.
            dir = dist > 1e-4f ? dir / dist : sk::Vec2{0.f, 0.f};
            // Full speed towards a far unit, slow near it, still (or as the style says) while it drops in.
            float speed = !target->GetIsInHoleTrigger() ? std::clamp(dist / 2.5f, 0.2f, 1.f)
                          : m_Style                     ? m_Style->DropSpeed()
                                                        : 0.f;
            // The style's share multiplies the speed found above. A unit 1.25 away gives 0.5; a
            // share of 0.8 makes it 0.4, which puts the finger 40 pixels from m_Origin.
            if (m_Style) {
                BotStyle::Drag drag = m_Style->Steer(dir, now);
                if (drag.lifted) {
                    // When the style puts the finger back, it is a new one that starts at
                    // m_Origin.
                    ReleaseFinger();
                    break;
                }
                dir = drag.dir;
                speed *= drag.speed;
            }
            auto& input = sk::Input::Get();
            if (!m_FingerDown) {
                // The hole takes the drag's origin from the finger's first position: move from
                // the next frame on.
                m_Finger = m_NextFinger++;
                input.FingerDown(m_Finger, m_Origin);
                m_FingerDown = true;
            } else {
                // The position is always reckoned from m_Origin, not from the last one, so speed 0
                // brings the finger back to its start.
                input.FingerMove(m_Finger, m_Origin + dir * (kDragPixels * speed));
            }
            break;
        }
        case Phase::AfterCollecting: {
            if (mgm->GameScreen() == EGameScreen::OVER) {
                const char* button = mgm->GameWin() ? "NextLevelButton" : "TryAgainButton";
                if (auto p = ScreenPointOf(button)) {
                    // The end screen is up: the level's outcome is final.
                    if (!m_Recorded) {
                        m_Recorded = true;
                        m_LastOutcome = ReadLevelOutcome();
                        m_Results.push_back(DescribeOutcome(m_LastOutcome, m_Upgrades));
                        sk::Log::Info("bot: " + m_Results.back());
                    }
                    // Each try counts as a result, lost ones too. After the last one no button is
                    // tapped, so the bot loads no further level.
                    if (static_cast<int>(m_Results.size()) >= m_Levels) {
                        m_FinishAt = now + 0.5;
                    } else if (now - m_LastTap >= 1.0) {
                        Tap(*p);
                        m_LastTap = now;
                    }
                }
            }
            // This also covers an end screen whose button has no effect: the time runs from the
            // end of collecting, whatever has been recorded.
            if (now - m_PhaseSince > kGiveUpAfter) {
                sk::Log::Warn("bot: the level did not end within " +
                              std::to_string(static_cast<int>(kGiveUpAfter)) +
                              " s after collecting; stopping");
                m_Phase = Phase::Finished;
            }
            break;
        }
        case Phase::Finished:
            break;
    }
    return m_Phase != Phase::Finished;
}

}  // namespace app
