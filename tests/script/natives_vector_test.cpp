/*
 * Calls the vector and rotator natives by name on a test VM and compares what they return or write
 * back. Plain arithmetic goes through tables of name, arguments and expected value, which also
 * cover arguments of the wrong kind and number extremes. Natives with output arguments get a named
 * argument vector, which the test reads after the call. Results that pass through sines and
 * cosines are compared within a tolerance. The random natives are checked by replaying the
 * generator from its seed and matching it against the VM's rng_state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/numeric.h"
#include "script/value_readers.h"
#include "support/float_specials.h"
#include "test_vm.h"

namespace qv7::script {
namespace {

using qv7::testing::kNaN;

using test_vm::call_native, test_vm::show, test_vm::expect_native_cases, test_vm::NativeCase,
      test_vm::I, test_vm::F, test_vm::B, test_vm::V, test_vm::R;

// For results that go through sines and cosines: each component within tol.
void expect_near(const Value& v, float x, float y, float z, float tol = 1e-6f) {
  // Tag and member count are settled before the components are read, so a result of the wrong kind
  // is reported as such and not as three wrong numbers. A failed ASSERT returns from this helper
  // only; the calling test carries on.
  ASSERT_TRUE(v.is(ValueTag::Struct)) << show(v);
  ASSERT_EQ(v.member_count(), 3u);
  const Vector3 got = arg_vector(v);
  EXPECT_NEAR(got.x, x, tol) << show(v);
  EXPECT_NEAR(got.y, y, tol) << show(v);
  EXPECT_NEAR(got.z, z, tol) << show(v);
}

TEST(VectorNatives, ArithmeticIsComponentWiseInSinglePrecision) {
  // Int members are converted and the missing Z reads as 0, so (1, 2, 3) plus this gives (5, 7,
  // 3).
  const Value two_ints = Value::of_struct({I(4), I(5)});
  // An argument that is no struct, such as I(7), counts as the zero vector. Dividing by zero or by
  // a Bool gives a zero vector instead of infinities, while a NaN divisor spreads to each
  // component. The mirror does not normalize its normal: for (1, -1, 0) and (0, 2, 0) the dot
  // product is -2, so Y becomes -1 + 2 * 2 * 2 = 7.
  expect_native_cases({
      {"Object.Add_VectorVector", {V(1, 2, 3), two_ints}, V(5, 7, 3)},
      {"Object.Add_VectorVector", {V(0.1f, 0, 0), V(0.2f, 0, 0)}, V(0.3f, 0, 0)},
      {"Object.Add_VectorVector", {I(7), V(1, 1, 1)}, V(1, 1, 1)},
      {"Object.Subtract_VectorVector", {V(1, 2, 3), V(3, 2, 1)}, V(-2, 0, 2)},
      {"Object.Subtract_PreVector", {V(1, 0, -3)}, V(-1, -0.0f, 3)},
      {"Object.Multiply_VectorFloat", {V(1, 2, 3), F(0.5f)}, V(0.5f, 1, 1.5f)},
      {"Object.Multiply_FloatVector", {I(2), V(1, 2, 3)}, V(2, 4, 6)},
      {"Object.Multiply_VectorVector", {V(1, 2, 3), V(4, 5, 6)}, V(4, 10, 18)},
      {"Object.Divide_VectorFloat", {V(1, 2, 3), F(2)}, V(0.5f, 1, 1.5f)},
      {"Object.Divide_VectorFloat", {V(1, 2, 3), F(0)}, V(0, 0, 0)},
      {"Object.Divide_VectorFloat", {V(1, 2, 3), B(true)}, V(0, 0, 0)},
      {"Object.Divide_VectorFloat", {V(1, 2, 3), F(kNaN)}, V(kNaN, kNaN, kNaN)},
      {"Object.Dot_VectorVector", {V(1, 2, 3), V(4, 5, 6)}, F(32)},
      {"Object.Cross_VectorVector", {V(1, 0, 0), V(0, 1, 0)}, V(0, 0, 1)},
      {"Object.Cross_VectorVector", {V(0, 1, 0), V(1, 0, 0)}, V(0, 0, -1)},
      {"Object.EqualEqual_VectorVector", {V(1, 2, 3), Value::of_struct({I(1), I(2), I(3), I(4)})},
       B(true)},
      {"Object.EqualEqual_VectorVector", {V(0, 0, kNaN), V(0, 0, kNaN)}, B(false)},
      {"Object.EqualEqual_VectorVector", {V(0, 0, 0), V(-0.0f, 0, 0)}, B(true)},
      {"Object.NotEqual_VectorVector", {V(0, 0, kNaN), V(0, 0, kNaN)}, B(true)},
      {"Object.VSize", {V(3, 0, 4)}, F(5)},
      {"Object.VSize", {V(1, 1, 1)}, F(1.73205078f)},
      {"Object.Normal", {V(0, 0, 0)}, V(0, 0, 0)},
      {"Object.Normal", {V(3, 0, 4)}, V(0.6f, 0, 0.8f)},
      {"Object.Normal", {V(0, -2, 0)}, V(0, -1, 0)},
      {"Object.MirrorVectorByNormal", {V(1, -1, 0), V(0, 1, 0)}, V(1, 1, 0)},
      {"Object.MirrorVectorByNormal", {V(1, -1, 0), V(0, 2, 0)}, V(1, 7, 0)},
  });
}

TEST(VectorNatives, RotatorArithmetic) {
  constexpr std::int32_t kMax = core::kIntMax;
  constexpr std::int32_t kMin = core::kIntMin;
  // Addition and subtraction wrap as 32-bit integers, but scaling by a float truncates toward zero
  // (-3 * 0.5 gives -1), saturates at the Int limits and turns NaN into 0. Equality compares
  // angles modulo 65536, so -1 equals 65535. Normalize brings each angle into -32768..32767: 40000
  // becomes 40000 - 65536 = -25536, and 32768 lands on the negative end.
  expect_native_cases({
      {"Object.Add_RotatorRotator", {R(kMax, 1, 2), R(1, 1, 1)}, R(kMin, 2, 3)},
      {"Object.Subtract_RotatorRotator", {R(kMin, 0, 0), R(1, -1, 0)}, R(kMax, 1, 0)},
      {"Object.Multiply_RotatorFloat", {R(100, 3, -3), F(0.5f)}, R(50, 1, -1)},
      {"Object.Multiply_RotatorFloat", {R(1, -1, 5), F(3e9f)}, R(kMax, kMin, kMax)},
      {"Object.Multiply_RotatorFloat", {R(1, 2, 3), F(kNaN)}, R(0, 0, 0)},
      {"Object.Multiply_FloatRotator", {F(0.5f), R(100, 3, -3)}, R(50, 1, -1)},
      {"Object.Divide_RotatorFloat", {R(100, 3, -3), F(2)}, R(50, 1, -1)},
      {"Object.Divide_RotatorFloat", {R(100, 3, -3), F(0)}, R(0, 0, 0)},
      {"Object.Divide_RotatorFloat", {R(100, 3, -3), B(true)}, R(0, 0, 0)},
      {"Object.EqualEqual_RotatorRotator", {R(0, 65536, 0), R(0, 0, 0)}, B(true)},
      {"Object.EqualEqual_RotatorRotator", {R(0, -1, 0), R(0, 65535, 0)}, B(true)},
      {"Object.EqualEqual_RotatorRotator", {R(1, 0, 0), R(0, 0, 0)}, B(false)},
      {"Object.NotEqual_RotatorRotator", {R(0, 0, 65537), R(0, 0, 1)}, B(false)},
      {"Object.Normalize", {R(0, 40000, -40000)}, R(0, -25536, 25536)},
      {"Object.Normalize", {R(32768, 32767, 65536)}, R(-32768, 32767, 0)},
  });
}

// Assignments write a fresh three-Float (or three-Int) struct to their first
// argument whatever it held, and return a copy.
TEST(VectorNatives, AssignmentsWriteBackTheirFirstArgument) {
  // Short structs are filled up with zeros before the arithmetic: {I(1)} acts as (1, 0, 0). A
  // Float member of a rotator is truncated, so 5.5 counts as 5 and 5 - 1 leaves 4. An Int divisor
  // is accepted as a number, unlike the Bool in the plain division cases.
  test_vm::expect_assignment_cases({
      {"Object.AddEqual_VectorVector", {Value::of_struct({I(1)}), V(1, 2, 3)}, V(2, 2, 3)},
      {"Object.SubtractEqual_VectorVector", {V(1, 2, 3), V(1, 1, 1)}, V(0, 1, 2)},
      {"Object.MultiplyEqual_VectorFloat", {V(1, 2, 3), F(2)}, V(2, 4, 6)},
      {"Object.MultiplyEqual_VectorVector", {V(1, 2, 3), V(2, 2, 2)}, V(2, 4, 6)},
      {"Object.DivideEqual_VectorFloat", {V(1, 2, 3), F(0)}, V(0, 0, 0)},
      {"Object.DivideEqual_VectorFloat", {V(1, 2, 3), I(2)}, V(0.5f, 1, 1.5f)},
      {"Object.AddEqual_RotatorRotator", {R(1, 2, 3), R(1, 1, 1)}, R(2, 3, 4)},
      {"Object.SubtractEqual_RotatorRotator", {Value::of_struct({F(5.5f)}), R(1, 1, 1)},
       R(4, -1, -1)},
      {"Object.MultiplyEqual_RotatorFloat", {R(100, 3, -3), F(0.5f)}, R(50, 1, -1)},
      {"Object.DivideEqual_RotatorFloat", {R(100, 3, -3), F(0)}, R(0, 0, 0)},
  });
}

TEST(VectorNatives, AxesOfRotators) {
  Vm vm = test_vm::make_test_vm();
  // The outputs come back in elements 1 to 3, so the arguments need a named vector that outlives
  // the call. I(0) in one output place shows that the kind held there before does not matter.
  std::vector<Value> args = {R(0, 0, 0), I(0), Value(), Value()};
  EXPECT_EQ(show(call_native(vm, "Object.GetAxes", args)), "Empty");
  // The tolerance is 0 here because the zero rotator must give the unit axes exactly.
  expect_near(args[1], 1, 0, 0, 0);
  expect_near(args[2], 0, 1, 0, 0);
  expect_near(args[3], 0, 0, 1, 0);

  // Yaw a quarter turn: forward becomes +Y and right becomes -X.
  args = {R(0, 16384, 0), Value(), Value(), Value()};
  call_native(vm, "Object.GetAxes", args);
  expect_near(args[1], 0, 1, 0);
  expect_near(args[2], -1, 0, 0);
  expect_near(args[3], 0, 0, 1);

  // The un-axes are the axes transposed.
  args = {R(0, 16384, 0), Value(), Value(), Value()};
  call_native(vm, "Object.GetUnAxes", args);
  // Each un-axis gathers one component of the three axes. With the axes (0, 1, 0), (-1, 0, 0) and
  // (0, 0, 1), the X components make (0, -1, 0).
  expect_near(args[1], 0, -1, 0);
  expect_near(args[2], 1, 0, 0);
  expect_near(args[3], 0, 0, 1);

  // Pitch up a quarter turn: forward becomes +Z.
  args = {R(16384, 0, 0), Value(), Value(), Value()};
  call_native(vm, "Object.GetAxes", args);
  expect_near(args[1], 0, 0, 1);
  expect_near(args[3], -1, 0, 0);

  // Roll a quarter turn: right becomes -Z and up becomes +Y.
  args = {R(0, 0, 16384), Value(), Value(), Value()};
  call_native(vm, "Object.GetAxes", args);
  expect_near(args[2], 0, 0, -1);
  expect_near(args[3], 0, 1, 0);
}

TEST(VectorNatives, RotatingVectors) {
  Vm vm = test_vm::make_test_vm();
  const Value rotated = call_native(vm, "Object.GreaterGreater_VectorRotator",
                                    {V(1, 0, 0), R(0, 16384, 0)});
  expect_near(rotated, 0, 1, 0);
  // LessLess applies the inverse rotation, so the same rotator takes the vector back to +X.
  expect_near(call_native(vm, "Object.LessLess_VectorRotator", {rotated, R(0, 16384, 0)}), 1, 0,
              0);
  // All three angles are non-zero, so a wrong order of the inverse turns would show, which a
  // single yaw cannot reveal. The tolerance is wider since the components are larger and pass
  // through two rotations.
  const Value r = R(3000, -7000, 12000);
  const Value v = V(3, -4, 5);
  const Value there = call_native(vm, "Object.GreaterGreater_VectorRotator", {v, r});
  expect_near(call_native(vm, "Object.LessLess_VectorRotator", {there, r}), 3, -4, 5, 1e-5f);
  // A rotation keeps the length: 9 + 16 + 25 = 50.
  EXPECT_NEAR(arg_float(call_native(vm, "Object.VSize", {there})), std::sqrt(50.0f), 1e-5f);
}

// Rotator from the X and Z axes of a rotator gives that rotator back (within
// a unit), every component in 0..65535.
TEST(VectorNatives, OrthoRotationInvertsGetAxes) {
  // Input and expected output are kept apart because the round trip brings angles into 0..65535,
  // as with -8192, which returns as 65536 - 8192 = 57344.
  struct OrthoCase {
    Rotator in;
    Rotator out;
  };
  const OrthoCase cases[] = {
      {{0, 16384, 0}, {0, 16384, 0}},
      {{0, 0, 5000}, {0, 0, 60536}},  // the roll comes back negated
      {{-8192, 100, 0}, {57344, 100, 0}},
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (const OrthoCase& c : cases) {
    Vm vm = test_vm::make_test_vm();
    std::vector<Value> axes = {R(c.in.pitch, c.in.yaw, c.in.roll), Value(), Value(), Value()};
    call_native(vm, "Object.GetAxes", axes);
    const Rotator got =
        arg_rotator(call_native(vm, "Object.OrthoRotation", {axes[1], axes[2], axes[3]}));
    // These are plain differences, not angles modulo 65536: a result of 65535 would fail against 0
    // although it is one unit away.
    EXPECT_NEAR(got.pitch, c.out.pitch, 1) << c.in.pitch << "," << c.in.yaw << "," << c.in.roll;
    EXPECT_NEAR(got.yaw, c.out.yaw, 1) << c.in.pitch << "," << c.in.yaw << "," << c.in.roll;
    EXPECT_NEAR(got.roll, c.out.roll, 1) << c.in.pitch << "," << c.in.yaw << "," << c.in.roll;
  }
  // The Y argument is not read.
  Vm vm = test_vm::make_test_vm();
  // An Int stands in the Y place; X and Z alone must still give the zero rotator.
  EXPECT_EQ(show(call_native(vm, "Object.OrthoRotation", {V(1, 0, 0), I(5), V(0, 0, 1)})),
            show(R(0, 0, 0)));
}

TEST(VectorNatives, InvertTransposes) {
  Vm vm = test_vm::make_test_vm();
  // The three vectors are the rows of a matrix and each is overwritten with a column, so all
  // inputs have to be read before the first one is written.
  std::vector<Value> args = {V(1, 2, 3), V(4, 5, 6), Value::of_struct({I(7), I(8), I(9)})};
  EXPECT_EQ(show(call_native(vm, "Object.Invert", args)), "Empty");
  EXPECT_EQ(show(args[0]), show(V(1, 4, 7)));
  EXPECT_EQ(show(args[1]), show(V(2, 5, 8)));
  EXPECT_EQ(show(args[2]), show(V(3, 6, 9)));
}

// Steps from the seed to `state`, or -1 when not within `limit`.
int steps_to(std::uint32_t state, int limit) {
  // The state is compared before each draw, so the seed itself answers 0 and a state reached after
  // exactly `limit` draws is still found.
  std::uint32_t s = kRandomSeed;
  for (int n = 0; n <= limit; ++n) {
    if (s == state) return n;
    random_draw(s);
  }
  return -1;
}

TEST(VectorNatives, RandomDirectionsAndRotators) {
  Vm vm = test_vm::make_test_vm();
  for (int i = 0; i < 50; ++i) {
    const Vector3 v = arg_vector(call_native(vm, "Object.VRand", {}));
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0f, 1e-6f);
  }
  // How many draws the 50 calls take is left open; only a multiple of three is required. The
  // ASSERT rules out both -1, meaning not found, and 0, meaning nothing was drawn.
  const int steps = steps_to(vm.rng_state, 100000);
  ASSERT_GT(steps, 0);
  EXPECT_EQ(steps % 3, 0);

  // Two draws without the roll flag, three with it; each angle is twice the draw.
  Vm rot = test_vm::make_test_vm();
  // The first two draws from the seed are 13289 and 23359, used for pitch and then yaw.
  EXPECT_EQ(show(call_native(rot, "Object.RotRand", {})), show(R(2 * 13289, 2 * 23359, 0)));
  EXPECT_EQ(steps_to(rot.rng_state, 10), 2);
  // The prediction works on a copy, leaving the VM's own state for the call below. Each draw has
  // its own statement because C++ does not fix the order in which function arguments are
  // evaluated, and the order pitch, yaw, roll matters.
  std::uint32_t state = rot.rng_state;
  const std::int32_t p = 2 * static_cast<std::int32_t>(random_draw(state));
  const std::int32_t y = 2 * static_cast<std::int32_t>(random_draw(state));
  const std::int32_t r = 2 * static_cast<std::int32_t>(random_draw(state));
  EXPECT_EQ(show(call_native(rot, "Object.RotRand", {B(true)})), show(R(p, y, r)));
  // Two draws from the first call and three from this one.
  EXPECT_EQ(steps_to(rot.rng_state, 10), 5);
}

}  // namespace
}  // namespace qv7::script
