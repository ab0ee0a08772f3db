// Core natives of vectors and rotators. A vector is three floats X, Y, Z; a
// rotator three integers Pitch, Yaw, Roll with 65536 units to a full turn.
// Every result is a fresh three-member Struct (Floats for vectors, Ints for
// rotators) whatever shape the arguments had.

#include <cmath>
#include <cstdint>

#include "core/numeric.h"
#include "script/core_natives.h"
#include "script/native_args.h"
#include "script/random.h"
#include "script/vm_access.h"

namespace qv7::script {
namespace {

using Self = std::optional<ObjId>;
using Args = std::span<Value>;

// Radians per rotator unit (2*pi/65536) and rotator units per radian
// (32768/pi), each the nearest single-precision value.
constexpr float kRadiansPerUnit = 9.58738e-5f;
constexpr float kUnitsPerRadian = 10430.378f;
// VRand rejects candidates this short, so that dividing by the length stays
// well conditioned.
constexpr float kMinRandomLength = 0.01f;
constexpr float kTurnUnits = 65536.0f;

// Sums, differences, scaling, dot and cross products are core::Vec3's own;
// only the component-wise product is the natives' alone.
Vector3 multiply(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// Division by a divisor that is zero or not a number gives the zero vector.
Vector3 divide(const Vector3& v, const Value& divisor) {
  const std::optional<float> f = float_divisor(divisor);
  if (!f) return {};
  return {v.x / *f, v.y / *f, v.z / *f};
}

// The float-to-integer rule of the readers: toward zero, saturating, NaN 0.
std::int32_t conv(float f) { return core::float_to_int_saturating(f); }

Rotator rotator_add(const Rotator& a, const Rotator& b) {
  return {core::wrapping_add(a.pitch, b.pitch), core::wrapping_add(a.yaw, b.yaw),
          core::wrapping_add(a.roll, b.roll)};
}
Rotator rotator_subtract(const Rotator& a, const Rotator& b) {
  return {core::wrapping_sub(a.pitch, b.pitch), core::wrapping_sub(a.yaw, b.yaw),
          core::wrapping_sub(a.roll, b.roll)};
}
Rotator rotator_scale(const Rotator& r, float f) {
  return {conv(static_cast<float>(r.pitch) * f), conv(static_cast<float>(r.yaw) * f),
          conv(static_cast<float>(r.roll) * f)};
}
Rotator rotator_divide(const Rotator& r, const Value& divisor) {
  const std::optional<float> f = float_divisor(divisor);
  if (!f) return {};
  return {conv(static_cast<float>(r.pitch) / *f), conv(static_cast<float>(r.yaw) / *f),
          conv(static_cast<float>(r.roll) / *f)};
}

// The angle's low 16 bits read as signed: -32768..32767.
std::int32_t signed_16_bits(std::int32_t n) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(n)));
}

float radians(std::int32_t units) { return static_cast<float>(units) * kRadiansPerUnit; }

struct SinCos {
  float s;
  float c;
};
SinCos sin_cos(std::int32_t units) {
  const float a = radians(units);
  return {std::sin(a), std::cos(a)};
}

// The rotated frame's forward (X), right (Y) and up (Z) axes.
struct Axes {
  Vector3 x, y, z;
};

Axes rotator_axes(const Rotator& r) {
  const auto [sp, cp] = sin_cos(r.pitch);
  const auto [sy, cy] = sin_cos(r.yaw);
  const auto [sr, cr] = sin_cos(r.roll);
  return {
      {cp * cy, cp * sy, sp},
      {sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, -sr * cp},
      {-(cr * sp * cy + sr * sy), cy * sr - cr * sp * sy, cr * cp},
  };
}

// The three vectors as rows of a matrix, transposed.
Axes transposed(const Axes& m) {
  return {
      {m.x.x, m.y.x, m.z.x},
      {m.x.y, m.y.y, m.z.y},
      {m.x.z, m.y.z, m.z.z},
  };
}

