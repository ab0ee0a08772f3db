#pragma once
// Integer and float steps whose plain C++ forms are undefined or
// implementation-defined, each written once with the engine's result:
// 32-bit integers wrap in two's complement, shift counts use their low five
// bits, and float-to-integer conversions truncate, saturate and send NaN to 0.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qv7::core {

inline constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Only the low five bits of a shift count take part, so 32 shifts by 0.
inline constexpr std::uint32_t kShiftCountMask = 31;

// 2^31 as a float: the first value that no longer fits an int32.
inline constexpr float kTwoPow31 = 2147483648.0f;

// Truncates toward zero; NaN gives 0, 2^31 and above the largest int32,
// -2^31 and below the smallest.
constexpr std::int32_t float_to_int_saturating(float value) {
  if (value != value) return 0;
  if (value >= kTwoPow31) return kIntMax;
  if (value <= -kTwoPow31) return kIntMin;
  return static_cast<std::int32_t>(value);
}

constexpr std::int32_t float_to_int_saturating(double value) {
  if (value != value) return 0;
  if (value >= 2147483648.0) return kIntMax;
  if (value <= -2147483648.0) return kIntMin;
  return static_cast<std::int32_t>(value);
}

// The same into the int64 range: 2^63 and above the largest int64, -2^63
// and below the smallest.
constexpr std::int64_t float_to_i64_saturating(float value) {
  constexpr float kTwoPow63 = 9223372036854775808.0f;
  if (value != value) return 0;
  if (value >= kTwoPow63) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kTwoPow63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// 2^64 as a float: the first value that no longer fits a uint64.
inline constexpr float kTwoPow64 = 18446744073709551616.0f;

// Truncates toward zero into an unsigned 64-bit count: NaN and everything
// below 1 give 0, 2^64 and above the largest uint64.
constexpr std::uint64_t float_to_u64_saturating(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= kTwoPow64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// Rounds to the nearest integer, a tie to the even one (2.5 gives 2, -3.5
// gives -4); NaN gives 0, and values past the int32 range the nearest end.
constexpr std::int32_t float_round_even_to_int_saturating(float value) {
  if (value != value) return 0;
  if (value >= kTwoPow31) return kIntMax;
  if (value < -kTwoPow31) return kIntMin;
  const auto whole = static_cast<std::int64_t>(value);  // toward zero, exact
  const float rest = value - static_cast<float>(whole);
  std::int64_t rounded = whole;
  if (rest > 0.5f || (rest == 0.5f && whole % 2 != 0)) rounded = whole + 1;
  if (rest < -0.5f || (rest == -0.5f && whole % 2 != 0)) rounded = whole - 1;
  if (rounded > kIntMax) return kIntMax;
  return static_cast<std::int32_t>(rounded);
}

// Rounds to the nearest integer, halves away from zero (2.5 gives 3, -2.5
// gives -3), then saturates like float_to_int_saturating; NaN gives 0.
inline std::int32_t float_round_to_int_saturating(float value) {
  return float_to_int_saturating(std::round(value));
}

// Truncates toward zero into the u32 range: NaN and negatives give 0, 2^32
// and above the largest u32.
constexpr std::uint32_t float_to_u32_saturating(float value) {
  constexpr float kTwoPow32 = 4294967296.0f;
  if (!(value > 0.0f)) return 0;
  if (value >= kTwoPow32) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// Rounds to the nearest integer, halves away from zero, then saturates like
// float_to_u32_saturating.
inline std::uint32_t float_round_to_u32_saturating(float value) {
  return float_to_u32_saturating(std::round(value));
}

constexpr std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

constexpr std::int32_t wrapping_mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// -INT_MIN stays INT_MIN.
constexpr std::int32_t wrapping_neg(std::int32_t a) {
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
}

// Quotient truncated toward zero; INT_MIN / -1 gives INT_MIN. The divisor
// must not be 0: callers decide what a zero divisor means.
constexpr std::int32_t wrapping_div(std::int32_t a, std::int32_t b) {
  if (b == -1) return wrapping_neg(a);
  return a / b;
}

// Remainder with the sign of the dividend; INT_MIN % -1 gives 0. The divisor
// must not be 0.
constexpr std::int32_t wrapping_rem(std::int32_t a, std::int32_t b) {
  if (b == -1) return 0;
  return a % b;
}

constexpr std::int32_t shift_left(std::int32_t a, std::int32_t count) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a)
                                   << (static_cast<std::uint32_t>(count) & kShiftCountMask));
}

// Copies the sign bit in.
constexpr std::int32_t shift_right_arithmetic(std::int32_t a, std::int32_t count) {
  return a >> (static_cast<std::uint32_t>(count) & kShiftCountMask);
}

// Shifts zeros in.
constexpr std::int32_t shift_right_logical(std::int32_t a, std::int32_t count) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) >>
                                   (static_cast<std::uint32_t>(count) & kShiftCountMask));
}

// Keeps the low 8 bits: 256 gives 0, -1 gives 255.
constexpr std::uint8_t low_byte(std::int32_t a) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(a) & 0xFFu);
}

// Keeps the low 16 bits as a non-negative number: -16384 gives 49152.
constexpr std::int32_t low_16_bits(std::int32_t a) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) & 0xFFFFu);
}

// A key whose signed integer order is the IEEE total order of the floats:
// -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
inline std::int32_t float_total_order_key(float f) {
  const auto bits = std::bit_cast<std::int32_t>(f);
  return bits < 0 ? bits ^ 0x7fffffff : bits;
}

}  // namespace qv7::core
