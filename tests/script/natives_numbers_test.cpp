/*
 * Checks the numeric, logical and random natives, mostly through tables that name a native, its
 * arguments and the value expected back. Arguments may be of any kind, so many cases pin down how
 * a Float, Byte, Bool or text reads when a native wants another kind. Division by zero is also
 * checked against the script log, compound assignments against the argument they write, and random
 * numbers against the generator state kept in the VM.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/numeric.h"
#include "support/float_specials.h"
#include "test_vm.h"

namespace qv7::script {
namespace {

using qv7::testing::kNaN, qv7::testing::kInf;

using test_vm::call_native, test_vm::show, test_vm::expect_native_cases, test_vm::NativeCase,
      test_vm::I, test_vm::F, test_vm::B, test_vm::Y, test_vm::S;

constexpr std::int32_t kMin = core::kIntMin;
constexpr std::int32_t kMax = core::kIntMax;

// Arguments are read as Int first: a Float drops its fraction (2.9 gives 2, -2.9 gives -2), NaN
// reads as 0, 3e9 stops at the largest Int, and true reads as 1, so true plus Byte 200 is 201. The
// arithmetic itself then wraps modulo 2^32 and does not saturate: 65536 * 65536 is 2^32, which
// leaves 0.
TEST(NumberNatives, IntegerOperatorsWrapAndReadAnyKind) {
  // Shift counts use their low five bits: 33 shifts by 1, -1 by 31, and 32 not at all. The triple
  // shift fills with zeros, so -8, or 4294967288 unsigned, becomes 2147483644. In Clamp the upper
  // bound wins when the bounds cross: 5 is raised to 10, then cut to 0. The ClockwiseFrom cases
  // agree with a difference taken modulo 65536 that must exceed 32768: 0 - 16384 gives 49152,
  // true, while exactly 32768 is false.
  expect_native_cases({
      {"Object.Add_IntInt", {I(kMax), I(1)}, I(kMin)},
      {"Object.Add_IntInt", {F(2.9f), I(1)}, I(3)},
      {"Object.Add_IntInt", {F(-2.9f), I(0)}, I(-2)},
      {"Object.Add_IntInt", {F(kNaN), I(7)}, I(7)},
      {"Object.Add_IntInt", {F(3e9f), I(0)}, I(kMax)},
      {"Object.Add_IntInt", {B(true), Y(200)}, I(201)},
      {"Object.Subtract_IntInt", {I(kMin), I(1)}, I(kMax)},
      {"Object.Multiply_IntInt", {I(65536), I(65536)}, I(0)},
      {"Object.Multiply_IntInt", {I(-3), I(7)}, I(-21)},
      {"Object.Subtract_PreInt", {I(kMin)}, I(kMin)},
      {"Object.Subtract_PreInt", {I(5)}, I(-5)},
      {"Object.Complement_PreInt", {I(0)}, I(-1)},
      {"Object.LessLess_IntInt", {I(1), I(33)}, I(2)},
      {"Object.LessLess_IntInt", {I(1), I(-1)}, I(kMin)},
      {"Object.GreaterGreater_IntInt", {I(-8), I(1)}, I(-4)},
      {"Object.GreaterGreater_IntInt", {I(-8), I(32)}, I(-8)},
      {"Object.GreaterGreaterGreater_IntInt", {I(-8), I(1)}, I(2147483644)},
      {"Object.And_IntInt", {I(12), I(10)}, I(8)},
      {"Object.Or_IntInt", {I(12), I(10)}, I(14)},
      {"Object.Xor_IntInt", {I(12), I(10)}, I(6)},
      {"Object.Less_IntInt", {I(-1), I(0)}, B(true)},
      {"Object.Greater_IntInt", {I(-1), I(0)}, B(false)},
      {"Object.LessEqual_IntInt", {I(3), I(3)}, B(true)},
      {"Object.GreaterEqual_IntInt", {I(2), I(3)}, B(false)},
      {"Object.EqualEqual_IntInt", {Y(5), I(5)}, B(true)},
      {"Object.NotEqual_IntInt", {Y(5), I(5)}, B(false)},
      {"Object.Min", {I(-5), I(3)}, I(-5)},
      {"Object.Max", {I(-5), I(3)}, I(3)},
      {"Object.Clamp", {I(5), I(10), I(0)}, I(0)},
      {"Object.Clamp", {I(5), I(0), I(10)}, I(5)},
      {"Object.Clamp", {I(-1), I(0), I(10)}, I(0)},
      {"Object.ClockwiseFrom_IntInt", {I(0), I(16384)}, B(true)},
      {"Object.ClockwiseFrom_IntInt", {I(16384), I(0)}, B(false)},
      {"Object.ClockwiseFrom_IntInt", {I(32768), I(0)}, B(false)},
      {"Object.ClockwiseFrom_IntInt", {I(32769), I(0)}, B(true)},
      {"Object.ClockwiseFrom_IntInt", {I(kMin), I(kMax)}, B(false)},
  });
}

TEST(NumberNatives, IntegerDivision) {
  // Quotients round toward zero, so -7 / 2 is -3. The smallest Int divided by -1 would be 2^31,
  // which does not fit and wraps back to itself; a plain C++ division there is undefined. The
  // divisor is converted before dividing: 2.5 becomes 2, and 7 / 2 gives 3.
  expect_native_cases({
      {"Object.Divide_IntInt", {I(-7), I(2)}, I(-3)},
      {"Object.Divide_IntInt", {I(kMin), I(-1)}, I(kMin)},
      {"Object.Divide_IntInt", {I(7), B(true)}, I(7)},
      {"Object.Divide_IntInt", {I(7), F(2.5f)}, I(3)},
      {"Object.Divide_IntInt", {I(7), Y(7)}, I(1)},
  });
}

TEST(NumberNatives, DivisionByZeroLogsOnlyForTheTwoDivideOperators) {
  struct LogCase {
    const char* native;
    std::vector<Value> args;
    Value result;
    bool logs;
  };
  // What counts as zero depends on the kind the operator reads. For the Int operator 0.5 and a
  // text both become 0; for the Float one a Bool is 0.0 and -0.0 equals zero, but NaN does not, so
  // it passes through unlogged. The remainder and the compound divisions give 0 silently.
  const LogCase cases[] = {
      {"Object.Divide_IntInt", {I(7), I(0)}, I(0), true},
      {"Object.Divide_IntInt", {I(7), F(0.5f)}, I(0), true},  // reads as 0
      {"Object.Divide_IntInt", {I(7), S("2")}, I(0), true},
      {"Object.Divide_IntInt", {I(7)}, I(0), true},  // divisor missing
      {"Object.Divide_FloatFloat", {F(1), B(true)}, F(0), true},
      {"Object.Divide_FloatFloat", {F(1), F(-0.0f)}, F(0), true},
      {"Object.Divide_FloatFloat", {F(1), F(kNaN)}, F(kNaN), false},
      {"Object.Divide_FloatFloat", {F(1), I(4)}, F(0.25f), false},
      {"Object.Percent_FloatFloat", {F(7), F(0)}, F(0), false},
      {"Object.DivideEqual_IntFloat", {I(7), F(0)}, I(0), false},
      {"Object.DivideEqual_FloatFloat", {F(7), F(0)}, F(0), false},
      {"Object.DivideEqual_ByteByte", {Y(7), Y(0)}, Y(0), false},
  };
  for (const LogCase& c : cases) {
    // A fresh VM for each case, because the log is compared whole and lines from an earlier case
    // would remain in it.
    Vm vm = test_vm::make_test_vm();
    // The case is const and DivideEqual writes its first argument, so the call works on a copy;
    // the failure message below prints the untouched originals.
    std::vector<Value> args = c.args;
    EXPECT_EQ(show(call_native(vm, c.native, args)), show(c.result)) << c.native;
    const std::vector<std::string> expected_log =
        c.logs ? std::vector<std::string>{"divide by zero"} : std::vector<std::string>{};
    EXPECT_EQ(vm.script_log, expected_log) << c.native << " " << show(Value::of_array(c.args));
  }
}

TEST(NumberNatives, TruthValues) {
  const Value destroyed = Value::of_object(ObjId{4});  // not live: still names an object
  // A nonzero Int and any object reference other than none are true, while a Float or a text is
  // false even when it holds something: Not of 1.0 is true. AndAnd and OrOr accept a missing
  // second argument when the first already decides the answer, false for AndAnd and true for OrOr.
  expect_native_cases({
      {"Object.Not_PreBool", {F(1.0f)}, B(true)},
      {"Object.Not_PreBool", {S("x")}, B(true)},
      {"Object.Not_PreBool", {destroyed}, B(false)},
      {"Object.Not_PreBool", {Value::none_object()}, B(true)},
      {"Object.AndAnd_BoolBool", {B(false)}, B(false)},
      {"Object.AndAnd_BoolBool", {B(true), I(2)}, B(true)},
      {"Object.OrOr_BoolBool", {B(true)}, B(true)},
      {"Object.OrOr_BoolBool", {B(false), Y(0)}, B(false)},
      {"Object.XorXor_BoolBool", {B(true), I(0)}, B(true)},
      {"Object.EqualEqual_BoolBool", {I(2), B(true)}, B(true)},
      {"Object.NotEqual_BoolBool", {F(1), B(true)}, B(true)},
  });
}

TEST(NumberNatives, FloatOperatorsFollowIeeeRules) {
  // Overflow gives infinity, and a negative base with a fractional power gives NaN. The remainder
  // takes the sign of the dividend, so -7 % 2 is -1. Negating 0 gives -0.0, which computing 0 - x
  // would not. ComplementEqual allows a small difference: 0.00005 passes near 1 and 0.0002 does
  // not, and NaN is not even close to itself.
  expect_native_cases({
      {"Object.Add_FloatFloat", {B(true), F(1.5f)}, F(1.5f)},  // a Bool is 0.0 as a float
      {"Object.Add_FloatFloat", {F(0.1f), F(0.2f)}, F(0.3f)},
      {"Object.Subtract_FloatFloat", {I(1), F(0.75f)}, F(0.25f)},
      {"Object.Multiply_FloatFloat", {F(1e30f), F(1e30f)}, F(kInf)},
      {"Object.MultiplyMultiply_FloatFloat", {F(2), F(10)}, F(1024)},
      {"Object.MultiplyMultiply_FloatFloat", {F(-8), F(0.5f)}, F(kNaN)},
      {"Object.Percent_FloatFloat", {F(-7), F(2)}, F(-1)},
      {"Object.Percent_FloatFloat", {F(7.5f), I(2)}, F(1.5f)},
      {"Object.Percent_FloatFloat", {F(1), F(kNaN)}, F(kNaN)},
      {"Object.Subtract_PreFloat", {F(0)}, F(-0.0f)},
      {"Object.Less_FloatFloat", {F(kNaN), F(1)}, B(false)},
      {"Object.Greater_FloatFloat", {F(2), F(1)}, B(true)},
      {"Object.LessEqual_FloatFloat", {F(kNaN), F(kNaN)}, B(false)},
      {"Object.GreaterEqual_FloatFloat", {F(1), F(1)}, B(true)},
      {"Object.EqualEqual_FloatFloat", {F(0), F(-0.0f)}, B(true)},
      {"Object.EqualEqual_FloatFloat", {F(kNaN), F(kNaN)}, B(false)},
      {"Object.NotEqual_FloatFloat", {F(kNaN), F(kNaN)}, B(true)},
      {"Object.ComplementEqual_FloatFloat", {F(1), F(1.00005f)}, B(true)},
      {"Object.ComplementEqual_FloatFloat", {F(1), F(1.0002f)}, B(false)},
      {"Object.ComplementEqual_FloatFloat", {F(kNaN), F(kNaN)}, B(false)},
  });
}

TEST(NumberNatives, FloatFunctions) {
  // FMin and FMax pass over a NaN when the other argument is a number. FClamp fits raising to the
  // lower bound and then cutting to the upper: NaN becomes 0, and crossed bounds 10 and 0 give 0.
  // Smerp eases its fraction a as 3a^2 - 2a^3 before blending: 0.25 gives 0.15625, and 32 times
  // that is 5.
  expect_native_cases({
      {"Object.Abs", {F(-0.0f)}, F(0)},
      {"Object.Abs", {F(-2.5f)}, F(2.5f)},
      {"Object.Sin", {F(0)}, F(0)},
      {"Object.Cos", {F(0)}, F(1)},
      {"Object.Tan", {F(0)}, F(0)},
      {"Object.Asin", {F(2)}, F(kNaN)},
      {"Object.Acos", {F(1)}, F(0)},
      {"Object.Atan", {F(1)}, F(0.785398185f)},
      {"Object.Exp", {F(0)}, F(1)},
      {"Object.Loge", {F(0)}, F(-kInf)},
      {"Object.Loge", {F(-1)}, F(kNaN)},
      {"Object.Sqrt", {F(-1)}, F(kNaN)},
      {"Object.Sqrt", {F(2)}, F(1.41421354f)},
      {"Object.Square", {F(-3)}, F(9)},
      {"Object.FMin", {F(kNaN), F(2)}, F(2)},
      {"Object.FMin", {F(kNaN), F(kNaN)}, F(kNaN)},
      {"Object.FMax", {F(1), F(kNaN)}, F(1)},
      {"Object.FMax", {F(1), I(3)}, F(3)},
      {"Object.FClamp", {F(5), F(10), F(0)}, F(0)},
      {"Object.FClamp", {F(kNaN), F(0), F(10)}, F(0)},
      {"Object.Lerp", {F(0.25f), F(0), F(8)}, F(2)},
      {"Object.Smerp", {F(0.5f), F(0), F(8)}, F(4)},
      {"Object.Smerp", {F(0.25f), F(0), F(32)}, F(5)},
  });
}

// The compound assignments and increments write their first argument, with
// the kind of their result, and return a separate copy.
TEST(NumberNatives, AssignmentsWriteBackTheirFirstArgument) {
  // After the arguments come the returned value and then what the first argument holds afterwards.
  // They differ just for the postfix forms: AddAdd_Int on 5 returns 5 and leaves 6. Byte results
  // wrap modulo 256, with 300 read as 44 and so giving 45. The mixed Int and Float forms compute
  // in Float and convert at the end: 3 * 0.5 is 1.5, stored as 1, and 6e9 stops at the largest
  // Int. A Byte given to an Int form is replaced by an Int, so 0 - 1 can be -1.
  test_vm::expect_assignment_cases({
      {"Object.AddEqual_IntInt", {I(5), I(3)}, I(8), I(8)},
      {"Object.AddEqual_IntInt", {I(kMax), I(1)}, I(kMin), I(kMin)},
      {"Object.SubtractEqual_IntInt", {Y(0), I(1)}, I(-1), I(-1)},
      {"Object.MultiplyEqual_IntFloat", {I(3), F(0.5f)}, I(1), I(1)},
      {"Object.MultiplyEqual_IntFloat", {I(2), F(3e9f)}, I(kMax), I(kMax)},
      {"Object.DivideEqual_IntFloat", {I(7), F(0)}, I(0), I(0)},
      {"Object.DivideEqual_IntFloat", {I(7), B(true)}, I(0), I(0)},
      {"Object.DivideEqual_IntFloat", {I(7), F(2)}, I(3), I(3)},
      {"Object.DivideEqual_IntFloat", {I(7), F(kNaN)}, I(0), I(0)},
      {"Object.AddAdd_PreInt", {F(1.5f)}, I(2), I(2)},
      {"Object.SubtractSubtract_PreInt", {I(kMin)}, I(kMax), I(kMax)},
      {"Object.AddAdd_Int", {I(5)}, I(5), I(6)},
      {"Object.AddAdd_Int", {I(kMax)}, I(kMax), I(kMin)},
      {"Object.SubtractSubtract_Int", {I(5)}, I(5), I(4)},
      {"Object.AddEqual_ByteByte", {I(300), Y(1)}, Y(45), Y(45)},
      {"Object.SubtractEqual_ByteByte", {Y(0), Y(1)}, Y(255), Y(255)},
      {"Object.MultiplyEqual_ByteByte", {Y(16), Y(16)}, Y(0), Y(0)},
      {"Object.DivideEqual_ByteByte", {Y(200), Y(3)}, Y(66), Y(66)},
      {"Object.AddAdd_PreByte", {Y(255)}, Y(0), Y(0)},
      {"Object.SubtractSubtract_PreByte", {Y(0)}, Y(255), Y(255)},
      {"Object.AddAdd_Byte", {Y(255)}, Y(255), Y(0)},
      {"Object.SubtractSubtract_Byte", {Y(0)}, Y(0), Y(255)},
      {"Object.AddEqual_FloatFloat", {I(1), F(0.5f)}, F(1.5f), F(1.5f)},
      {"Object.SubtractEqual_FloatFloat", {F(1), F(0.25f)}, F(0.75f), F(0.75f)},
      {"Object.MultiplyEqual_FloatFloat", {F(3), F(0.5f)}, F(1.5f), F(1.5f)},
      {"Object.DivideEqual_FloatFloat", {F(1), I(4)}, F(0.25f), F(0.25f)},
      {"Object.DivideEqual_FloatFloat", {F(1), B(true)}, F(0), F(0)},
      {"Object.DivideEqual_FloatFloat", {F(1), F(kNaN)}, F(kNaN), F(kNaN)},
  });
}

TEST(NumberNatives, RandomNumbersDrawFromTheGenerator) {
  std::uint32_t state = kRandomSeed;
  // Items in a braced list are evaluated left to right, so these are the first four draws in
  // order.
  const std::uint32_t first[] = {random_draw(state), random_draw(state), random_draw(state),
                                 random_draw(state)};
  EXPECT_EQ(first[0], 13289u);
  EXPECT_EQ(first[1], 23359u);
  EXPECT_EQ(first[2], 19469u);
  EXPECT_EQ(first[3], 24737u);

  Vm vm = test_vm::make_test_vm();
  EXPECT_EQ(show(call_native(vm, "Object.Rand", {I(0)})), "Int(0)");
  EXPECT_EQ(show(call_native(vm, "Object.Rand", {I(-5)})), "Int(0)");
  // A limit of zero or less must return before drawing; otherwise the values expected below would
  // all shift by one.
  EXPECT_EQ(vm.rng_state, kRandomSeed);
  // 13289 / 32768 * 10 = 4.06; then 23359 / 32768 * 1 rounds down to 0.
  EXPECT_EQ(show(call_native(vm, "Object.Rand", {I(10)})), "Int(4)");
  EXPECT_EQ(show(call_native(vm, "Object.Rand", {I(1)})), "Int(0)");
  // Rand(1) can give nothing but 0 yet still used up the second draw, so FRand gets the third.
  EXPECT_EQ(show(call_native(vm, "Object.FRand", {})), show(F(19469.0f / 32768.0f)));
  std::uint32_t expected = kRandomSeed;
  // Three draws for three calls: each Rand with a positive limit and the FRand advance the state
  // exactly once.
  for (int i = 0; i < 3; ++i) random_draw(expected);
  EXPECT_EQ(vm.rng_state, expected);
}

TEST(NumberNatives, RandStaysBelowItsLimit) {
  Vm vm = test_vm::make_test_vm();
  for (int i = 0; i < 2000; ++i) {
    // Limits run through 1 to 7, so the smallest one, where 0 is the sole valid answer, comes up
    // again and again.
    const std::int32_t n = 1 + i % 7;
    const Value v = call_native(vm, "Object.Rand", {I(n)});
    ASSERT_TRUE(v.is(ValueTag::Int));
    ASSERT_GE(v.as_int(), 0);
    ASSERT_LT(v.as_int(), n);
  }
  // A draw times the largest Int goes far past 32 bits; a product kept in an Int could come out
  // negative.
  const Value big = call_native(vm, "Object.Rand", {I(kMax)});
  EXPECT_GE(big.as_int(), 0);
}

}  // namespace
}  // namespace qv7::script
