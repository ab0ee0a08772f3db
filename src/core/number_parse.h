#pragma once
// Strict number parsers for outside text (switch values, command lines).
// The whole text must be the number: no surrounding white space.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv7::core {

// Optional "+", then decimal digits; the value must fit.
std::optional<std::uint32_t> parse_u32(std::string_view text);
std::optional<std::uint64_t> parse_u64(std::string_view text);
std::optional<std::uint8_t> parse_u8(std::string_view text);
// Machine-word width: counts that size a report.
std::optional<std::size_t> parse_usize(std::string_view text);
// Optional "+" or "-", then decimal digits; the value must fit.
std::optional<std::int32_t> parse_i32(std::string_view text);
// Whether the text is a plain decimal number: optional sign, digits with at
// most one point (at least one digit on either side), optional exponent.
// "inf" and "nan" are not.
bool is_decimal_syntax(std::string_view text);
// Decimal float syntax: optional sign, digits with at most one point (at
// least one digit on either side), optional exponent; or "inf", "infinity",
// "nan" in any letter case. Magnitudes beyond the range round to infinity
// or zero, as reading a decimal always does.
std::optional<float> parse_f32(std::string_view text);
std::optional<double> parse_f64(std::string_view text);

}  // namespace qv7::core
