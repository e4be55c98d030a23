#include "platform/core/DecimalText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace sk::decimal {
namespace {

template <class T>
T ReadBack(const char* text) {
    if constexpr (std::is_same_v<T, float>)
        return std::strtof(text, nullptr);
    else
        return std::strtod(text, nullptr);
}

// Adds `delta` (+1 or -1) to the last digit of `digits`; false when that changes their count.
bool StepLastDigit(std::string& digits, int delta) {
    for (int i = static_cast<int>(digits.size()) - 1; i >= 0; --i) {
        int d = digits[i] - '0' + delta;
        if (d >= 0 && d <= 9) {
            digits[i] = static_cast<char>('0' + d);
            return digits[0] != '0';
        }
        digits[i] = delta > 0 ? '0' : '9';
    }
    return false;
}

// Whether digits d1.d2d3... x 10^exp reads back as `value`.
template <class T>
bool RoundTrips(const std::string& digits, int exp, T value) {
    std::string s = digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exp);
    return ReadBack<T>(s.c_str()) == value;
}

// The shortest significant digits (no trailing zeros) of a finite positive value and the decimal
// exponent of the first one. printf rounds correctly to a given count; when the nearest string of
// a count misses the value's rounding interval (lopsided at powers of two), the one on the other
// side may still be in it.
template <class T>
void Shortest(T value, std::string& digits, int& exp) {
    constexpr int kMax = std::numeric_limits<T>::max_digits10;
    char buf[64];
    for (int n = 1; n <= kMax; ++n) {
        std::snprintf(buf, sizeof buf, "%.*e", n - 1, static_cast<double>(value));
        const char* e = std::strchr(buf, 'e');
        std::string d;
        for (const char* p = buf; p < e; ++p)
            if (*p != '.') d += *p;
        int x = std::atoi(e + 1);
        bool found = RoundTrips(d, x, value);
        if (!found) {
            // Only the neighbour on the far side of the value can be inside the interval when
            // the nearest is not, so trying both is safe.
            for (int delta : {+1, -1}) {
                std::string other = d;
                if (StepLastDigit(other, delta) && RoundTrips(other, x, value)) {
                    d = other;
                    found = true;
                    break;
                }
            }
        }
        if (found || n == kMax) {
            while (d.size() > 1 && d.back() == '0') d.pop_back();
            digits = d;
            exp = x;
            return;
        }
    }
}

std::to_chars_result Put(char* first, char* last, const std::string& s) {
    if (static_cast<size_t>(last - first) < s.size()) return {last, std::errc::value_too_large};
    std::memcpy(first, s.data(), s.size());
    return {first + s.size(), std::errc()};
}

template <class T>
std::to_chars_result ToCharsT(char* first, char* last, T value) {
    const std::string sign = std::signbit(value) ? "-" : "";
    if (std::isnan(value)) return Put(first, last, sign + "nan");
    if (std::isinf(value)) return Put(first, last, sign + "inf");
    if (value == 0) return Put(first, last, sign + "0");
    std::string digits;
    int exp = 0;
    Shortest(std::fabs(value), digits, exp);
    const int n = static_cast<int>(digits.size());

    std::string sci = digits.substr(0, 1);
    if (n > 1) sci += "." + digits.substr(1);
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    sci += ebuf;

    std::string fixed;
    bool useFixed = false;
    if (exp >= n - 1) {
        // A whole number: judged by the length of its shortest digits, but shown with all its
        // digits, exactly as printf does.
        useFixed = static_cast<size_t>(exp) + 1 <= sci.size();
        if (useFixed) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(std::fabs(value)));
            fixed = buf;
        }
    } else {
        if (exp >= 0)
            fixed = digits.substr(0, static_cast<size_t>(exp) + 1) + "." +
                    digits.substr(static_cast<size_t>(exp) + 1);
        else
            fixed = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
        useFixed = fixed.size() <= sci.size();
    }
    return Put(first, last, sign + (useFixed ? fixed : sci));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Case-insensitive match of `word` at p.
bool Word(const char* p, const char* last, const char* word) {
    size_t n = std::strlen(word);
    if (static_cast<size_t>(last - p) < n) return false;
    for (size_t i = 0; i < n; ++i)
        if ((p[i] | 0x20) != word[i]) return false;
    return true;
}

template <class T>
std::from_chars_result FromCharsT(const char* first, const char* last, T& value) {
    const char* p = first;
    const bool negative = p < last && *p == '-';
    if (negative) ++p;
    if (Word(p, last, "inf")) {
        p += Word(p, last, "infinity") ? 8 : 3;
        value = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return {p, std::errc()};
    }
    if (Word(p, last, "nan")) {
        p += 3;
        if (p < last && *p == '(') {
            const char* q = p + 1;
            while (q < last && (IsDigit(*q) || ((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z') || *q == '_')) ++q;
            if (q < last && *q == ')') p = q + 1;
        }
        value = negative ? -std::numeric_limits<T>::quiet_NaN() : std::numeric_limits<T>::quiet_NaN();
        return {p, std::errc()};
    }
    const char* start = p;
    int mantissaDigits = 0;
    while (p < last && IsDigit(*p)) ++p, ++mantissaDigits;
    if (p < last && *p == '.') {
        ++p;
        while (p < last && IsDigit(*p)) ++p, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return {first, std::errc::invalid_argument};
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < last && (*q == '+' || *q == '-')) ++q;
        if (q < last && IsDigit(*q)) {
            while (q < last && IsDigit(*q)) ++q;
            p = q;
        }
    }
    // The C library reads the checked decimal text; it rounds correctly.
    std::string text(negative ? "-" : "");
    text.append(start, p);
    errno = 0;
    T v = ReadBack<T>(text.c_str());
    if (errno == ERANGE) {
        // Tiny values that still round to a nonzero number are in range.
        if (std::isinf(v) || v == 0) return {p, std::errc::result_out_of_range};
    }
    value = v;
    return {p, std::errc()};
}

}  // namespace

std::to_chars_result ToChars(char* first, char* last, float value) {
    return ToCharsT(first, last, value);
}
std::to_chars_result ToChars(char* first, char* last, double value) {
    return ToCharsT(first, last, value);
}
std::from_chars_result FromChars(const char* first, const char* last, float& value) {
    return FromCharsT(first, last, value);
}
std::from_chars_result FromChars(const char* first, const char* last, double& value) {
    return FromCharsT(first, last, value);
}

}  // namespace sk::decimal
