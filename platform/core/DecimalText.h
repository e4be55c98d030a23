#pragma once
// Shortest round-trip printing and strict parsing of floating-point numbers, with the results of
// the desktop's std::to_chars (no format argument) and std::from_chars (general format).
// Standard libraries without those overloads (libc++ 13, the web build's) get them from here
// through platform/web/compat/charconv; the desktop build compiles this too so that its tests can
// hold both against each other. Depends on the C library's correctly rounded printf/strtod only.
#include <charconv>

namespace sk::decimal {

// The shortest digits that read back as `value`, in fixed notation when that is not longer than
// scientific ("120", "1e+10", "1.5e-07"); whole numbers in fixed notation print exactly.
// "inf", "-inf", "nan", "-nan" and "-0" as the desktop prints them. errc::value_too_large, with
// `ptr == last`, when the buffer is too small.
std::to_chars_result ToChars(char* first, char* last, float value);
std::to_chars_result ToChars(char* first, char* last, double value);

// Decimal numbers only: an optional '-', digits with an optional point, an optional exponent;
// "inf", "infinity", "nan" and "nan(...)" in any case. No '+', spaces or hex. `ptr` stops after the
// longest such prefix; errc::invalid_argument when there is none, errc::result_out_of_range when
// the number is too large or too small for the type (then `value` is left as it was).
std::from_chars_result FromChars(const char* first, const char* last, float& value);
std::from_chars_result FromChars(const char* first, const char* last, double& value);

}  // namespace sk::decimal
