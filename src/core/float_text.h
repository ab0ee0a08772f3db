#pragma once
// The two text forms of floating-point numbers that every report shares.
//
// Plain form: the shortest decimal that reads back as the same value, in
// positional notation, no point on whole values: 1, 0.5, -0, 1e16 as
// 10000000000000000, NaN, inf, -inf.
//
// Debug form: the same digits, but whole values keep ".0" (1.0), and
// magnitudes at or above 1e16 or below 1e-4 (other than zero) use exponent
// notation: 1e16, 1.5e-5.

#include <string>

namespace qv7::core {

std::string float_plain(float value);
std::string float_plain(double value);
std::string float_debug(float value);
std::string float_debug(double value);

// Appending forms, for report builders that grow one string.
void append_float_plain(std::string& out, float value);
void append_float_debug(std::string& out, float value);

}  // namespace qv7::core
