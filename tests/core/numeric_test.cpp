/*
 * Pins down number operations at the edges where plain C++ leaves the result undefined, such as
 * casting NaN or a float out of range, signed overflow, and shifts by 32 or more. The conversions
 * clamp to the ends of the target type and turn NaN into 0, and they differ in how they treat
 * fractions. The integer arithmetic wraps modulo 2^32 instead.
 */
#include "core/numeric.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv7::core {
namespace {

TEST(Numeric, FloatToIntTruncatesSaturatesAndZeroesNaN) {
  // kIntMax itself has no float: converted, it becomes 2^31. A range check therefore has to send
  // 2147483648.0f itself to the clamp, or the cast after it would overflow. Floats just below 2^31
  // are 128 apart, so 2147483520 is the last that fits.
  const std::pair<float, std::int32_t> cases[] = {
      {3.9f, 3},
      {-3.9f, -3},
      {-0.5f, 0},
      {2147483520.0f, 2147483520},  // the largest float below 2^31 converts exactly
      {2147483648.0f, kIntMax},
      {1e10f, kIntMax},
      {-2147483648.0f, kIntMin},
      {-1e10f, kIntMin},
      {std::numeric_limits<float>::infinity(), kIntMax},
      {-std::numeric_limits<float>::infinity(), kIntMin},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(float_to_int_saturating(value), expected) << value;
  }
  // A double can hold a fraction this close to the limits; both values truncate toward zero onto
  // the limit itself.
  EXPECT_EQ(float_to_int_saturating(2147483647.9), kIntMax);
  EXPECT_EQ(float_to_int_saturating(-2147483648.5), kIntMin);
  EXPECT_EQ(float_to_int_saturating(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(Numeric, FloatToU64TruncatesSaturatesAndZeroesNegativesAndNaN) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Just below 2^64 floats are 2^40 apart, and the maximum again has no float of its own. Negative
  // values give 0 and do not wrap to huge ones.
  const std::pair<float, std::uint64_t> cases[] = {
      {2.5f, 2},
      {0.99f, 0},
      {-4.0f, 0},
      {-0.0f, 0},
      {1e12f, 999999995904ull},  // the float nearest 1e12
      {18446742974197923840.0f, 18446742974197923840ull},  // the largest float below 2^64
      {18446744073709551616.0f, kMax},
      {std::numeric_limits<float>::infinity(), kMax},
      {-std::numeric_limits<float>::infinity(), 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(float_to_u64_saturating(value), expected) << value;
  }
}

TEST(Numeric, RoundingGoesHalvesAwayFromZeroAndSaturates) {
  // Adding 0.5 and truncating would not do: 0.49999997f + 0.5f rounds to 1.0f, which gives 1 in
  // place of 0.
  const std::pair<float, std::int32_t> cases[] = {
      {2.5f, 3},
      {-2.5f, -3},
      {0.49999997f, 0},  // the float just below a half must not round up
      {-0.5f, -1},
      {1.4f, 1},
      {-1.6f, -2},
      {2147483520.0f, 2147483520},
      {2147483648.0f, kIntMax},
      {-2147483648.0f, kIntMin},
      {-1e10f, kIntMin},
      {std::numeric_limits<float>::infinity(), kIntMax},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(float_round_to_int_saturating(value), expected) << value;
  }
}

TEST(Numeric, RoundingIntoUnsignedSaturatesAtBothEnds) {
  constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
  // -0.4 reaches 0 by rounding, -7 by clamping. Just below 2^32 floats are 256 apart.
  const std::pair<float, std::uint32_t> cases[] = {
      {12.5f, 13},
      {12.49f, 12},
      {-0.4f, 0},
      {-7.0f, 0},
      {4294967040.0f, 4294967040u},  // the largest float below 2^32 converts exactly
      {4294967296.0f, kU32Max},
      {std::numeric_limits<float>::infinity(), kU32Max},
      {-std::numeric_limits<float>::infinity(), 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(float_round_to_u32_saturating(value), expected) << value;
  }
  // The truncating version, for contrast: rounding would give 4.
  EXPECT_EQ(float_to_u32_saturating(3.9f), 3u);
}

TEST(Numeric, RoundingEvenSendsTiesToTheEvenNeighbourAndSaturates) {
  // 2.4999998 and -3.5000002 are the floats next to a tie and go to the nearest integer, even or
  // not. 8388607.5 is a true tie between an odd and an even neighbour, and takes the even one.
  const std::pair<float, std::int32_t> cases[] = {
      {0.5f, 0},
      {1.5f, 2},
      {2.5f, 2},
      {-0.5f, 0},
      {-1.5f, -2},
      {-2.5f, -2},
      {2.4999998f, 2},
      {-3.5000002f, -4},
      {8388607.5f, 8388608},  // the last float with a fraction
      {2147483520.0f, 2147483520},
      {2147483648.0f, kIntMax},
      {-2147483648.0f, kIntMin},
      {-1e10f, kIntMin},
      {std::numeric_limits<float>::infinity(), kIntMax},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(float_round_even_to_int_saturating(value), expected) << value;
  }
}

TEST(Numeric, WrappingArithmetic) {
  EXPECT_EQ(wrapping_add(kIntMax, 1), kIntMin);
  EXPECT_EQ(wrapping_sub(kIntMin, 1), kIntMax);
  EXPECT_EQ(wrapping_mul(65536, 65536), 0);
  // Twice kIntMax is 2^32 - 2, which wraps to -2.
  EXPECT_EQ(wrapping_mul(kIntMax, 2), -2);
  EXPECT_EQ(wrapping_neg(kIntMin), kIntMin);
  EXPECT_EQ(wrapping_neg(5), -5);
  // The true quotient, 2^31, does not fit and wraps back to kIntMin; a plain division here is
  // undefined and traps on some processors.
  EXPECT_EQ(wrapping_div(kIntMin, -1), kIntMin);
  EXPECT_EQ(wrapping_div(-7, 2), -3);
  EXPECT_EQ(wrapping_rem(kIntMin, -1), 0);
  // Division truncates toward zero, so the remainder takes the dividend's sign: -7 = 2 * -3 - 1.
  EXPECT_EQ(wrapping_rem(-7, 2), -1);
}

TEST(Numeric, ShiftsUseTheLowFiveBitsOfTheCount) {
  EXPECT_EQ(shift_left(1, 33), 2);
  EXPECT_EQ(shift_left(1, 32), 1);
  EXPECT_EQ(shift_left(1, 31), kIntMin);
  // The low five bits of -1 are 31, so only the lowest bit of 3 survives, as the sign bit.
  EXPECT_EQ(shift_left(3, -1), kIntMin);
  EXPECT_EQ(shift_right_arithmetic(-8, 1), -4);
  EXPECT_EQ(shift_right_arithmetic(-1, 31), -1);
  // Zeros come in from the left: 0xFFFFFFF8 becomes 0x7FFFFFFC.
  EXPECT_EQ(shift_right_logical(-8, 1), 2147483644);
  EXPECT_EQ(shift_right_logical(-1, -1), 1);
}

TEST(Numeric, LowBits) {
  EXPECT_EQ(low_byte(256), 0);
  EXPECT_EQ(low_byte(-1), 255);
  EXPECT_EQ(low_byte(300), 44);
  // The result is never negative: -16384 + 65536 = 49152.
  EXPECT_EQ(low_16_bits(-16384), 49152);
  EXPECT_EQ(low_16_bits(65536), 0);
}

}  // namespace
}  // namespace qv7::core
