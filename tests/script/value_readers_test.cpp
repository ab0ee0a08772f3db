/*
 * Checks how values of one kind are read as another: where the kind doesn't fit, a reader gives
 * zero, false, an empty text or the none name instead of failing. The scalar readers run over one
 * table, then come text and names, then vectors and rotators read from structs of mixed members.
 */
#include "script/value_readers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "script/value_debug.h"
#include "support/float_specials.h"

namespace qv7::script {
namespace {

using qv7::testing::kNaN;
using qv7::testing::kInf;

// One value read by every scalar reader.
struct ReaderCase {
  Value input;
  std::int32_t as_int;
  float as_float;
  std::uint8_t as_byte;
  bool as_bool;
};

TEST(ValueReaders, ScalarReadersOfEveryVariant) {
  // An Int gives a byte by its low eight bits: 300 gives 300 - 256 = 44, and -1 gives 255. A Float
  // is first cut toward zero and clamped to the Int range, so 1e10 becomes 2147483647 with low
  // byte 255, and -1e10 becomes -2147483648 with low byte 0. 16777217 needs 25 bits where a float
  // holds 24, hence 16777216. A Bool reads as 0.0 and a Float as false whatever they hold, while
  // object 0 is true: it is an object, unlike none.
  const ReaderCase cases[] = {
      {Value(), 0, 0.0f, 0, false},
      {Value::of_byte(200), 200, 200.0f, 200, true},
      {Value::of_byte(0), 0, 0.0f, 0, false},
      {Value::of_int(-1), -1, -1.0f, 255, true},
      {Value::of_int(256), 256, 256.0f, 0, true},
      {Value::of_int(300), 300, 300.0f, 44, true},
      {Value::of_int(16777217), 16777217, 16777216.0f, 1, true},
      {Value::of_bool(true), 1, 0.0f, 1, true},
      {Value::of_bool(false), 0, 0.0f, 0, false},
      {Value::of_float(3.9f), 3, 3.9f, 3, false},
      {Value::of_float(-3.9f), -3, -3.9f, 253, false},
      {Value::of_float(1.0f), 1, 1.0f, 1, false},
      {Value::of_float(300.7f), 300, 300.7f, 44, false},
      {Value::of_float(-1.0f), -1, -1.0f, 255, false},
      {Value::of_float(1e10f), 2147483647, 1e10f, 255, false},
      {Value::of_float(-1e10f), -2147483647 - 1, -1e10f, 0, false},
      {Value::of_float(2147483520.0f), 2147483520, 2147483520.0f, 128, false},
      {Value::of_float(2147483648.0f), 2147483647, 2147483648.0f, 255, false},
      {Value::of_float(kInf), 2147483647, kInf, 255, false},
      {Value::of_str("12"), 0, 0.0f, 0, false},
      {Value::of_name(Name{3}), 0, 0.0f, 0, false},
      {Value::of_name(Name{0}), 0, 0.0f, 0, false},
      {Value::of_object(ObjId{0}), 0, 0.0f, 0, true},
      {Value::none_object(), 0, 0.0f, 0, false},
      {Value::vector(1, 2, 3), 0, 0.0f, 0, false},
      {Value::of_array({Value::of_int(1)}), 0, 0.0f, 0, false},
      {Value::of_delegate(ObjId{1}, Name{1}), 0, 0.0f, 0, false},
  };
  for (const ReaderCase& c : cases) {
    const std::string what = debug_text(c.input);
    EXPECT_EQ(arg_int(c.input), c.as_int) << what;
    EXPECT_EQ(arg_float(c.input), c.as_float) << what;
    EXPECT_EQ(arg_byte(c.input), c.as_byte) << what;
    EXPECT_EQ(arg_bool(c.input), c.as_bool) << what;
  }
  // NaN can't go in the table because it never compares equal to itself; as an integer it reads as
  // 0 and isn't clamped to a limit.
  const Value nan = Value::of_float(kNaN);
  EXPECT_EQ(arg_int(nan), 0);
  EXPECT_EQ(arg_byte(nan), 0);
  EXPECT_FALSE(arg_bool(nan));
  EXPECT_TRUE(std::isnan(arg_float(nan)));
}

TEST(ValueReaders, TextAndName) {
  EXPECT_EQ(arg_str(Value::of_str("abc")), "abc");
  // Nothing is converted to text: Int 5 gives an empty string, not "5". In the same way a Str
  // isn't looked up as a name below.
  EXPECT_EQ(arg_str(Value::of_int(5)), "");
  EXPECT_EQ(arg_str(Value::of_name(Name{4})), "");
  EXPECT_EQ(arg_name(Value::of_name(Name{4})), Name{4});
  EXPECT_EQ(arg_name(Value::of_str("Fire")), kNoneName);
  EXPECT_EQ(arg_name(Value::of_int(4)), kNoneName);
}

TEST(ValueReaders, VectorAndRotatorFromLooseShapes) {
  const auto st = [](std::vector<Value> m) { return Value::of_struct(std::move(m)); };
  struct Case {
    Value input;
    Vector3 vector;
    Rotator rotator;
  };
  // Members are taken by position; missing ones count as zero and those past the third are
  // ignored. The row that starts with a Bool shows where the readers differ: the vector takes it
  // as 0 and the rotator as 1, and the rotator cuts 3.5 to 3. Strings and nested structs give 0,
  // and an array gives zeros even when it holds three floats.
  const Case cases[] = {
      {Value::vector(1.5f, -2, 3), {1.5f, -2, 3}, {1, -2, 3}},
      {Value::rotator(0, 16384, -5), {0, 16384, -5}, {0, 16384, -5}},
      {st({Value::of_int(1)}), {1, 0, 0}, {1, 0, 0}},
      {st({Value::of_bool(true), Value::of_byte(2), Value::of_float(3.5f), Value::of_int(9)}),
       {0, 2, 3.5f},
       {1, 2, 3}},
      {st({Value::of_str("1"), Value::vector(1, 1, 1), Value::of_float(1e10f)}),
       {0, 0, 1e10f},
       {0, 0, 2147483647}},
      {st({Value::of_float(1), Value::of_float(2), Value::of_float(3), Value::of_float(4)}),
       {1, 2, 3},
       {1, 2, 3}},
      {st({Value::of_float(1), Value::of_float(2), Value::of_int(3)}), {1, 2, 3}, {1, 2, 3}},
      {st({}), {}, {}},
      {Value::of_int(7), {}, {}},
      {Value::of_array({Value::of_float(1), Value::of_float(2), Value::of_float(3)}), {}, {}},
  };
  for (const Case& c : cases) {
    const std::string what = debug_text(c.input);
    EXPECT_EQ(arg_vector(c.input), c.vector) << what;
    EXPECT_EQ(arg_rotator(c.input), c.rotator) << what;
  }
  // A member's float comes back bit for bit, a NaN's payload included.
  const float nan = std::bit_cast<float>(0x7fc01234u);
  const Vector3 read = arg_vector(Value::vector(nan, -0.0f, 1));
  // Compared as bits, since == can't match a NaN and can't tell -0.0 from 0.0.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(read.x), 0x7fc01234u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(read.y), 0x80000000u);
}

}  // namespace
}  // namespace qv7::script
