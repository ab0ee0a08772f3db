/*
 * Checks how a vector becomes text: a display form with an optional number of decimals, a debug
 * form with an optional multi-line layout, and the fmt formatter, whose output must match the
 * display function for the same vector and precision.
 */
#include "core/vec3_text.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>

namespace qv7::core {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Vec3Text, DisplayAndDebugForms) {
  // The last row tells shortest digits from exact ones. Without a precision 1e16f is a 1 and
  // sixteen zeros; with two decimals it is the float's exact value, 10000000272564224.00. 0.125 is
  // a tie and rounds to the even 0.12.
  const struct {
    Vec3 v;
    const char* display;
    const char* display2;
    const char* debug;
  } cases[] = {
      {{1, 2.5f, -3}, "[1, 2.5, -3]", "[1.00, 2.50, -3.00]", "Vec3(1.0, 2.5, -3.0)"},
      {{0.1f, 0, -0.0f}, "[0.1, 0, -0]", "[0.10, 0.00, -0.00]", "Vec3(0.1, 0.0, -0.0)"},
      {{kNaN, kInf, -kInf}, "[NaN, inf, -inf]", "[NaN, inf, -inf]", "Vec3(NaN, inf, -inf)"},
      {{1e16f, 1e-5f, 0.125f}, "[10000000000000000, 0.00001, 0.125]",
       "[10000000272564224.00, 0.00, 0.12]", "Vec3(1e16, 1e-5, 0.125)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vec3_display(c.v), c.display);
    EXPECT_EQ(vec3_display(c.v, 2), c.display2);
    EXPECT_EQ(vec3_debug(c.v), c.debug);
    EXPECT_EQ(fmt::format("{}", c.v), c.display);
    EXPECT_EQ(fmt::format("{:.2}", c.v), c.display2);
  }
  EXPECT_EQ(vec3_debug({1, 2.5f, -3}, true), "Vec3(\n    1.0,\n    2.5,\n    -3.0,\n)");
}

TEST(Vec3Text, OnlyPrecisionIsApplied) {
  const Vec3 v{1, 2.5f, -3};
  EXPECT_EQ(fmt::format("{:>30}", v), "[1, 2.5, -3]");
  EXPECT_EQ(fmt::format("{:+.1}", v), "[1.0, 2.5, -3.0]");
  EXPECT_EQ(fmt::format("<{:.0}>", Vec3{0.5f, 1.5f, 2.5f}), "<[0, 2, 2]>");  // ties to even
}

}  // namespace
}  // namespace qv7::core
