/*
 * Turns a whole string into a number in two steps: the characters are checked against a grammar
 * first, and only text that passes is converted. Integers that do not fit give nullopt, while
 * floats out of range still give a value. The unsigned widths share one template and the float
 * widths another; parse_i32 gathers its digits by hand.
 */
#include "core/number_parse.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <limits>

#include "core/text.h"

namespace qv7::core {
namespace {

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!ascii_digit(c)) return false;
  }
  return true;
}

// A minus sign fails the digit check, so even "-0" is refused. The leading "+" has to go first
// because from_chars does not take one.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!all_digits(text)) return std::nullopt;
  T value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still overflow T: "256" as a uint8 ends here with result_out_of_range.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Checks the float grammar; from_chars alone would also take forms such as
// "nan(123)" and refuses a leading "+".
bool is_float_syntax(std::string_view text) {
  std::size_t at = 0;
  take_sign(text, at);
  const std::string lower = ascii_lower(text.substr(at));
  if (lower == "inf" || lower == "infinity" || lower == "nan") return true;
  return is_decimal_syntax(text);
}

template <class F>
std::optional<F> parse_float(std::string_view text) {
  if (!is_float_syntax(text)) return std::nullopt;
  std::size_t at = 0;
  // The sign is set aside and put back on the result, so "-0" and a negative underflow both give
  // -0.0.
  const bool negative = take_sign(text, at);
  text.remove_prefix(at);
  F value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large or too small to represent: strtod tells which (it gives a
    // huge value on overflow and a tiny one on underflow).
    const double wide = std::strtod(std::string(text).c_str(), nullptr);
    // Any threshold between the two extremes would do: for a float, "1e39" reads as 1e39 and
    // becomes infinity, "1e-60" reads as 1e-60 and becomes 0.
    value = std::fabs(wide) >= 1 ? std::numeric_limits<F>::infinity() : F(0);
  } else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

bool is_decimal_syntax(std::string_view text) {
  std::size_t i = 0;
  take_sign(text, i);
  std::size_t digits = 0;
  while (i < text.size() && ascii_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && ascii_digit(text[i])) ++i, ++digits;
  }
  // Digits on both sides of the point share one count, so "5." and ".5" pass and "." fails.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    take_sign(text, i);
    const std::size_t start = i;
    while (i < text.size() && ascii_digit(text[i])) ++i;
    // An exponent mark needs digits after it: "1e" and "1e+" fail.
    if (i == start) return false;
  }
  return i == text.size();
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  return parse_unsigned<std::uint32_t>(text);
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
  return parse_unsigned<std::uint64_t>(text);
}

std::optional<std::uint8_t> parse_u8(std::string_view text) {
  return parse_unsigned<std::uint8_t>(text);
}

std::optional<std::size_t> parse_usize(std::string_view text) {
  return parse_unsigned<std::size_t>(text);
}

std::optional<std::int32_t> parse_i32(std::string_view text) {
  std::size_t at = 0;
  const bool negative = take_sign(text, at);
  text.remove_prefix(at);
  if (!all_digits(text)) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after every digit keeps the magnitude at or below 2^31 before the next
    // multiplication, so the 64-bit value cannot wrap however long the text is.
    if (magnitude > 2147483648ULL) return std::nullopt;
  }
  if (!negative && magnitude > 2147483647ULL) return std::nullopt;
  // Negating in 64 bits lets "-2147483648" through, whose magnitude has no positive int32.
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                            : static_cast<std::int64_t>(magnitude));
}

std::optional<float> parse_f32(std::string_view text) { return parse_float<float>(text); }
std::optional<double> parse_f64(std::string_view text) { return parse_float<double>(text); }

}  // namespace qv7::core