void write_axes(Args a, const Axes& axes) {
  set_out(a, 1, vector_value(axes.x));
  set_out(a, 2, vector_value(axes.y));
  set_out(a, 3, vector_value(axes.z));
}

// Vector natives.

NativeResult add_vector_vector(Vm&, Self, Args a) {
  return vector_value(vector_arg(a, 0) + vector_arg(a, 1));
}
NativeResult subtract_vector_vector(Vm&, Self, Args a) {
  return vector_value(vector_arg(a, 0) - vector_arg(a, 1));
}
NativeResult subtract_pre_vector(Vm&, Self, Args a) {
  return vector_value(-vector_arg(a, 0));
}
NativeResult multiply_vector_float(Vm&, Self, Args a) {
  return vector_value(vector_arg(a, 0) * float_arg(a, 1));
}
NativeResult multiply_float_vector(Vm&, Self, Args a) {
  return vector_value(vector_arg(a, 1) * float_arg(a, 0));
}
NativeResult multiply_vector_vector(Vm&, Self, Args a) {
  return vector_value(multiply(vector_arg(a, 0), vector_arg(a, 1)));
}
NativeResult divide_vector_float(Vm&, Self, Args a) {
  return vector_value(divide(vector_arg(a, 0), native_arg(a, 1)));
}
NativeResult dot_vector_vector(Vm&, Self, Args a) {
  return Value::of_float(core::vec_dot(vector_arg(a, 0), vector_arg(a, 1)));
}
NativeResult cross_vector_vector(Vm&, Self, Args a) {
  return vector_value(core::vec_cross(vector_arg(a, 0), vector_arg(a, 1)));
}
NativeResult equal_equal_vector_vector(Vm&, Self, Args a) {
  return Value::of_bool(vector_arg(a, 0) == vector_arg(a, 1));
}
NativeResult not_equal_vector_vector(Vm&, Self, Args a) {
  return Value::of_bool(!(vector_arg(a, 0) == vector_arg(a, 1)));
}
NativeResult vsize(Vm&, Self, Args a) {
  return Value::of_float(core::vec_length(vector_arg(a, 0)));
}
NativeResult normal(Vm&, Self, Args a) {
  const Vector3 v = vector_arg(a, 0);
  const float squared = core::vec_dot(v, v);
  if (squared == 0.0f) return vector_value({});
  const float length = std::sqrt(squared);
  return vector_value({v.x / length, v.y / length, v.z / length});
}

// A uniformly random direction: candidates from the cube [-1, 1)^3 are drawn
// until one lies inside the unit ball (and not too near its centre), then
// scaled to length 1.
NativeResult vrand(Vm& vm, Self, Args) {
  std::uint32_t& state = vm_rng_state(vm);
  const auto component = [&state] {
    return static_cast<float>(random_draw(state)) / static_cast<float>(kRandomDrawLimit) * 2.0f -
           1.0f;
  };
  for (;;) {
    Vector3 v;
    v.x = component();
    v.y = component();
    v.z = component();
    const float length = core::vec_length(v);
    if (length <= kMinRandomLength || length > 1.0f) continue;
    return vector_value({v.x / length, v.y / length, v.z / length});
  }
}

NativeResult mirror_vector_by_normal(Vm&, Self, Args a) {
  const Vector3 v = vector_arg(a, 0), n = vector_arg(a, 1);
  return vector_value(v - n * (2.0f * core::vec_dot(v, n)));
}

// Rotator natives.

