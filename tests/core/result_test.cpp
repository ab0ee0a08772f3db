/*
 * Checks that a Result holds either a value or an error, that QV7_TRY passes an error up through a
 * caller, and that asking an error for its value ends the process.
 */
#include "core/result.h"

#include <gtest/gtest.h>

#include <string>

namespace qv7::core {
namespace {

Result<int, std::string> parse_digit(char c) {
  if (c < '0' || c > '9') return Err{std::string("not a digit")};
  return c - '0';
}

Result<int, std::string> sum_digits(const char* text) {
  int total = 0;
  for (const char* p = text; *p; ++p) {
    // On an error this returns from sum_digits at once: "1x3" stops at 'x' with total at 1, and
    // '3' is never parsed.
    QV7_TRY(int d, parse_digit(*p));
    total += d;
  }
  return total;
}

TEST(Result, CarriesValueOrErrorAndTryPropagates) {
  auto good = sum_digits("123");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 6);

  auto bad = sum_digits("1x3");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "not a digit");
}

TEST(Result, SameValueAndErrorTypeStaysDistinct) {
  Result<std::string, std::string> value{std::string("v")};
  // With both types the same, only the Err wrapper tells which side is meant.
  Result<std::string, std::string> error{Err{std::string("e")}};
  EXPECT_TRUE(value.ok());
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.error(), "e");
}

TEST(ResultDeath, ValueOfErrorIsAnInvariantBreak) {
  Result<int, std::string> bad{Err{std::string("no")}};
  // The statement runs in a child process whose stderr is matched, so its death does not end the
  // test run.
  EXPECT_DEATH((void)bad.value(), "fatal: Result::value");
}

}  // namespace
}  // namespace qv7::core

namespace qv7::core {
namespace {

TEST(Result, ConstAccessToBothSides) {
  const Result<int, std::string> value{3};
  const Result<int, std::string> error{Err{std::string("e")}};
  const Result<void, std::string> void_error{Err{std::string("v")}};
  EXPECT_EQ(value.value(), 3);
  EXPECT_EQ(error.error(), "e");
  EXPECT_EQ(void_error.error(), "v");
}

}  // namespace
}  // namespace qv7::core
