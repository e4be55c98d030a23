#include <gtest/gtest.h>

#include <vector>

#include "platform/physics/BulletBaseline.h"

using namespace sk;

namespace {

// A crowd of capsules dropped onto a ground box and onto each other, some spinning, some damped,
// some on the layer that falls through the ground, a trigger box among them.
BulletBaseline::Params Crowd(bool engineWorld, Vec3 spin, float damping) {
    BulletBaseline::Params p;
    for (int i = 0; i < 40; ++i) {
        p.Positions.push_back({float(i % 4) * 0.55f - 0.8f, 1.1f + float(i / 4) * 0.9f, float(i % 3) * 0.4f});
        p.Falls.push_back(i % 7 == 6);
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
    } cases[] = {
        {{0.f, 0.f, 0.f}, 0.f}, {{0.f, 2.f, 0.5f}, 0.f}, {{1.f, 0.f, 0.f}, 0.3f}, {{0.f, 0.f, 0.f}, 0.3f}};
    for (const auto& c : cases) {
        BulletBaseline bullet(Crowd(false, c.spin, c.damping));
        BulletBaseline engine(Crowd(true, c.spin, c.damping));
        const std::vector<Vec3> start = bullet.Positions();
        for (int step = 1; step <= 200; ++step) {  // asleep after about 2 s
            bullet.Step(0.02f);
            engine.Step(0.02f);
            ASSERT_EQ(engine.Positions(), bullet.Positions()) << "step " << step << " damping " << c.damping;
            ASSERT_EQ(engine.Rotations(), bullet.Rotations()) << "step " << step << " damping " << c.damping;
        }
        EXPECT_NE(bullet.Positions(), start);
        EXPECT_EQ(engine.Enters(), bullet.Enters());
        EXPECT_GT(bullet.Enters(), 0);
        // Settled bodies' contacts were taken from their last tests, and not all of them.
        EXPECT_GT(engine.ContactsReused(), 100u) << "damping " << c.damping;
        EXPECT_LT(engine.ContactsReused(), engine.ContactTests());
    }
}