NativeResult add_rotator_rotator(Vm&, Self, Args a) {
  return rotator_value(rotator_add(rotator_arg(a, 0), rotator_arg(a, 1)));
}
NativeResult subtract_rotator_rotator(Vm&, Self, Args a) {
  return rotator_value(rotator_subtract(rotator_arg(a, 0), rotator_arg(a, 1)));
}
NativeResult multiply_rotator_float(Vm&, Self, Args a) {
  return rotator_value(rotator_scale(rotator_arg(a, 0), float_arg(a, 1)));
}
NativeResult multiply_float_rotator(Vm&, Self, Args a) {
  return rotator_value(rotator_scale(rotator_arg(a, 1), float_arg(a, 0)));
}
NativeResult divide_rotator_float(Vm&, Self, Args a) {
  return rotator_value(rotator_divide(rotator_arg(a, 0), native_arg(a, 1)));
}

// Rotators are equal when they point the same way: whole turns do not count.
bool rotators_equal(const Rotator& p, const Rotator& q) {
  return core::low_16_bits(p.pitch) == core::low_16_bits(q.pitch) &&
         core::low_16_bits(p.yaw) == core::low_16_bits(q.yaw) &&
         core::low_16_bits(p.roll) == core::low_16_bits(q.roll);
}
NativeResult equal_equal_rotator_rotator(Vm&, Self, Args a) {
  return Value::of_bool(rotators_equal(rotator_arg(a, 0), rotator_arg(a, 1)));
}
NativeResult not_equal_rotator_rotator(Vm&, Self, Args a) {
  return Value::of_bool(!rotators_equal(rotator_arg(a, 0), rotator_arg(a, 1)));
}
NativeResult normalize(Vm&, Self, Args a) {
  const Rotator r = rotator_arg(a, 0);
  return rotator_value({signed_16_bits(r.pitch), signed_16_bits(r.yaw), signed_16_bits(r.roll)});
}

// From the rotated frame to the world: V.X * X axis + V.Y * Y axis + V.Z * Z axis.
NativeResult greater_greater_vector_rotator(Vm&, Self, Args a) {
  const Vector3 v = vector_arg(a, 0);
  const Axes m = rotator_axes(rotator_arg(a, 1));
  return vector_value(m.x * v.x + m.y * v.y + m.z * v.z);
}
// From the world into the rotated frame: V's components along each axis.
NativeResult less_less_vector_rotator(Vm&, Self, Args a) {
  const Vector3 v = vector_arg(a, 0);
  const Axes m = rotator_axes(rotator_arg(a, 1));
  return vector_value({core::vec_dot(v, m.x), core::vec_dot(v, m.y), core::vec_dot(v, m.z)});
}
NativeResult get_axes(Vm&, Self, Args a) {
  write_axes(a, rotator_axes(rotator_arg(a, 0)));
  return Value();
}
NativeResult get_un_axes(Vm&, Self, Args a) {
  write_axes(a, transposed(rotator_axes(rotator_arg(a, 0))));
  return Value();
}

// The rotator whose X and Z axes are the given ones: yaw and pitch from X,
// then the roll that turns the unrolled up axis onto Z. Y is not needed.
NativeResult ortho_rotation(Vm&, Self, Args a) {
  const Vector3 x = vector_arg(a, 0);
  const Vector3 z = vector_arg(a, 2);
  const float yaw_angle = std::atan2(x.y, x.x);
  const float pitch_angle = std::atan2(x.z, std::sqrt(x.x * x.x + x.y * x.y));
  const std::int32_t pitch = conv(pitch_angle * kUnitsPerRadian);
  const std::int32_t yaw = conv(yaw_angle * kUnitsPerRadian);
  const auto [sp, cp] = sin_cos(pitch);
  const auto [sy, cy] = sin_cos(yaw);
  const float roll_angle =
      std::atan2(sy * z.x - cy * z.y, cp * z.z - sp * sy * z.y - sp * cy * z.x);
  const std::int32_t roll = conv(roll_angle * kUnitsPerRadian);
  return rotator_value(
      {core::low_16_bits(pitch), core::low_16_bits(yaw), core::low_16_bits(roll)});
}

