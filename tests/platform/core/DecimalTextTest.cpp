/*
 * Holds decimal::ToChars and decimal::FromChars to the behaviour of std::to_chars and
 * std::from_chars. Fixed tables pin down chosen edge cases, then a seeded random run puts the same
 * input through both libraries. The Ours and Std helpers return printed text, while ParseOurs and
 * ParseStd return a Parsed holding the error, the characters used and the value, so that a single
 * comparison covers the whole result.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/core/DecimalText.h"

using namespace sk;

namespace {

template <class T>
std::string Ours(T v) {
    char buf[64];
    auto r = decimal::ToChars(buf, buf + sizeof buf, v);
    EXPECT_EQ(r.ec, std::errc());
    // The text ends at r.ptr, not at a terminating zero, so the string is built from the two
    // pointers.
    return std::string(buf, r.ptr);
}

template <class T>
std::string Std(T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

struct Parsed {
    std::errc ec;
    long used;
    double value;
    // Comparing bytes tells -0 from 0, which == would not. NaN is unequal to itself, so any two
    // NaNs are accepted as the same, whatever their bits.
    bool operator==(const Parsed& o) const {
        return ec == o.ec && used == o.used &&
               (std::memcmp(&value, &o.value, sizeof value) == 0 ||
                (std::isnan(value) && std::isnan(o.value)));
    }
};

template <class T>
Parsed ParseOurs(const std::string& s) {
    // The starting value shows through when a failed parse leaves its output alone. ParseStd
    // starts from the same -7, so the two results can be compared even on failure.
    T v = T(-7);
    auto r = decimal::FromChars(s.data(), s.data() + s.size(), v);
    return {r.ec, static_cast<long>(r.ptr - s.data()), static_cast<double>(v)};
}

template <class T>
Parsed ParseStd(const std::string& s) {
    T v = T(-7);
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return {r.ec, static_cast<long>(r.ptr - s.data()), static_cast<double>(v)};
}

}  // namespace

// What the desktop's standard library prints, including the cases a careless %g gets wrong.
TEST(DecimalText, PrintsShortestInTheShorterNotation) {
    // The shorter notation wins and a tie goes to the plain one: 1e-4 prints as "1e-04" because
    // "0.0001" is a character longer, while "0.001" and "1e-03" are equally long, so 0.001 stays
    // plain.
    const std::pair<float, const char*> floats[] = {
        {120.f, "120"},
        {0.3f, "0.3"},
        {1e5f, "1e+05"},
        {123450.f, "123450"},
        {1e-5f, "1e-05"},
        {1e-4f, "1e-04"},
        {0.001f, "0.001"},
        {1.5e-7f, "1.5e-07"},
        {16777218.f, "16777218"},
        {123456789.f, "123456792"},  // a whole number shows its exact digits
        {1e10f, "1e+10"},
        {12345600000.f, "12345600000"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::min(), "1.1754944e-38"},
        {-0.f, "-0"},
        {-2.5f, "-2.5"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {8.589973e9f, "8589973504"},
    };
    for (auto [v, text] : floats) EXPECT_EQ(Ours(v), text) << text;
    // 9007199254740993 is 2^53 + 1, which no double can hold. The literal itself rounds to the
    // even neighbour ending in 992, and that is what must be printed.
    const std::pair<double, const char*> doubles[] = {
        {1e23, "1e+23"},
        {0.1, "0.1"},
        {5e-324, "5e-324"},
        {123456789012345678.0, "123456789012345680"},
        {9007199254740993.0, "9007199254740992"},
        {1.0 / 3.0, "0.3333333333333333"},
    };
    for (auto [v, text] : doubles) EXPECT_EQ(Ours(v), text) << text;

    // "1234" needs four characters. When the text does not fit, the returned pointer is the end of
    // the buffer, so it does not mark usable text.
    char small[3];
    auto r = decimal::ToChars(small, small + sizeof small, 1234.f);
    EXPECT_EQ(r.ec, std::errc::value_too_large);
    EXPECT_EQ(r.ptr, small + sizeof small);
}

TEST(DecimalText, ParsesDecimalTextOnly) {
    struct Case {
        const char* text;
        std::errc ec;
        long used;
        double value;  // -7: left as it was
    };
    // The two kinds of failure differ in what they use up: malformed text uses nothing, while a
    // number out of range is read to its end (5 characters of "1e400"). In both cases the value
    // stays at -7.
    const Case cases[] = {
        {"1.25", std::errc(), 4, 1.25},
        {"-.5", std::errc(), 3, -0.5},
        {"1.", std::errc(), 2, 1.0},
        {"1e", std::errc(), 1, 1.0},  // an incomplete exponent is not read
        {"1e+", std::errc(), 1, 1.0},
        {"2E-3x", std::errc(), 4, 0.002},
        {"0x10", std::errc(), 1, 0.0},  // no hex
        {"+1", std::errc::invalid_argument, 0, -7},
        {" 1", std::errc::invalid_argument, 0, -7},
        {".", std::errc::invalid_argument, 0, -7},
        {"-", std::errc::invalid_argument, 0, -7},
        {"", std::errc::invalid_argument, 0, -7},
        {"1e400", std::errc::result_out_of_range, 5, -7},
        {"-1e400", std::errc::result_out_of_range, 6, -7},
        {"1e-400", std::errc::result_out_of_range, 6, -7},
        {"4e-320", std::errc(), 6, 4e-320},  // subnormal, still in range
        {"-INFINITY", std::errc(), 9, -std::numeric_limits<double>::infinity()},
        {"infinit", std::errc(), 3, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        Parsed p = ParseOurs<double>(c.text);
        EXPECT_EQ(p.ec, c.ec) << c.text;
        EXPECT_EQ(p.used, c.used) << c.text;
        EXPECT_EQ(p.value, c.value) << c.text;
    }
    // NaN has its own loop because the equality check on the value above would fail for it.
    for (const char* nan : {"nan", "NaN(123)", "nan(12"}) {
        Parsed p = ParseOurs<double>(nan);
        EXPECT_EQ(p.ec, std::errc()) << nan;
        EXPECT_TRUE(std::isnan(p.value)) << nan;
    }
    // Without a closing bracket the bracketed part is not read and the parse ends after "nan".
    // With one, the full 8 characters are used.
    EXPECT_EQ(ParseOurs<double>("nan(12").used, 3);
    EXPECT_EQ(ParseOurs<double>("nan(1_a)").used, 8);
    // The largest float is about 3.40282347e38, and the limit for rounding down to it lies near
    // 3.40282357e38. The first text falls below that limit and the second above it.
    EXPECT_EQ(ParseOurs<float>("3.4028235e38").ec, std::errc());
    EXPECT_EQ(ParseOurs<float>("3.4028236e38").ec, std::errc::result_out_of_range);
}

// Against the standard library itself over many values: random bit patterns (all magnitudes),
// the hundredths the game's numbers are made of, and text that is almost a number.
TEST(DecimalText, AgreesWithTheStandardLibrary) {
#ifdef SK_CHARCONV_FROM_DECIMAL_TEXT
    GTEST_SKIP()
        << "here the standard library's conversions are DecimalText; the desktop build compares the two";
#endif
    // The fixed seed makes each run test the same values, so a reported mismatch can be
    // reproduced.
    std::mt19937_64 rng(12345);
    int mismatches = 0;
    auto checkFloat = [&](float v) {
        // The order of the conditions matters: the counter goes up only on a mismatch, and it
        // keeps counting after the first ten have been reported. The final check on the count
        // therefore also catches the unreported ones.
        if (Ours(v) != Std(v) && ++mismatches <= 10) ADD_FAILURE() << Std(v) << " printed as " << Ours(v);
    };
    auto checkDouble = [&](double v) {
        if (Ours(v) != Std(v) && ++mismatches <= 10) ADD_FAILURE() << Std(v) << " printed as " << Ours(v);
    };
    for (int i = 0; i < 100000; ++i) {
        uint32_t bits = static_cast<uint32_t>(rng());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        checkFloat(f);
        uint64_t dbits = rng();
        double d;
        std::memcpy(&d, &dbits, sizeof d);
        if (i % 4 == 0) checkDouble(d);
    }
    for (int i = -200000; i <= 200000; i += 7) checkFloat(static_cast<float>(i) / 100.f);
    // Both ends reach into the awkward ranges: 10^-45 and 2^-135 are subnormal floats, and 10^38
    // is close to the largest one.
    for (int e = -45; e <= 38; ++e) {
        checkFloat(std::pow(10.f, static_cast<float>(e)));
        checkFloat(std::ldexp(1.f, e * 3));
    }

    // Joining up to six of these gives valid numbers such as "1" "e-" "9", and near misses such as
    // "1" "e+" "x", where the parser must back up to the "1".
    const char* pieces[] = {"0", "1",  "9",  "12", ".",   "e",   "E", "-", "+",
                            "5", "e-", "e+", "x",  "inf", "nan", "(", ")"};
    for (int i = 0; i < 30000; ++i) {
        std::string s;
        int n = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k) s += pieces[rng() % std::size(pieces)];
        if (!(ParseOurs<double>(s) == ParseStd<double>(s)) && ++mismatches <= 10)
            ADD_FAILURE() << "parsing " << s;
        if (!(ParseOurs<float>(s) == ParseStd<float>(s)) && ++mismatches <= 10)
            ADD_FAILURE() << "parsing " << s;
    }
    for (int i = 0; i < 30000; ++i) {
        uint64_t dbits = rng();
        double d;
        std::memcpy(&d, &dbits, sizeof d);
        char buf[64];
        // Seventeen digits identify a double exactly, whereas the seven of "%.6e" give text that
        // usually lies between doubles and has to be rounded. Read as float, many of these values
        // are out of range.
        std::snprintf(buf, sizeof buf, i % 2 ? "%.17g" : "%.6e", d);
        if (!(ParseOurs<double>(buf) == ParseStd<double>(buf)) && ++mismatches <= 10)
            ADD_FAILURE() << "parsing " << buf;
        if (!(ParseOurs<float>(buf) == ParseStd<float>(buf)) && ++mismatches <= 10)
            ADD_FAILURE() << "parsing " << buf;
    }
    EXPECT_EQ(mismatches, 0);
}
