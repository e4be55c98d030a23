#include <gtest/gtest.h>

#include <cmath>

#include "game/army/SoldiersController.h"

namespace {

constexpr float kTol = 1e-3f;

struct ColumnCase {
    sk::Vec3 scale;  // the hole's local scale; half its length is the threshold value
    int columns;
};

TEST(Formation, ColumnThresholdsAreStrict) {
    const ColumnCase cases[] = {
        {{4.f, 4.f, 2.f}, 10},                          // 0.5 x L exactly 3
        {{0.f, 6.02f, 0.f}, 12}, {{4.f, 0.f, 0.f}, 6},  // exactly 2
        {{0.f, 4.02f, 0.f}, 10}, {{2.f, 2.f, 1.f}, 4},  // exactly 1.5
        {{0.f, 3.02f, 0.f}, 6},  {{1.f, 1.f, 1.f}, 4},
    };
    for (const ColumnCase& c : cases) {
        const FightFormation f = SoldiersController::LayoutFormation({0.f, 0.f, 0.f}, c.scale, 30, 0);
        EXPECT_EQ(f.Columns, c.columns) << "scale " << c.scale.x << "," << c.scale.y << "," << c.scale.z;
        // A full first row spans the columns 1.5 apart, centred on the hole.
        EXPECT_NEAR(f.InfantrySlots[0].x, -(c.columns - 1) * 0.75f, kTol);
        EXPECT_NEAR(f.InfantrySlots[c.columns - 1].x, (c.columns - 1) * 0.75f, kTol);
    }
}

struct Slot {
    float x, z, delay;
};

// The hole at (0, 0, -30) with scale 2; 8 infantry units and then 5 others.
TEST(Formation, WorkedExample) {
    const FightFormation f = SoldiersController::LayoutFormation({0.f, 0.f, -30.f}, sk::Vec3(2.f), 8, 5);
    EXPECT_EQ(f.Columns, 6);
    const Slot infantry[] = {{-3.75f, -24.777f, 0.0f}, {-2.25f, -25.263f, 0.1f}, {-0.75f, -25.506f, 0.2f},
                             {0.75f, -25.506f, 0.3f},  {2.25f, -25.263f, 0.4f},  {3.75f, -24.777f, 0.5f},
                             {-3.75f, -21.970f, 0.6f}, {-2.25f, -22.780f, 0.7f}};
    const Slot vehicles[] = {{-9.f, -15.280f, 1.00f},
                             {-3.f, -15.280f, 1.12f},
                             {3.f, -15.280f, 1.24f},
                             {9.f, -15.280f, 1.36f},
                             {-9.f, -7.780f, 1.48f}};
    ASSERT_EQ(f.InfantrySlots.size(), std::size(infantry));
    ASSERT_EQ(f.VehicleSlots.size(), std::size(vehicles));
    for (size_t i = 0; i < std::size(infantry); ++i) {
        EXPECT_NEAR(f.InfantrySlots[i].x, infantry[i].x, kTol) << "infantry " << i;
        EXPECT_NEAR(f.InfantrySlots[i].y, 0.f, kTol) << "infantry " << i;
        EXPECT_NEAR(f.InfantrySlots[i].z, infantry[i].z, kTol) << "infantry " << i;
        EXPECT_NEAR(SoldiersController::InfantryDelay(static_cast<int>(i)), infantry[i].delay, 1e-5f);
    }
    for (size_t i = 0; i < std::size(vehicles); ++i) {
        EXPECT_NEAR(f.VehicleSlots[i].x, vehicles[i].x, kTol) << "vehicle " << i;
        EXPECT_NEAR(f.VehicleSlots[i].y, 0.f, kTol) << "vehicle " << i;
        EXPECT_NEAR(f.VehicleSlots[i].z, vehicles[i].z, kTol) << "vehicle " << i;
        EXPECT_NEAR(SoldiersController::OtherDelay(static_cast<int>(i), 8), vehicles[i].delay, 1e-5f);
    }
    EXPECT_NEAR(f.LastSpawnPos.x, -9.f, kTol);
    EXPECT_NEAR(f.LastSpawnPos.y, 0.f, kTol);
    EXPECT_NEAR(f.LastSpawnPos.z, -7.780f, kTol);
}

TEST(Formation, PartialRowStartsAtTheLeftAndBendsMore) {
    const sk::Vec3 P{0.f, 0.f, -30.f};
    const float z0 = P.z + 2.f * std::sqrt(3.f) + 1.f;
    // 12 units in 6 columns: two full rows, no partial one; the second row bends with 0.15.
    FightFormation full = SoldiersController::LayoutFormation(P, sk::Vec3(2.f), 12, 0);
    ASSERT_EQ(full.InfantrySlots.size(), 12u);
    EXPECT_NEAR(full.InfantrySlots[6].x, -3.75f, kTol);
    EXPECT_NEAR(full.InfantrySlots[6].z, z0 + 2.3f + 0.15f * 2.25f * 2.25f, kTol);
    EXPECT_NEAR(full.InfantrySlots[11].z, full.InfantrySlots[6].z, kTol);
    // 4 units in 6 columns: only the partial row, from the left end, not centred, bending 0.25.
    FightFormation part = SoldiersController::LayoutFormation(P, sk::Vec3(2.f), 4, 0);
    const float xs[] = {-3.75f, -2.25f, -0.75f, 0.75f};
    ASSERT_EQ(part.InfantrySlots.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        const float bend = 0.6f * xs[k];
        EXPECT_NEAR(part.InfantrySlots[k].x, xs[k], kTol);
        EXPECT_NEAR(part.InfantrySlots[k].z, z0 + 0.25f * bend * bend, kTol);
    }
}

TEST(Formation, VehicleRowsWithFewOrNoUnits) {
    const sk::Vec3 P{2.f, 0.5f, -30.f};
    const float z0 = P.z + 2.f * std::sqrt(3.f) + 1.f;
    // No vehicles: one row of four slots is laid out all the same; the last one is LastSpawnPos.
    FightFormation noVehicles = SoldiersController::LayoutFormation(P, sk::Vec3(2.f), 3, 0);
    const float zL = noVehicles.InfantrySlots.back().z;
    ASSERT_EQ(noVehicles.VehicleSlots.size(), 4u);
    EXPECT_NEAR(noVehicles.LastSpawnPos.x, P.x + 9.f, kTol);
    EXPECT_NEAR(noVehicles.LastSpawnPos.y, 0.f, kTol);
    EXPECT_NEAR(noVehicles.LastSpawnPos.z, zL + 7.5f, kTol);
    // Three vehicles take the leftmost slots of that row.
    FightFormation three = SoldiersController::LayoutFormation(P, sk::Vec3(2.f), 3, 3);
    EXPECT_NEAR(three.VehicleSlots[0].x, P.x - 9.f, kTol);
    EXPECT_NEAR(three.VehicleSlots[2].x, P.x + 3.f, kTol);
    // No infantry: the vehicle rows start 7.5 beyond z0, at the hole's height; first take-off 0.3 s.
    FightFormation noInfantry = SoldiersController::LayoutFormation(P, sk::Vec3(2.f), 0, 5);
    EXPECT_NEAR(noInfantry.VehicleSlots[0].z, z0 + 7.5f, kTol);
    EXPECT_NEAR(noInfantry.VehicleSlots[0].y, P.y, kTol);
    EXPECT_NEAR(noInfantry.VehicleSlots[4].z, z0 + 15.f, kTol);
    EXPECT_NEAR(SoldiersController::OtherDelay(0, 0), 0.3f, 1e-6f);
    EXPECT_NEAR(SoldiersController::OtherDelay(2, 0), 0.54f, 1e-6f);
}

struct ShareCase {
    float army, total;
    size_t armyCount, levelCount;
    float share;
};

TEST(Formation, DamageShare) {
    const ShareCase cases[] = {
        {3.f, 12.f, 2, 9, 0.25f},                           // the plain ratio
        {12.f, 12.f, 9, 9, 1.f},  {0.f, 0.f, 1, 4, 0.25f},  // no damage in the level: every unit weighs alike
        {0.f, 0.f, 0, 0, 1.f},                              // no units at all: nothing was left to collect
        {0.f, 5.f, 0, 3, 0.f},
    };
    for (const ShareCase& c : cases)
        EXPECT_FLOAT_EQ(SoldiersController::ComputeShare(c.army, c.total, c.armyCount, c.levelCount), c.share)
            << c.army << "/" << c.total;
}

}  // namespace
