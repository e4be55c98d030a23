#include "game/ui/Formats.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace Formats {

std::string Fixed(double value, int decimals) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
    if (decimals < 0) decimals = 0;
    const bool negative = std::signbit(value);
    // The exact decimal expansion of the value (glibc prints binary fractions exactly), cut and
    // rounded by hand so that ties go away from zero whatever the C library's rounding mode.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.100f", std::fabs(value));
    std::string s(buf);
    const size_t point = s.find('.');
    std::string digits = s.substr(0, point) + s.substr(point + 1, static_cast<size_t>(decimals));
    const char next = point + 1 + decimals < s.size() ? s[point + 1 + decimals] : '0';
    if (next >= '5') {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        if (i < 0) digits.insert(digits.begin(), '1');
    }
    const size_t intLen = digits.size() - static_cast<size_t>(decimals);
    std::string out = digits.substr(0, intLen);
    if (decimals > 0) out += "." + digits.substr(intLen);
    const bool isZero = out.find_first_not_of("0.") == std::string::npos;
    if (negative && !isZero) out.insert(out.begin(), '-');
    return out;
}

std::string F(double value) {
    return Fixed(value, 2);
}
std::string F1(double value) {
    return Fixed(value, 1);
}

std::string Pattern00(double value) {
    std::string s = Fixed(value, 0);
    const bool negative = !s.empty() && s[0] == '-';
    std::string digits = negative ? s.substr(1) : s;
    if (digits.size() < 2) digits.insert(digits.begin(), 2 - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

std::string Int(int value) {
    return std::to_string(value);
}

std::string General(float value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string RoundedHalfEven(double value) {
    if (!std::isfinite(value)) return Fixed(value, 0);
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    double r = std::nearbyint(value);
    if (r == 0.0) r = 0.0;  // no "-0"
    return Fixed(r, 0);
}

namespace {
// Both labels divide by a million and by a thousand in float, as the values are floats, and
// test strictly greater than 1: exactly 1000 stays "1000".
template <class Small>
std::string Abbreviated(float value, Small small) {
    const float millions = value / 1000000.f;
    if (millions > 1.f) return F(millions) + "M";
    const float thousands = value / 1000.f;
    if (thousands > 1.f) return F(thousands) + "K";
    return small(value);
}
}  // namespace

std::string MoneyText(float value) {
    return Abbreviated(value, [](float v) { return RoundedHalfEven(v); });
}

std::string PriceText(float value) {
    return Abbreviated(value, [](float v) { return F1(v); });
}

std::string GrowText(float size) {
    return "+" + F1(size);
}

std::string UpgradeLevelText(int currentLevel) {
    // Widened first: a stored level of INT_MAX must not overflow.
    return "LVL " + std::to_string(static_cast<long long>(currentLevel) + 1);
}

std::string CountdownText(float seconds) {
    return "00:" + Pattern00(seconds);
}

double CountdownShown(float seconds) {
    // Halves away from zero, as Fixed rounds, and a zero of either sign is written "00".
    return std::round(static_cast<double>(seconds));
}

std::string ScoreText(int value) {
    return "+" + Int(value) + "$";
}

std::string PointText(float x, float y) {
    return "(" + F(x) + ", " + F(y) + ")";
}

}  // namespace Formats
