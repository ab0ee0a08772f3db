#include "run/call_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "run/value_text_parse.h"
#include "script/value_debug.h"

namespace qv7::run {
namespace {

using script::Value;

TEST(CallArgs, WordsBecomeIntFloatBoolOrText) {
  struct Case {
    std::string word;
    std::string debug;
  };
  const std::vector<Case> cases = {
      {"42", "Int(42)"},
      {"-7", "Int(-7)"},
      {"+3", "Int(3)"},
      {"007", "Int(7)"},
      {"-0", "Int(0)"},
      {"2147483647", "Int(2147483647)"},
      {"-2147483648", "Int(-2147483648)"},
      {"2147483648", "Float(2147483600.0)"},
      {"-2147483649", "Float(-2147483600.0)"},
      {"99999999999999999999", "Float(1e20)"},
      {"1.5", "Float(1.5)"},
      {"1e3", "Float(1000.0)"},
      {"2E-2", "Float(0.02)"},
      {".5", "Float(0.5)"},
      {"5.", "Float(5.0)"},
      {"-.25e+1", "Float(-2.5)"},
      {"0.1", "Float(0.1)"},
      {"1e39", "Float(inf)"},
      {"-1e999999999999999999999", "Float(-inf)"},
      {"1e-50", "Float(0.0)"},
      {"0.000000000000000000000000000000000000000000000000001", "Float(0.0)"},
      {"INF", "Float(inf)"},
      {"-Infinity", "Float(-inf)"},
      {"true", "Bool(true)"},
      {"TRUE", "Bool(true)"},
      {"False", "Bool(false)"},
      {"yes", "Str(\"yes\")"},
      {"", "Str(\"\")"},
      {"+", "Str(\"+\")"},
      {"-", "Str(\"-\")"},
      {".", "Str(\".\")"},
      {"1e", "Str(\"1e\")"},
      {"e3", "Str(\"e3\")"},
      {"1.2.3", "Str(\"1.2.3\")"},
      {" 5", "Str(\" 5\")"},
      {"0x10", "Str(\"0x10\")"},
      {"infinit", "Str(\"infinit\")"},
      {"nan(1)", "Str(\"nan(1)\")"},
      {"++1", "Str(\"++1\")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(script::debug_text(parse_value_text(c.word)), c.debug) << "word: " << c.word;
  }
}

TEST(CallArgs, BeyondTheIntRangeIsTheNearestFloat) {
  EXPECT_EQ(parse_value_text("2147483648").as_float(), 2147483648.0f);
  EXPECT_EQ(parse_value_text("-2147483649").as_float(), -2147483648.0f);
}

TEST(CallArgs, NanInAnyCaseIsAFloat) {
  for (const std::string word : {"nan", "NaN", "-NAN", "+nan"}) {
    const Value v = parse_value_text(word);
    ASSERT_TRUE(v.is(script::ValueTag::Float)) << word;
    EXPECT_TRUE(std::isnan(v.as_float())) << word;
  }
}

TEST(CallArgs, FloatsRoundStraightToTheNearestFloat) {
  // Halfway between two floats after a detour through double would round
  // the other way: 1 + 2^-24 + 2^-60 is just above the midpoint.
  const Value v = parse_value_text("1.00000005960464477539930798");
  ASSERT_TRUE(v.is(script::ValueTag::Float));
  EXPECT_EQ(v.as_float(), std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(parse_value_text("3.4028235e38").as_float(), std::numeric_limits<float>::max());
  EXPECT_EQ(parse_value_text("1.4e-45").as_float(), std::numeric_limits<float>::denorm_min());
}

TEST(CallArgs, OneValuePerWordInOrder) {
  const std::vector<std::string> words = {"1", "x", "", "2.5"};
  const std::vector<Value> values = parse_call_args(words);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(script::debug_text(values[0]), "Int(1)");
  EXPECT_EQ(script::debug_text(values[1]), "Str(\"x\")");
  EXPECT_EQ(script::debug_text(values[2]), "Str(\"\")");
  EXPECT_EQ(script::debug_text(values[3]), "Float(2.5)");
}

}  // namespace
}  // namespace qv7::run
