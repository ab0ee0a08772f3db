#include "run/value_text_parse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace qv7::run {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Splits off one leading "+" or "-"; true when it was a minus.
bool take_sign(std::string_view& word) {
  if (word.empty() || (word.front() != '+' && word.front() != '-')) return false;
  const bool negative = word.front() == '-';
  word.remove_prefix(1);
  return negative;
}

std::optional<std::int32_t> parse_int(std::string_view word) {
  const bool negative = take_sign(word);
  if (word.empty()) return std::nullopt;
  // Accumulated as a magnitude in 64 bits; anything past 2^31 is out.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  std::uint64_t magnitude = 0;
  for (char c : word) {
    if (!is_digit(c)) return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > kLimit) return std::nullopt;
  }
  if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  if (magnitude == kLimit) return std::nullopt;
  return static_cast<std::int32_t>(magnitude);
}

// The pieces of a decimal float word, checked for shape.
struct DecimalShape {
  std::string_view integer;   // digits before the point
  std::string_view fraction;  // digits after it
  bool exponent_negative = false;
  std::string_view exponent;  // exponent digits, empty when there is none
};

std::optional<DecimalShape> decimal_shape(std::string_view body) {
  DecimalShape shape;
  std::size_t i = 0;
  while (i < body.size() && is_digit(body[i])) ++i;
  shape.integer = body.substr(0, i);
  if (i < body.size() && body[i] == '.') {
    const std::size_t start = ++i;
    while (i < body.size() && is_digit(body[i])) ++i;
    shape.fraction = body.substr(start, i - start);
  }
  if (shape.integer.empty() && shape.fraction.empty()) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      shape.exponent_negative = body[i] == '-';
      ++i;
    }
    const std::size_t start = i;
    while (i < body.size() && is_digit(body[i])) ++i;
    shape.exponent = body.substr(start, i - start);
    if (shape.exponent.empty()) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  return shape;
}

// When a non-zero word does not fit a float, whether it is too large (as
// opposed to too small): the power of ten of its first significant digit
// is then at least zero. The exponent saturates, so any digit count works.
bool magnitude_at_least_one(const DecimalShape& shape) {
  constexpr std::int64_t kSaturate = std::int64_t{1} << 40;
  std::int64_t exponent = 0;
  for (char c : shape.exponent) {
    exponent = std::min(exponent * 10 + (c - '0'), kSaturate);
  }
  if (shape.exponent_negative) exponent = -exponent;
  std::int64_t lead = 0;  // power of ten of the first non-zero digit
  const std::size_t first = shape.integer.find_first_not_of('0');
  if (first != std::string_view::npos) {
    lead = static_cast<std::int64_t>(shape.integer.size() - first) - 1;
  } else {
    const std::size_t frac_first = shape.fraction.find_first_not_of('0');
    if (frac_first == std::string_view::npos) return false;
    lead = -static_cast<std::int64_t>(frac_first) - 1;
  }
  return lead + exponent >= 0;
}

std::optional<float> parse_float(std::string_view word) {
  const bool negative = take_sign(word);
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float value = 0.0f;
  if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity")) {
    value = kInf;
  } else if (equals_ignoring_case(word, "nan")) {
    value = std::numeric_limits<float>::quiet_NaN();
  } else {
    const std::optional<DecimalShape> shape = decimal_shape(word);
    if (!shape) return std::nullopt;
    // from_chars rounds the decimal straight to the nearest float, with no
    // detour through double that could round twice.
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
      value = magnitude_at_least_one(*shape) ? kInf : 0.0f;
    } else if (ec != std::errc() || end != word.data() + word.size()) {
      return std::nullopt;
    }
  }
  return negative ? -value : value;
}

}  // namespace

script::Value parse_value_text(std::string_view word) {
  if (const std::optional<std::int32_t> i = parse_int(word)) return script::Value::of_int(*i);
  if (const std::optional<float> f = parse_float(word)) return script::Value::of_float(*f);
  if (equals_ignoring_case(word, "true")) return script::Value::of_bool(true);
  if (equals_ignoring_case(word, "false")) return script::Value::of_bool(false);
  return script::Value::of_str(std::string(word));
}

std::vector<script::Value> parse_call_args(std::span<const std::string> words) {
  std::vector<script::Value> values;
  values.reserve(words.size());
  for (const std::string& word : words) values.push_back(parse_value_text(word));
  return values;
}

}  // namespace qv7::run
