#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/ui/Formats.h"

namespace {

struct Case {
    float value;
    const char* money;
    const char* price;
};

// The thresholds are "strictly greater than": exactly a thousand or a million stay one step down.
const Case kCases[] = {
    {999.f, "999", "999.0"},       {1000.f, "1000", "1000.0"}, {1001.f, "1.00K", "1.00K"},
    {1500.f, "1.50K", "1.50K"},    {1154.f, "1.15K", "1.15K"}, {1000000.f, "1000.00K", "1000.00K"},
    {2500000.f, "2.50M", "2.50M"}, {2.5f, "2", "2.5"},         {3.5f, "4", "3.5"},
    {50.f, "50", "50.0"},          {125.44f, "125", "125.4"},  {0.f, "0", "0.0"},
    {942.f, "942", "942.0"},       {112.f, "112", "112.0"},
};

TEST(FormatsTest, MoneyAndPriceTable) {
    for (const Case& c : kCases) {
        EXPECT_EQ(Formats::MoneyText(c.value), c.money) << "money " << c.value;
        EXPECT_EQ(Formats::PriceText(c.value), c.price) << "price " << c.value;
    }
}

TEST(FormatsTest, FixedRoundsTiesAwayFromZeroAndNeverShowsMinusZero) {
    EXPECT_EQ(Formats::Fixed(0.125, 2), "0.13");  // exact binary tie
    EXPECT_EQ(Formats::Fixed(-0.125, 2), "-0.13");
    EXPECT_EQ(Formats::Fixed(9.999, 2), "10.00");
    EXPECT_EQ(Formats::Fixed(-0.04, 1), "0.0");
    EXPECT_EQ(Formats::F1(1.f / 3.f), "0.3");
    EXPECT_EQ(Formats::GrowText(1.f / 3.f), "+0.3");
    EXPECT_EQ(Formats::GrowText(0.125f), "+0.1");
    EXPECT_EQ(Formats::GrowText(2.f), "+2.0");
}

TEST(FormatsTest, CountdownUsesFixedMinutesAndAtLeastTwoDigits) {
    EXPECT_EQ(Formats::CountdownText(10.f), "00:10");
    EXPECT_EQ(Formats::CountdownText(9.5f), "00:10");  // halves away from zero
    EXPECT_EQ(Formats::CountdownText(7.4f), "00:07");
    EXPECT_EQ(Formats::CountdownText(60.f), "00:60");
    EXPECT_EQ(Formats::CountdownText(125.f), "00:125");
    EXPECT_EQ(Formats::CountdownText(-0.01f), "00:00");  // the last frame may overshoot 0
}

// The countdown is written again only when its shown seconds change: they must change exactly
// where the text does, ties and both zeros included.
TEST(FormatsTest, CountdownShownChangesExactlyWithTheText) {
    std::vector<float> values = {-0.f, 0.f, -0.5f, 0.5f, -1.5f, 2.5f, 99.5f, 100.5f, -0.01f};
    for (float v = -3.f; v < 130.f; v += 0.013f) values.push_back(v);
    for (float tie = -2.5f; tie < 20.f; tie += 1.f) {
        values.push_back(std::nextafter(tie, -100.f));
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 100.f));
    }
    values.push_back(std::numeric_limits<float>::infinity());
    int changes = 0;
    for (size_t i = 1; i < values.size(); ++i) {
        const float a = values[i - 1], b = values[i];
        const bool sameText = Formats::CountdownText(a) == Formats::CountdownText(b);
        ASSERT_EQ(Formats::CountdownShown(a) == Formats::CountdownShown(b), sameText) << a << " then " << b;
        changes += sameText ? 0 : 1;
    }
    EXPECT_GT(changes, 130);
}

TEST(FormatsTest, LabelsAroundNumbers) {
    EXPECT_EQ(Formats::UpgradeLevelText(0), "LVL 1");
    EXPECT_EQ(Formats::UpgradeLevelText(2), "LVL 3");
    // A stored level at the top of the int range still shows the next number, not a wrapped one.
    EXPECT_EQ(Formats::UpgradeLevelText(std::numeric_limits<int>::max()), "LVL 2147483648");
    EXPECT_EQ(Formats::ScoreText(25), "+25$");
    EXPECT_EQ(Formats::RoundedHalfEven(-2.5), "-2");
    EXPECT_EQ(Formats::General(0.1f), "0.1");
}

}  // namespace
