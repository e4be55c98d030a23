#include <gtest/gtest.h>

#include <vector>

#include "platform/physics/BulletBaseline.h"

using namespace sk;

namespace {

// A crowd of capsules (and boxes, where asked) dropped onto a ground box and onto each other,
// some spinning, some damped, some on the layer that falls through the ground, a trigger box
// among them.
BulletBaseline::Params Crowd(bool engineWorld, Vec3 spin, float damping, bool boxes) {
    BulletBaseline::Params p;
    for (int i = 0; i < 40; ++i) {
        p.Positions.push_back({float(i % 4) * 0.55f - 0.8f, 1.1f + float(i / 4) * 0.9f, float(i % 3) * 0.4f});
        p.Falls.push_back(i % 7 == 6);
        p.Boxes.push_back(boxes && i % 3 != 1);
    }
    p.Ground = {{0.f, -0.5f, 0.f}, {20.f, 1.f, 20.f}};
    p.Trigger = {{0.f, 0.5f, 0.f}, {1.5f, 1.f, 1.5f}};
    p.Spin = spin;
    p.Damping = damping;
    p.EngineWorld = engineWorld;
    return p;
}

}  // namespace

// The engine's dynamics world leaves out of Bullet's step what changes nothing (damping by one,
// poses predicted for no use, sleeping bodies' predictions, a call per moved body, the distance
// queries of pairs that have not moved since their last one): each step, awake and falling
// asleep, leaves every body exactly where Bullet's own world does.
TEST(BareBulletTest, TheEnginesDynamicsWorldStepsExactlyAsBulletsOwn) {
    const struct {
        Vec3 spin;
        float damping;
        bool boxes;
    } cases[] = {{{0.f, 0.f, 0.f}, 0.f, false},  {{0.f, 2.f, 0.5f}, 0.f, false},
                 {{1.f, 0.f, 0.f}, 0.3f, false}, {{0.f, 0.f, 0.f}, 0.3f, false},
                 {{0.f, 0.f, 0.f}, 0.f, true},   {{0.f, 2.f, 0.5f}, 0.3f, true}};
    for (const auto& c : cases) {
        BulletBaseline bullet(Crowd(false, c.spin, c.damping, c.boxes));
        BulletBaseline engine(Crowd(true, c.spin, c.damping, c.boxes));
        const std::vector<Vec3> start = bullet.Positions();
        for (int step = 1; step <= 200; ++step) {  // asleep after about 2 s
            bullet.Step(0.02f);
            engine.Step(0.02f);
            ASSERT_EQ(engine.Positions(), bullet.Positions())
                << "step " << step << " damping " << c.damping << " boxes " << c.boxes;
            ASSERT_EQ(engine.Rotations(), bullet.Rotations())
                << "step " << step << " damping " << c.damping << " boxes " << c.boxes;
        }
        EXPECT_NE(bullet.Positions(), start);
        EXPECT_EQ(engine.Enters(), bullet.Enters());
        EXPECT_GT(bullet.Enters(), 0);
        // Settled bodies' contacts were taken from their last tests, and not all of them.
        EXPECT_GT(engine.ContactsReused(), 100u) << "damping " << c.damping;
        EXPECT_LT(engine.ContactsReused(), engine.ContactTests());
    }
}

// Bodies set down on the ground stand still, awake, until they fall asleep: their contacts come
// from the last tests step after step, and every pose stays Bullet's own, for capsules and boxes.
TEST(BareBulletTest, BodiesStandingStillAwakeStepExactlyAsInBulletsOwnWorld) {
    for (bool boxes : {false, true}) {
        auto standing = [boxes](bool engineWorld) {
            BulletBaseline::Params p;
            for (int i = 0; i < 36; ++i) {
                p.Positions.push_back({float(i % 6) * 1.5f, 1.01f, float(i / 6) * 1.5f});
                p.Boxes.push_back(boxes);
            }
            p.Ground = {{0.f, -0.5f, 0.f}, {20.f, 1.f, 20.f}};
            p.Trigger = {{3.f, 1.f, 3.f}, {2.f, 2.f, 2.f}};
            p.EngineWorld = engineWorld;
            return p;
        };
        BulletBaseline bullet(standing(false));
        BulletBaseline engine(standing(true));
        for (int step = 1; step <= 150; ++step) {
            bullet.Step(0.02f);
            engine.Step(0.02f);
            ASSERT_EQ(engine.Positions(), bullet.Positions()) << "step " << step << " boxes " << boxes;
            ASSERT_EQ(engine.Rotations(), bullet.Rotations()) << "step " << step << " boxes " << boxes;
        }
        EXPECT_GT(engine.ContactsReused(), engine.ContactTests() / 2) << "boxes " << boxes;
        EXPECT_EQ(engine.Enters(), bullet.Enters());
    }
}