// Transposes the three vectors, read first, as rows of a 3 by 3 matrix.
NativeResult invert(Vm&, Self, Args a) {
  const Axes m = transposed({vector_arg(a, 0), vector_arg(a, 1), vector_arg(a, 2)});
  set_out(a, 0, vector_value(m.x));
  set_out(a, 1, vector_value(m.y));
  set_out(a, 2, vector_value(m.z));
  return Value();
}

// Pitch and yaw (and roll when asked) each from one draw: an even number of
// units in 0..65534.
NativeResult rot_rand(Vm& vm, Self, Args a) {
  std::uint32_t& state = vm_rng_state(vm);
  const auto angle = [&state] {
    return conv(static_cast<float>(random_draw(state)) / static_cast<float>(kRandomDrawLimit) *
                kTurnUnits);
  };
  Rotator r;
  r.pitch = angle();
  r.yaw = angle();
  if (bool_arg(a, 0)) r.roll = angle();
  return rotator_value(r);
}

constexpr NativeEntry kVectorNatives[] = {
    {"Object.Add_VectorVector", add_vector_vector},
    {"Object.Subtract_VectorVector", subtract_vector_vector},
    {"Object.Subtract_PreVector", subtract_pre_vector},
    {"Object.Multiply_VectorFloat", multiply_vector_float},
    {"Object.Multiply_FloatVector", multiply_float_vector},
    {"Object.Multiply_VectorVector", multiply_vector_vector},
    {"Object.Divide_VectorFloat", divide_vector_float},
    {"Object.Dot_VectorVector", dot_vector_vector},
    {"Object.Cross_VectorVector", cross_vector_vector},
    {"Object.EqualEqual_VectorVector", equal_equal_vector_vector},
    {"Object.NotEqual_VectorVector", not_equal_vector_vector},
    {"Object.AddEqual_VectorVector", assigning<add_vector_vector>},
    {"Object.SubtractEqual_VectorVector", assigning<subtract_vector_vector>},
    {"Object.MultiplyEqual_VectorFloat", assigning<multiply_vector_float>},
    {"Object.MultiplyEqual_VectorVector", assigning<multiply_vector_vector>},
    {"Object.DivideEqual_VectorFloat", assigning<divide_vector_float>},
    {"Object.VSize", vsize},
    {"Object.Normal", normal},
    {"Object.VRand", vrand},
    {"Object.MirrorVectorByNormal", mirror_vector_by_normal},
    {"Object.Add_RotatorRotator", add_rotator_rotator},
    {"Object.Subtract_RotatorRotator", subtract_rotator_rotator},
    {"Object.Multiply_RotatorFloat", multiply_rotator_float},
    {"Object.Multiply_FloatRotator", multiply_float_rotator},
    {"Object.Divide_RotatorFloat", divide_rotator_float},
    {"Object.AddEqual_RotatorRotator", assigning<add_rotator_rotator>},
    {"Object.SubtractEqual_RotatorRotator", assigning<subtract_rotator_rotator>},
    {"Object.MultiplyEqual_RotatorFloat", assigning<multiply_rotator_float>},
    {"Object.DivideEqual_RotatorFloat", assigning<divide_rotator_float>},
    {"Object.EqualEqual_RotatorRotator", equal_equal_rotator_rotator},
    {"Object.NotEqual_RotatorRotator", not_equal_rotator_rotator},
    {"Object.Normalize", normalize},
    {"Object.GreaterGreater_VectorRotator", greater_greater_vector_rotator},
    {"Object.LessLess_VectorRotator", less_less_vector_rotator},
    {"Object.GetAxes", get_axes},
    {"Object.GetUnAxes", get_un_axes},
    {"Object.OrthoRotation", ortho_rotation},
    {"Object.Invert", invert},
    {"Object.RotRand", rot_rand},
};

}  // namespace

std::span<const NativeEntry> vector_natives() { return kVectorNatives; }

}  // namespace qv7::script
