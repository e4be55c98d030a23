/*
 * Feeds keys and fingers to the engine's input by hand and checks what game code then sees. The
 * feeding calls only queue events; the next frame takes them, tells the subscribers and sets the
 * key state, which lasts until the frame after. Within a frame the downs are delivered first, then
 * a set for each finger still held, then the ups. An up never shares a frame with its own down: it
 * waits in the queue, and later events of that finger wait behind it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/input/Cursor.h"
#include "platform/input/Input.h"

using namespace sk;

namespace {

constexpr float kDt = 1.f / 60;

// Finger 0 at (10, 20) becomes "down 0 10,20". The coordinates are cut to whole numbers, so tests
// should feed whole pixels.
std::string Describe(const char* what, const Finger& f) {
    return std::string(what) + " " + std::to_string(f.Index) + " " + std::to_string(int(f.ScreenPosition.x)) +
           "," + std::to_string(int(f.ScreenPosition.y));
}

// Records every finger event of the running engine's Input, frame by frame.
struct FingerLog {
    std::vector<std::string> events;
    std::vector<int> tokens;
    // The handlers hold `this`, so a log must not be copied or moved, and must outlive every frame
    // stepped after it was made.
    FingerLog() {
        tokens.push_back(
            Input::OnFingerDown([this](const Finger& f) { events.push_back(Describe("down", f)); }));
        tokens.push_back(
            Input::OnFingerSet([this](const Finger& f) { events.push_back(Describe("set", f)); }));
        tokens.push_back(Input::OnFingerUp([this](const Finger& f) { events.push_back(Describe("up", f)); }));
    }
    std::vector<std::string> Take() {
        auto out = std::move(events);
        // A moved-from vector may hold anything; clearing it makes sure that the next Take returns
        // new events only.
        events.clear();
        return out;
    }
};

using Events = std::vector<std::string>;

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetEcho(false);
        engine.LoadSceneNow(SceneDef{"Empty", nullptr});
    }
    Engine engine;
    // Declared after the engine because it is taken from it. The static Input calls in the tests
    // read this same module.
    Input& input = engine.Module<Input>();
};

struct KeyWatcher : Component {
    std::vector<bool> seen;
    // Asks during the update step, where game code would, and notes one answer per frame.
    void OnUpdate() override { seen.push_back(Input::GetKeyDown(Key::O)); }
};

}  // namespace

TEST_F(InputTest, KeyIsDownOnlyInTheFrameAfterItWasPressed) {
    auto& w = engine.scene().CreateObject("w").AddComponent<KeyWatcher>();
    engine.Frame(kDt);
    input.PressKey(Key::O);
    input.PressKey(Key::F12);
    engine.Frame(kDt);
    // The state outlives the frame that set it, so it can still be read here; the next frame
    // clears it.
    EXPECT_TRUE(Input::GetKeyDown(Key::F12));
    EXPECT_FALSE(Input::GetKeyDown(Key::P));
    engine.Frame(kDt);
    EXPECT_EQ(w.seen, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(Input::GetKeyDown(Key::F12));
}

TEST(KeyNames, ParseScriptNames) {
    struct Case {
        const char* name;
        std::optional<Key> key;
    };
    // Case does not matter and some keys have two names, but the whole text must match: "F" is the
    // letter, "F13" and "Num10" are no keys, and a leading space is not skipped.
    const Case cases[] = {
        {"O", Key::O},        {"p", Key::P},           {"A", Key::A},          {"F12", Key::F12},
        {"f1", Key::F1},      {"0", Key::Num0},        {"Num7", Key::Num7},    {"Escape", Key::Escape},
        {"Esc", Key::Escape}, {"Return", Key::Return}, {"enter", Key::Return}, {"Space", Key::Space},
        {"Down", Key::Down},  {"", std::nullopt},      {"F13", std::nullopt},  {"AA", std::nullopt},
        {"F", Key::F},        {"Num10", std::nullopt}, {" O", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyFromName(c.name), c.key) << "name '" << c.name << "'";
        // KeyName may give another spelling than the one parsed, as for "Esc" and "Escape", so the
        // round trip compares keys, not names. Without a key there is nothing to dereference.
        if (c.key) {
            EXPECT_EQ(KeyFromName(KeyName(*c.key)), c.key);
        }
    }
}

TEST_F(InputTest, FingerGoesDownIsHeldEveryFrameAndComesUp) {
    FingerLog log;
    input.FingerDown(0, {10, 20});
    engine.Frame(kDt);
    // The frame of the down already sends a set, so code that listens to sets alone misses no
    // frame of the touch.
    EXPECT_EQ(log.Take(), (Events{"down 0 10,20", "set 0 10,20"}));
    engine.Frame(kDt);
    EXPECT_EQ(log.Take(), (Events{"set 0 10,20"}));
    input.FingerMove(0, {30, 40});
    engine.Frame(kDt);
    EXPECT_EQ(log.Take(), (Events{"set 0 30,40"}));
    ASSERT_EQ(Input::Fingers().size(), 1u);
    EXPECT_EQ(Input::Fingers()[0].StartScreenPosition, Vec2(10, 20));
    // The age is 0 in the frame of the down and grows by one a frame; this is the third.
    EXPECT_EQ(Input::Fingers()[0].Age, 2);
    input.FingerUp(0, {35, 45});
    engine.Frame(kDt);
    // The up brings its own position, and no set comes in the same frame.
    EXPECT_EQ(log.Take(), (Events{"up 0 35,45"}));
    engine.Frame(kDt);
    EXPECT_EQ(log.Take(), Events{});
    EXPECT_TRUE(Input::Fingers().empty());
}

TEST_F(InputTest, TapFedInOneGoIsHeldForOneFrameBeforeItComesUp) {
    FingerLog log;
    input.FingerDown(3, {5, 5});
    input.FingerMove(3, {6, 6});
    input.FingerUp(3, {7, 7});
    input.FingerDown(3, {50, 50});  // and a second tap of the same id
    engine.Frame(kDt);
    // The move is taken together with the down, but the up has to wait a frame, and the second
    // down waits behind it. Taken at once, the tap would be over before any frame saw it held.
    EXPECT_EQ(log.Take(), (Events{"down 3 5,5", "set 3 6,6"}));
    engine.Frame(kDt);
    EXPECT_EQ(log.Take(), (Events{"up 3 7,7"}));
    engine.Frame(kDt);
    // The second tap starts a frame after the first one's up, so one id never goes up and down in
    // the same frame.
    EXPECT_EQ(log.Take(), (Events{"down 3 50,50", "set 3 50,50"}));
}

TEST_F(InputTest, PressAndMoveInOneFrameDeliverTheDownWhereItWentDown) {
    FingerLog log;
    input.FingerDown(0, {10, 10});
    input.FingerMove(0, {130, 10});
    engine.Frame(kDt);
    // A drag measured from the down gets the full 120 pixels. With the down reported at the latest
    // position, that first stretch would be lost.
    EXPECT_EQ(log.Take(), (Events{"down 0 10,10", "set 0 130,10"}));
    ASSERT_EQ(Input::Fingers().size(), 1u);
    EXPECT_EQ(Input::Fingers()[0].StartScreenPosition, Vec2(10, 10));
    engine.Frame(kDt);
    EXPECT_EQ(log.Take(), (Events{"set 0 130,10"}));
}

TEST_F(InputTest, SeveralFingersAreDeliveredInAStableOrder) {
    FingerLog log;
    input.FingerDown(Input::kMouseFingerId, {1, 1});
    engine.Frame(kDt);
    input.FingerDown(7, {2, 2});
    input.FingerDown(4, {3, 3});
    engine.Frame(kDt);
    // Sets follow the order in which the fingers went down (-1, 7, 4), not their ids.
    EXPECT_EQ(log.Take(), (Events{"down -1 1,1", "set -1 1,1", "down 7 2,2", "down 4 3,3", "set -1 1,1",
                                  "set 7 2,2", "set 4 3,3"}));
    input.FingerUp(4, {3, 3});
    input.FingerUp(Input::kMouseFingerId, {1, 1});
    input.FingerMove(99, {0, 0});  // never went down: ignored
    input.FingerUp(98, {0, 0});
    engine.Frame(kDt);
    // Ups come in the order they were fed, 4 before the mouse, although the mouse went down first.
    EXPECT_EQ(log.Take(), (Events{"set 7 2,2", "up 4 3,3", "up -1 1,1"}));
    // Feeds an up for each finger still down, at its last position; only finger 7 is left.
    input.ReleaseAllFingers();
    engine.Frame(kDt);
    EXPECT_EQ(log.Take(), (Events{"up 7 2,2"}));
}

// What a replay records and starts from: the feed in its order, keys and fingers mixed, and the
// queue with its keys first. Keys wait in the same queue as fingers but never stand for one.
TEST_F(InputTest, TheQueueRecordsTheFeedAndKeepsKeysApartFromFingers) {
    // Writes events as short text, fingers with their x only: "key P; down 0 50; ".
    auto text = [](const std::vector<InputEvent>& events) {
        std::string out;
        for (const InputEvent& e : events) {
            if (e.kind == InputEvent::Kind::Key) {
                out += "key " + std::string(KeyName(e.key)) + "; ";
                continue;
            }
            const char* kind = e.kind == InputEvent::Kind::Down   ? "down"
                               : e.kind == InputEvent::Kind::Move ? "move"
                                                                  : "up";
            out += std::string(kind) + " " + std::to_string(e.id) + " " + std::to_string(int(e.px.x)) + "; ";
        }
        return out;
    };
    FingerLog log;
    input.FingerDown(0, {50, 50});
    input.PressKey(Key::P);
    input.FingerUp(0, {55, 55});  // held back: finger 0 went down in this step
    input.FingerDown(1, {60, 60});
    // The queue puts P first although it was fed second; the record of the feed, checked after the
    // frame, keeps it second.
    EXPECT_EQ(text(input.Queued()), "key P; down 0 50; up 0 55; down 1 60; ");
    engine.Frame(kDt);
    EXPECT_TRUE(input.KeyDown(Key::P));
    EXPECT_EQ(text(input.FedThisFrame()), "down 0 50; key P; up 0 55; down 1 60; ");
    // Only finger 0 is held back. Finger 1's down stood behind that up in the queue and was taken
    // all the same.
    EXPECT_EQ(text(input.Queued()), "up 0 55; ");
    log.Take();

    // A key (id 0 in the event) queued after finger 0's held-back up: the finger is lifted where
    // the up left it, not where the key's event says.
    input.PressKey(Key::O);
    input.FingerMove(1, {70, 70});
    // The positions come from the queue, not from the last frame: finger 1 is lifted at 70, where
    // its waiting move takes it. Finger 0 already has an up waiting and gets another, yet its
    // subscribers hear just one.
    input.ReleaseAllFingers();
    engine.Frame(kDt);
    EXPECT_EQ(text(input.FedThisFrame()), "key O; move 1 70; up 0 55; up 1 70; ");
    EXPECT_EQ(log.Take(), (Events{"up 0 55,55", "up 1 70,70"}));
    EXPECT_FALSE(input.KeyDown(Key::P));
    EXPECT_TRUE(input.KeyDown(Key::O));
}

TEST_F(InputTest, SubscribingAndUnsubscribingDuringDeliveryIsSafe) {
    std::vector<std::string> calls;
    int second = 0;
    int late = 0;
    // The handlers capture the tokens by reference, since `second` and `late` get their values
    // only after this one is made.
    int first = Input::OnFingerDown([&](const Finger&) {
        calls.push_back("first");
        Input::Unsubscribe(second);  // later in the list: must not be called any more
        // This handler runs once per finger; the check on `late` keeps it from adding a second
        // copy.
        if (late == 0) late = Input::OnFingerDown([&](const Finger&) { calls.push_back("late"); });
    });
    second = Input::OnFingerDown([&](const Finger&) { calls.push_back("second"); });
    int self = 0;
    self = Input::OnFingerDown([&](const Finger&) {
        calls.push_back("self");
        Input::Unsubscribe(self);
    });
    input.FingerDown(0, {0, 0});
    // Two downs in one frame, so the list is walked twice and the second walk shows what the first
    // one changed.
    input.FingerDown(1, {0, 0});
    engine.Frame(kDt);
    // Finger 0: first, self (second removed); the added handler joins from finger 1 on.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self", "first", "late"}));
    Input::Unsubscribe(first);
    Input::Unsubscribe(12345);  // unknown token: no effect
}

TEST_F(InputTest, CursorKeepsTheImageForTheRenderer) {
    EXPECT_TRUE(Cursor::Visible());
    // A hotspot outside the image is kept as given, not clamped to 0.
    Cursor::SetImage("transparent", {-1, 0}, true);
    EXPECT_EQ(Cursor::State().ImageName, "transparent");
    EXPECT_EQ(Cursor::State().Hotspot, Vec2(-1, 0));
    EXPECT_TRUE(Cursor::State().Software);
}

TEST_F(InputTest, FingersDownAtASceneChangeAreDropped) {
    input.FingerDown(0, {10, 10});
    engine.Frame(kDt);
    engine.LoadSceneNow(SceneDef{"Next", nullptr});
    FingerLog log;
    // The finger was forgotten with the old scene, so its move and up count as those of an unknown
    // id and are ignored.
    input.FingerMove(0, {500, 500});
    input.FingerUp(0, {500, 500});
    engine.Frame(kDt);
    // The new scene never saw this finger go down, so it gets no held drag from a stale origin.
    EXPECT_EQ(log.Take(), Events{});
    // The same id can be used again at once, and starts from its new position.
    input.FingerDown(0, {20, 20});
    engine.Frame(kDt);
    EXPECT_EQ(log.Take(), (Events{"down 0 20,20", "set 0 20,20"}));
}
