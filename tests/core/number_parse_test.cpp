/*
 * Checks which texts the number parsers take. A parser has to use up the whole text, so blanks, a
 * second sign or trailing characters give nullopt and not a partial value. Integers out of range
 * are refused, while floats out of range become infinity or zero.
 */
#include "core/number_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv7::core {
namespace {

TEST(NumberParse, Integers) {
  EXPECT_EQ(parse_u32("+42"), 42u);
  EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
  EXPECT_EQ(parse_u64("18446744073709551615"), 18446744073709551615ULL);
  // Written as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(parse_i32("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(parse_i32("+2147483647"), 2147483647);
  for (std::string_view bad : {"", "+", "-1", " 1", "1 ", "4294967296", "0x10", "1e3"}) {
    EXPECT_EQ(parse_u32(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(parse_u8("+255"), 255u);
  EXPECT_EQ(parse_u8("0"), 0u);
  for (std::string_view bad : {"256", "-1", "+", " 1"}) EXPECT_EQ(parse_u8(bad), std::nullopt) << bad;
  EXPECT_EQ(parse_usize("+18446744073709551615"), 18446744073709551615ULL);
  EXPECT_EQ(parse_usize("18446744073709551616"), std::nullopt);
  // 2147483648 is refused here although it is valid after a minus: the negative range reaches one
  // further.
  for (std::string_view bad : {"", "-", "2147483648", "-2147483649", "--1", "+-1"}) {
    EXPECT_EQ(parse_i32(bad), std::nullopt) << bad;
  }
}

TEST(NumberParse, Floats) {
  // 1e-50 is too small for any float and gives 0, but 1e-40 is still a subnormal and must not be
  // flushed to 0.
  const struct {
    std::string_view text;
    float value;
  } good[] = {
      {"1.5", 1.5f}, {"+2", 2.0f}, {"-.5", -0.5f}, {"5.", 5.0f}, {"1e3", 1000.0f},
      {"2.5E-1", 0.25f}, {"1e50", std::numeric_limits<float>::infinity()},
      {"-1e50", -std::numeric_limits<float>::infinity()}, {"1e-50", 0.0f},
      {"1e-40", 1e-40f}, {"-inf", -std::numeric_limits<float>::infinity()},
      {"Infinity", std::numeric_limits<float>::infinity()},
  };
  for (const auto& c : good) {
    const auto v = parse_f32(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
  // These two stay out of the table because equality cannot check them: NaN differs from itself,
  // and -0 equals 0.
  EXPECT_TRUE(std::isnan(*parse_f32("NaN")));
  EXPECT_TRUE(std::signbit(*parse_f32("-0")));
  for (std::string_view bad : {"", ".", "e5", "1e", "1.2.3", " 1", "1 ", "0x10", "nan(1)", "1,5", "++1"}) {
    EXPECT_EQ(parse_f32(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace qv7::core
