/*
 * Checks the two texts of a floating-point number: a plain one written out in full, and a debug
 * one that marks whole numbers with ".0" and uses an exponent for very large and very small
 * values.
 */
#include "core/float_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv7::core {
namespace {

struct FloatCase {
  float value;
  const char* plain;
  const char* debug;
};

TEST(FloatText, PlainAndDebugForms) {
  const float inf = std::numeric_limits<float>::infinity();
  // The debug form still writes 0.0001 out but gives 1e-5 an exponent, and 1e16 has one too.
  const FloatCase cases[] = {
      {1.0f, "1", "1.0"},
      {0.5f, "0.5", "0.5"},
      {-0.0f, "-0", "-0.0"},
      {0.0f, "0", "0.0"},
      {0.1f, "0.1", "0.1"},
      {100.0f, "100", "100.0"},
      {1600.0f, "1600", "1600.0"},
      {-0.5f, "-0.5", "-0.5"},
      {12.5f, "12.5", "12.5"},
      {1e16f, "10000000000000000", "1e16"},
      {1.5e-5f, "0.000015", "1.5e-5"},
      {1e-5f, "0.00001", "1e-5"},
      {0.0001f, "0.0001", "0.0001"},
      {0.25f, "0.25", "0.25"},
      {3.4028235e38f, "340282350000000000000000000000000000000", "3.4028235e38"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN", "NaN"},
      {1.1754944e-38f, "0.000000000000000000000000000000000000011754944", "1.1754944e-38"},
  };
  for (const FloatCase& c : cases) {
    EXPECT_EQ(float_plain(c.value), c.plain) << c.plain;
    EXPECT_EQ(float_debug(c.value), c.debug) << c.debug;
  }
}

TEST(FloatText, DoubleUsesItsOwnShortestDigits) {
  EXPECT_EQ(float_plain(0.1), "0.1");
  EXPECT_EQ(float_debug(2.0), "2.0");
  // Widening keeps the float's exact value, which is not the double nearest to 0.1, so more digits
  // are needed.
  EXPECT_EQ(float_plain(static_cast<double>(0.1f)), "0.10000000149011612");
}

}  // namespace
}  // namespace qv7::core
