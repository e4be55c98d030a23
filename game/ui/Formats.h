#pragma once
#include <string>

// Every number format the game shows, in one place. The decimal separator is always '.',
// whatever the machine's locale.
namespace Formats {

// Fixed point with `decimals` digits after the point; ties (on the exact value) round away from
// zero. A result that rounds to zero never carries a minus sign.
std::string Fixed(double value, int decimals);
// "F": two decimals. "F1": one decimal.
std::string F(double value);
std::string F1(double value);
// "00": whole number, ties away from zero, at least two digits ("07", "60", "125").
std::string Pattern00(double value);
// Plain decimal of an int.
std::string Int(int value);
// Shortest text that reads back as the same float ("0.1", "2", "1e+20").
std::string General(float value);
// The nearest whole number, ties to the even neighbour (2.5 -> 2, 3.5 -> 4), in plain decimal.
std::string RoundedHalfEven(double value);

// Money label: above a million "2.50M", above a thousand "1.15K", else the rounded integer.
std::string MoneyText(float value);
// Price label: like money, but below a thousand with one decimal ("125.4").
std::string PriceText(float value);
// Growth-share pop-up: "+" and one decimal ("+0.1").
std::string GrowText(float size);
// Level label of an upgrade button: "LVL " and the level the next purchase reaches.
std::string UpgradeLevelText(int currentLevel);
// Countdown over the hole: "00:" and the seconds with the "00" pattern ("00:10").
std::string CountdownText(float seconds);
// The whole seconds CountdownText shows (rounded as Fixed rounds): where two values give the same
// number here, they give the same text, so a countdown is written again only when this changes.
double CountdownShown(float seconds);
// Score pop-up: "+25$".
std::string ScoreText(int value);
// A canvas point for the log: "(540.00, 960.00)".
std::string PointText(float x, float y);

}  // namespace Formats
