// Core natives of integers, bytes, truth values and floats.

#include <cmath>
#include <cstdint>

#include "core/numeric.h"
#include "script/core_natives.h"
#include "script/core_operators.h"
#include "script/native_args.h"
#include "script/random.h"
#include "script/vm_access.h"

namespace qv7::script {
namespace {

using Self = std::optional<ObjId>;
using Args = std::span<Value>;

// Logged by the plain integer and float divisions; the assigning divisions give 0 without it.
constexpr const char* kDivideByZero = "divide by zero";
// `~=` on floats: closer than this counts as equal.
constexpr float kNearlyEqual = 0.0001f;
// Half of the 65536 steps that the low 16 bits of an angle can count.
constexpr std::int32_t kHalfTurn = 32768;

Value int_value(std::int32_t v) { return Value::of_int(v); }
Value bool_value(bool v) { return Value::of_bool(v); }
Value float_value(float v) { return Value::of_float(v); }
Value byte_value(std::uint8_t v) { return Value::of_byte(v); }

float random_unit(Vm& vm) {
  // Both sides become float before dividing, since an integer division would drop the fraction.
  // Rand and FRand both draw through here from the VM's one random state, so a call to either
  // draws on the sequence the other uses.
  return static_cast<float>(random_draw(vm_rng_state(vm))) / static_cast<float>(kRandomDrawLimit);
}

// Integer operators.

NativeResult add_int_int(Vm&, Self, Args a) {
  // Overflow wraps: 2147483647 + 1 gives -2147483648, where a plain signed `+` would be undefined
  // behaviour. The same function also serves `+=` through `assigning`.
  return int_value(core::wrapping_add(int_arg(a, 0), int_arg(a, 1)));
}
NativeResult subtract_int_int(Vm&, Self, Args a) {
  return int_value(core::wrapping_sub(int_arg(a, 0), int_arg(a, 1)));
}
NativeResult multiply_int_int(Vm&, Self, Args a) {
  return int_value(core::wrapping_mul(int_arg(a, 0), int_arg(a, 1)));
}

// A Bool divisor counts here (true is 1); other kinds mean divide by zero.
NativeResult divide_int_int(Vm& vm, Self, Args a) {
  // Kept as a Value because the kind has to be tested too: a reader alone would turn a missing or
  // unsuitable argument into a number.
  const Value& divisor = native_arg(a, 1);
  const bool numeric = divisor.is(ValueTag::Byte) || divisor.is(ValueTag::Int) ||
                       divisor.is(ValueTag::Bool) || divisor.is(ValueTag::Float);
  // A Float divisor is converted to an integer here, and the zero test below sees the converted
  // value, so a nonzero fraction that converts to 0 also counts as zero.
  const std::int32_t b = arg_int(divisor);
  if (!numeric || b == 0) {
    // Division by zero is not an error result: the script gets a log line and 0, and goes on
    // running.
    push_script_log(vm, kDivideByZero);
    return int_value(0);
  }
  // Zero is excluded by now, which leaves one quotient that does not fit: -2147483648 / -1. A
  // plain `/` would be undefined there, hence the wrapping helper.
  return int_value(core::wrapping_div(int_arg(a, 0), b));
}

NativeResult percent_float_float(Vm&, Self, Args a) {
  const float b = float_arg(a, 1);
  // std::fmod would give NaN for a zero divisor; the script gets 0 instead, and unlike the
  // divisions nothing is logged.
  if (b == 0.0f) return float_value(0.0f);
  // The remainder takes the sign of the dividend: 5.5 % 2 is 1.5 and -7 % 3 is -1, not 2.
  return float_value(std::fmod(float_arg(a, 0), b));
}

NativeResult subtract_pre_int(Vm&, Self, Args a) {
  // -2147483648 has no positive counterpart in 32 bits, so a plain unary minus would be undefined
  // for it.
  return int_value(core::wrapping_neg(int_arg(a, 0)));
}
// In two's complement this equals -x - 1, so ~5 is -6.
NativeResult complement_pre_int(Vm&, Self, Args a) { return int_value(~int_arg(a, 0)); }
NativeResult less_less_int_int(Vm&, Self, Args a) {
  // The count comes straight from the script, and C++ leaves a negative count or one of 32 and
  // more undefined, so the shift goes through a helper rather than `<<`.
  return int_value(core::shift_left(int_arg(a, 0), int_arg(a, 1)));
}
NativeResult greater_greater_int_int(Vm&, Self, Args a) {
  // Copies of the sign bit come in from the left, so -8 >> 1 is -4.
  return int_value(core::shift_right_arithmetic(int_arg(a, 0), int_arg(a, 1)));
}
NativeResult greater_greater_greater_int_int(Vm&, Self, Args a) {
  // Zeros come in from the left whatever the sign, so -1 >>> 1 is 2147483647. For values that are
  // not negative this agrees with `>>`.
  return int_value(core::shift_right_logical(int_arg(a, 0), int_arg(a, 1)));
}
NativeResult and_int_int(Vm&, Self, Args a) { return int_value(int_arg(a, 0) & int_arg(a, 1)); }
NativeResult or_int_int(Vm&, Self, Args a) { return int_value(int_arg(a, 0) | int_arg(a, 1)); }
NativeResult xor_int_int(Vm&, Self, Args a) { return int_value(int_arg(a, 0) ^ int_arg(a, 1)); }
NativeResult less_int_int(Vm&, Self, Args a) { return bool_value(int_arg(a, 0) < int_arg(a, 1)); }
NativeResult greater_int_int(Vm&, Self, Args a) {
  return bool_value(int_arg(a, 0) > int_arg(a, 1));
}
NativeResult less_equal_int_int(Vm&, Self, Args a) {
  return bool_value(int_arg(a, 0) <= int_arg(a, 1));
}
NativeResult greater_equal_int_int(Vm&, Self, Args a) {
  return bool_value(int_arg(a, 0) >= int_arg(a, 1));
}
NativeResult equal_equal_int_int(Vm&, Self, Args a) {
  return bool_value(int_arg(a, 0) == int_arg(a, 1));
}
NativeResult not_equal_int_int(Vm&, Self, Args a) {
  return bool_value(int_arg(a, 0) != int_arg(a, 1));
}

// Integer assignments: the new value goes to the first argument as an Int.
// `+=` and `-=` are the plain operators, assigning (see the table).

NativeResult multiply_equal_int_float(Vm&, Self, Args a) {
  // The multiplication runs in single precision, which holds integers exactly only up to 16777216:
  // 16777217 times 1.0 comes back as 16777216.
  const float product = static_cast<float>(int_arg(a, 0)) * float_arg(a, 1);
  // A product beyond the Int range would be undefined in a plain cast, so the conversion
  // saturates.
  return set_out(a, 0, int_value(core::float_to_int_saturating(product)));
}
NativeResult divide_equal_int_float(Vm&, Self, Args a) {
  // None for a zero divisor, but also for a Bool or a missing argument; each of these stores 0.
  const std::optional<float> f = float_divisor(native_arg(a, 1));
  const std::int32_t quotient =
      f ? core::float_to_int_saturating(static_cast<float>(int_arg(a, 0)) / *f) : 0;
  return set_out(a, 0, int_value(quotient));
}
NativeResult add_add_pre_int(Vm&, Self, Args a) {
  // The prefix form returns the value just stored: with 5 in the argument, both the argument and
  // the result become 6.
  return set_out(a, 0, int_value(core::wrapping_add(int_arg(a, 0), 1)));
}
NativeResult subtract_subtract_pre_int(Vm&, Self, Args a) {
  return set_out(a, 0, int_value(core::wrapping_sub(int_arg(a, 0), 1)));
}
NativeResult add_add_int(Vm&, Self, Args a) {
  // Read before set_out overwrites the argument, because the postfix form returns the earlier
  // value: 5 is stored as 6 and 5 is returned.
  const std::int32_t old = int_arg(a, 0);
  set_out(a, 0, int_value(core::wrapping_add(old, 1)));
  return int_value(old);
}
NativeResult subtract_subtract_int(Vm&, Self, Args a) {
  const std::int32_t old = int_arg(a, 0);
  // The result of set_out is the new value, so it is dropped here and the saved one is returned
  // below.
  set_out(a, 0, int_value(core::wrapping_sub(old, 1)));
  return int_value(old);
}

// A draw scaled to 0..n-1; the scaled value can round up to n, which wraps to 0.
NativeResult rand_int(Vm& vm, Self, Args a) {
  const std::int32_t n = int_arg(a, 0);
  // Returns before drawing, so a call with a zero or negative limit leaves the random sequence
  // untouched. It also keeps the remainder below from dividing by zero.
  if (n <= 0) return int_value(0);
  // Large limits round when they become float: 2147483647 turns into 2147483648.0, so a draw near
  // 1 could scale past the Int range without the saturating conversion.
  const std::int32_t x = core::float_to_int_saturating(random_unit(vm) * static_cast<float>(n));
  // With n = 10, a scaled value that rounded up to 10 becomes 0; values from 0 to 9 pass
  // unchanged.
  return int_value(core::wrapping_rem(x, n));
}

NativeResult min_int(Vm&, Self, Args a) {
  const std::int32_t x = int_arg(a, 0), y = int_arg(a, 1);
  return int_value(x < y ? x : y);
}
NativeResult max_int(Vm&, Self, Args a) {
  const std::int32_t x = int_arg(a, 0), y = int_arg(a, 1);
  return int_value(x > y ? x : y);
}
NativeResult clamp_int(Vm&, Self, Args a) {
  const std::int32_t v = int_arg(a, 0), lo = int_arg(a, 1), hi = int_arg(a, 2);
  // The lower bound is applied first and the upper bound last, so the upper one wins when they are
  // crossed: v = 5, lo = 10, hi = 3 is raised to 10 and then cut to 3.
  const std::int32_t raised = v > lo ? v : lo;
  return int_value(raised < hi ? raised : hi);
}
// Whether turning from B to A is clockwise: the difference, as a rotator
// angle, lies in the second half of the turn.
NativeResult clockwise_from_int_int(Vm&, Self, Args a) {
  // Wrapping does no harm, because only the low 16 bits are used and overflow does not change
  // them.
  const std::int32_t difference = core::wrapping_sub(int_arg(a, 0), int_arg(a, 1));
  // For A = 100 and B = 300 the difference -200 has the low bits 65336, above 32768, so the answer
  // is true; swapped, 200 gives false. Exactly half a turn is false in both directions.
  return bool_value(core::low_16_bits(difference) > kHalfTurn);
}

// Byte assignments, modulo 256.

Value set_byte(Args a, int v) { return set_out(a, 0, byte_value(core::low_byte(v))); }

NativeResult add_equal_byte_byte(Vm&, Self, Args a) {
  // The bytes are promoted to int before the addition, so the full sum reaches set_byte: 200 + 100
  // = 300 is stored as 44.
  return set_byte(a, byte_arg(a, 0) + byte_arg(a, 1));
}
NativeResult subtract_equal_byte_byte(Vm&, Self, Args a) {
  // A negative difference wraps from the top: 10 - 20 = -10 is stored as 246.
  return set_byte(a, byte_arg(a, 0) - byte_arg(a, 1));
}
NativeResult multiply_equal_byte_byte(Vm&, Self, Args a) {
  // The largest product, 255 * 255 = 65025, fits an int easily, and only its low byte is kept: 16
  // * 17 = 272 is stored as 16.
  return set_byte(a, byte_arg(a, 0) * byte_arg(a, 1));
}
NativeResult divide_equal_byte_byte(Vm&, Self, Args a) {
  const std::uint8_t b = byte_arg(a, 1);
  // Division by zero stores 0 without a log line. Other quotients drop the fraction, so 7 / 2
  // stores 3.
  return set_byte(a, b == 0 ? 0 : byte_arg(a, 0) / b);
}
// 255 wraps to 0.
NativeResult add_add_pre_byte(Vm&, Self, Args a) { return set_byte(a, byte_arg(a, 0) + 1); }
NativeResult subtract_subtract_pre_byte(Vm&, Self, Args a) {
  return set_byte(a, byte_arg(a, 0) - 1);
}
NativeResult add_add_byte(Vm&, Self, Args a) {
  // Saved before set_byte writes the argument, as in the Int postfix form: 255 is returned while 0
  // is stored.
  const std::uint8_t old = byte_arg(a, 0);
  set_byte(a, old + 1);
  return byte_value(old);
}
NativeResult subtract_subtract_byte(Vm&, Self, Args a) {
  const std::uint8_t old = byte_arg(a, 0);
  // `old - 1` is an int, so an old value of 0 gives -1, whose low byte 255 is stored.
  set_byte(a, old - 1);
  return byte_value(old);
}

// Truth values.

NativeResult not_pre_bool(Vm&, Self, Args a) { return bool_value(!bool_arg(a, 0)); }
NativeResult and_and_bool_bool(Vm&, Self, Args a) {
  // Both operands are already values in the argument list, so this `&&` cannot spare the script
  // from evaluating the right-hand side.
  return bool_value(bool_arg(a, 0) && bool_arg(a, 1));
}
NativeResult or_or_bool_bool(Vm&, Self, Args a) {
  return bool_value(bool_arg(a, 0) || bool_arg(a, 1));
}
NativeResult xor_xor_bool_bool(Vm&, Self, Args a) {
  // On two bools, `!=` is exclusive or, so this gives the same answers as the `!=` operator below.
  return bool_value(bool_arg(a, 0) != bool_arg(a, 1));
}
NativeResult equal_equal_bool_bool(Vm&, Self, Args a) {
  return bool_value(bool_arg(a, 0) == bool_arg(a, 1));
}
NativeResult not_equal_bool_bool(Vm&, Self, Args a) {
  return bool_value(bool_arg(a, 0) != bool_arg(a, 1));
}

// Float operators, IEEE single precision.

NativeResult add_float_float(Vm&, Self, Args a) {
  // Nothing saturates or wraps here: a sum too large for a float becomes infinity.
  return float_value(float_arg(a, 0) + float_arg(a, 1));
}
NativeResult subtract_float_float(Vm&, Self, Args a) {
  return float_value(float_arg(a, 0) - float_arg(a, 1));
}
NativeResult multiply_float_float(Vm&, Self, Args a) {
  return float_value(float_arg(a, 0) * float_arg(a, 1));
}
// Unlike the integer division, a Bool divisor counts as zero here.
NativeResult divide_float_float(Vm& vm, Self, Args a) {
  // The divisor must be a Byte, Int or Float. Negative zero compares equal to zero and is refused
  // too, while NaN passes and makes the quotient NaN.
  const std::optional<float> b = float_divisor(native_arg(a, 1));
  if (!b) {
    push_script_log(vm, kDivideByZero);
    return float_value(0.0f);
  }
  return float_value(float_arg(a, 0) / *b);
}
NativeResult multiply_multiply_float_float(Vm&, Self, Args a) {
  // A negative base with a fractional exponent gives NaN, and anything to the power 0 gives 1,
  // even 0.
  return float_value(std::pow(float_arg(a, 0), float_arg(a, 1)));
}
// Flips the sign bit, so 0 becomes -0, which still compares equal to 0.
NativeResult subtract_pre_float(Vm&, Self, Args a) { return float_value(-float_arg(a, 0)); }
NativeResult less_float_float(Vm&, Self, Args a) {
  // As with the other ordered comparisons below, a NaN operand makes the answer false. `a < b` is
  // therefore not the opposite of `a >= b`.
  return bool_value(float_arg(a, 0) < float_arg(a, 1));
}
NativeResult greater_float_float(Vm&, Self, Args a) {
  return bool_value(float_arg(a, 0) > float_arg(a, 1));
}
NativeResult less_equal_float_float(Vm&, Self, Args a) {
  return bool_value(float_arg(a, 0) <= float_arg(a, 1));
}
NativeResult greater_equal_float_float(Vm&, Self, Args a) {
  return bool_value(float_arg(a, 0) >= float_arg(a, 1));
}
NativeResult equal_equal_float_float(Vm&, Self, Args a) {
  return bool_value(float_arg(a, 0) == float_arg(a, 1));
}
NativeResult not_equal_float_float(Vm&, Self, Args a) {
  // Written as the negation of `==`, so NaN differs from everything, itself included.
  return bool_value(!(float_arg(a, 0) == float_arg(a, 1)));
}
NativeResult complement_equal_float_float(Vm&, Self, Args a) {
  // The tolerance is absolute, not relative: near 10000 neighbouring floats are already about
  // 0.001 apart, so only identical values pass. Two equal infinities fail, since their difference
  // is NaN, although `==` accepts them.
  return bool_value(std::fabs(float_arg(a, 0) - float_arg(a, 1)) < kNearlyEqual);
}

// Float assignments: the new value goes to the first argument as a Float.
// `+=`, `-=` and `*=` are the plain operators, assigning (see the table);
// `/=` by zero gives 0 without the plain division's log line.

NativeResult divide_equal_float_float(Vm&, Self, Args a) {
  const std::optional<float> b = float_divisor(native_arg(a, 1));
  // The quotient, or the 0 that stands in for it, is both stored in the first argument and
  // returned.
  return set_out(a, 0, float_value(b ? float_arg(a, 0) / *b : 0.0f));
}

// Float functions. The float overloads of <cmath> are the single-precision
// sinf, cosf, ... of the math library.

NativeResult abs_float(Vm&, Self, Args a) { return float_value(std::fabs(float_arg(a, 0))); }
// Angles are in radians here and in the other trigonometric functions, not in the 65536-step units
// of ClockwiseFrom.
NativeResult sin_float(Vm&, Self, Args a) { return float_value(std::sin(float_arg(a, 0))); }
NativeResult cos_float(Vm&, Self, Args a) { return float_value(std::cos(float_arg(a, 0))); }
NativeResult tan_float(Vm&, Self, Args a) { return float_value(std::tan(float_arg(a, 0))); }
// Inputs outside -1 to 1 give NaN, for the arc cosine as well.
NativeResult asin_float(Vm&, Self, Args a) { return float_value(std::asin(float_arg(a, 0))); }
NativeResult acos_float(Vm&, Self, Args a) { return float_value(std::acos(float_arg(a, 0))); }
NativeResult atan_float(Vm&, Self, Args a) { return float_value(std::atan(float_arg(a, 0))); }
NativeResult exp_float(Vm&, Self, Args a) { return float_value(std::exp(float_arg(a, 0))); }
// The natural logarithm: 0 gives minus infinity and a negative input gives NaN.
NativeResult loge_float(Vm&, Self, Args a) { return float_value(std::log(float_arg(a, 0))); }
// A negative input gives NaN; no error or log line is raised.
NativeResult sqrt_float(Vm&, Self, Args a) { return float_value(std::sqrt(float_arg(a, 0))); }
NativeResult square_float(Vm&, Self, Args a) {
  const float x = float_arg(a, 0);
  return float_value(x * x);
}
NativeResult frand_float(Vm& vm, Self, Args) { return float_value(random_unit(vm)); }
// fmin and fmax give the other operand when exactly one is NaN.
NativeResult fmin_float(Vm&, Self, Args a) {
  return float_value(std::fmin(float_arg(a, 0), float_arg(a, 1)));
}
NativeResult fmax_float(Vm&, Self, Args a) {
  return float_value(std::fmax(float_arg(a, 0), float_arg(a, 1)));
}
NativeResult fclamp_float(Vm&, Self, Args a) {
  // As with the integer clamp, the upper bound is applied last and wins when the bounds are
  // crossed. A NaN value comes out of fmax as the lower bound, so it does not reach the script.
  return float_value(std::fmin(std::fmax(float_arg(a, 0), float_arg(a, 1)), float_arg(a, 2)));
}
NativeResult lerp_float(Vm&, Self, Args a) {
  const float alpha = float_arg(a, 0), from = float_arg(a, 1), to = float_arg(a, 2);
  // Alpha is not limited to 0 to 1: from 0 to 10 with alpha 1.5 gives 15. At alpha 1 the result
  // can miss `to` by rounding when the ends differ greatly in size: from 100000000 to 1 it gives
  // 0.
  return float_value(from + alpha * (to - from));
}
// Smooth interpolation: the weight 3a^2 - 2a^3 eases in and out.
NativeResult smerp_float(Vm&, Self, Args a) {
  const float alpha = float_arg(a, 0), from = float_arg(a, 1), to = float_arg(a, 2);
  // Alpha 0.25 gives 0.1875 - 0.03125 = 0.15625, below the straight line, and 0.5 gives exactly
  // 0.5. Alpha is not clamped, and outside 0 to 1 the curve turns back: alpha 2 gives 12 - 16 =
  // -4.
  const float weight = 3.0f * alpha * alpha - 2.0f * alpha * alpha * alpha;
  return float_value(from + weight * (to - from));
}

// In registration order: integers (the float remainder sits among them),
// bytes, truth values, floats.
constexpr NativeEntry kNumberNatives[] = {
    {"Object.Add_IntInt", add_int_int},
    {"Object.Subtract_IntInt", subtract_int_int},
    {"Object.Multiply_IntInt", multiply_int_int},
    {"Object.Divide_IntInt", divide_int_int},
    {"Object.Percent_FloatFloat", percent_float_float},
    {"Object.Subtract_PreInt", subtract_pre_int},
    {"Object.Complement_PreInt", complement_pre_int},
    {"Object.LessLess_IntInt", less_less_int_int},
    {"Object.GreaterGreater_IntInt", greater_greater_int_int},
    {"Object.GreaterGreaterGreater_IntInt", greater_greater_greater_int_int},
    {"Object.And_IntInt", and_int_int},
    {"Object.Or_IntInt", or_int_int},
    {"Object.Xor_IntInt", xor_int_int},
    {"Object.Less_IntInt", less_int_int},
    {"Object.Greater_IntInt", greater_int_int},
    {"Object.LessEqual_IntInt", less_equal_int_int},
    {"Object.GreaterEqual_IntInt", greater_equal_int_int},
    {"Object.EqualEqual_IntInt", equal_equal_int_int},
    {"Object.NotEqual_IntInt", not_equal_int_int},
    {"Object.AddEqual_IntInt", assigning<add_int_int>},
    {"Object.SubtractEqual_IntInt", assigning<subtract_int_int>},
    {"Object.MultiplyEqual_IntFloat", multiply_equal_int_float},
    {"Object.DivideEqual_IntFloat", divide_equal_int_float},
    {"Object.AddAdd_PreInt", add_add_pre_int},
    {"Object.SubtractSubtract_PreInt", subtract_subtract_pre_int},
    {"Object.AddAdd_Int", add_add_int},
    {"Object.SubtractSubtract_Int", subtract_subtract_int},
    {"Object.Rand", rand_int},
    {"Object.Min", min_int},
    {"Object.Max", max_int},
    {"Object.Clamp", clamp_int},
    {"Object.ClockwiseFrom_IntInt", clockwise_from_int_int},
    {"Object.AddEqual_ByteByte", add_equal_byte_byte},
    {"Object.SubtractEqual_ByteByte", subtract_equal_byte_byte},
    {"Object.MultiplyEqual_ByteByte", multiply_equal_byte_byte},
    {"Object.DivideEqual_ByteByte", divide_equal_byte_byte},
    {"Object.AddAdd_PreByte", add_add_pre_byte},
    {"Object.SubtractSubtract_PreByte", subtract_subtract_pre_byte},
    {"Object.AddAdd_Byte", add_add_byte},
    {"Object.SubtractSubtract_Byte", subtract_subtract_byte},
    {"Object.Not_PreBool", not_pre_bool},
    {"Object.AndAnd_BoolBool", and_and_bool_bool},
    {"Object.OrOr_BoolBool", or_or_bool_bool},
    {"Object.XorXor_BoolBool", xor_xor_bool_bool},
    {"Object.EqualEqual_BoolBool", equal_equal_bool_bool},
    {"Object.NotEqual_BoolBool", not_equal_bool_bool},
    {"Object.Add_FloatFloat", add_float_float},
    {"Object.Subtract_FloatFloat", subtract_float_float},
    {"Object.Multiply_FloatFloat", multiply_float_float},
    {"Object.Divide_FloatFloat", divide_float_float},
    {"Object.MultiplyMultiply_FloatFloat", multiply_multiply_float_float},
    {"Object.Subtract_PreFloat", subtract_pre_float},
    {"Object.Less_FloatFloat", less_float_float},
    {"Object.Greater_FloatFloat", greater_float_float},
    {"Object.LessEqual_FloatFloat", less_equal_float_float},
    {"Object.GreaterEqual_FloatFloat", greater_equal_float_float},
    {"Object.EqualEqual_FloatFloat", equal_equal_float_float},
    {"Object.NotEqual_FloatFloat", not_equal_float_float},
    {"Object.ComplementEqual_FloatFloat", complement_equal_float_float},
    {"Object.AddEqual_FloatFloat", assigning<add_float_float>},
    {"Object.SubtractEqual_FloatFloat", assigning<subtract_float_float>},
    {"Object.MultiplyEqual_FloatFloat", assigning<multiply_float_float>},
    {"Object.DivideEqual_FloatFloat", divide_equal_float_float},
    {"Object.Abs", abs_float},
    {"Object.Sin", sin_float},
    {"Object.Cos", cos_float},
    {"Object.Tan", tan_float},
    {"Object.Asin", asin_float},
    {"Object.Acos", acos_float},
    {"Object.Atan", atan_float},
    {"Object.Exp", exp_float},
    {"Object.Loge", loge_float},
    {"Object.Sqrt", sqrt_float},
    {"Object.Square", square_float},
    {"Object.FRand", frand_float},
    {"Object.FMin", fmin_float},
    {"Object.FMax", fmax_float},
    {"Object.FClamp", fclamp_float},
    {"Object.Lerp", lerp_float},
    {"Object.Smerp", smerp_float},
};

}  // namespace

// The span refers to a constant array that lives as long as the program, so callers may keep it.
std::span<const NativeEntry> number_natives() { return kNumberNatives; }

// Recognizes a native by its function address and names the matching built-in operator. The caller
// must pass the handler exactly as registered: the assigning forms are separate functions made by
// `assigning`, so `+=` is not taken for `+`.
CoreOperator core_operator_of(NativeFn handler) {
  struct Pair {
    NativeFn handler;
    CoreOperator op;
  };
  // Holds integer and float arithmetic and comparisons only. The divisions, which need the VM for
  // their log line, are not listed and so answer None.
  static constexpr Pair kOperators[] = {
      {add_int_int, CoreOperator::AddInt},
      {subtract_int_int, CoreOperator::SubtractInt},
      {multiply_int_int, CoreOperator::MultiplyInt},
      {less_int_int, CoreOperator::LessInt},
      {less_equal_int_int, CoreOperator::LessEqualInt},
      {greater_int_int, CoreOperator::GreaterInt},
      {greater_equal_int_int, CoreOperator::GreaterEqualInt},
      {equal_equal_int_int, CoreOperator::EqualInt},
      {not_equal_int_int, CoreOperator::NotEqualInt},
      {add_float_float, CoreOperator::AddFloat},
      {subtract_float_float, CoreOperator::SubtractFloat},
      {multiply_float_float, CoreOperator::MultiplyFloat},
      {less_float_float, CoreOperator::LessFloat},
      {less_equal_float_float, CoreOperator::LessEqualFloat},
      {greater_float_float, CoreOperator::GreaterFloat},
      {greater_equal_float_float, CoreOperator::GreaterEqualFloat},
      {equal_equal_float_float, CoreOperator::EqualFloat},
      {not_equal_float_float, CoreOperator::NotEqualFloat},
  };
  for (const Pair& pair : kOperators) {
    if (pair.handler == handler) return pair.op;
  }
  // Reached by every handler outside the list, a null one included.
  return CoreOperator::None;
}

}  // namespace qv7::script
