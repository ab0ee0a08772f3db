/*
 * Converts one kind of script value into another, chosen by a one-byte cast code in the switch at
 * the end. Number, boolean and text cases read the input through the arg_* readers and wrap the
 * result at once; cases with vectors or rotators mostly go through the functions above the switch.
 * No state is kept, so calls may come in any order. A code without a case falls out of the switch
 * into the one error.
 */
#include "script/casts.h"

#include "core/text.h"

#include <cmath>

#include <fmt/format.h>

#include "core/numeric.h"
#include "script/script_text.h"
#include "script/value_readers.h"

namespace qv7::script {
namespace {

// 2*pi and pi rounded to single precision, and the rotator units of a turn.
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
// A power of two, which single precision holds exactly, so scaling by it adds no rounding to that
// of kTwoPi.
constexpr float kUnitsPerTurnInverse = 1.0f / 65536.0f;
constexpr float kUnitsPerHalfTurn = 32768.0f;

// Sizes the parsers' arrays as well as the loop in for_first_pieces, so the index handed to the
// callback stays inside them.
constexpr std::size_t kComponents = 3;

// Angle in rotator units (65536 to a turn) to radians: scaled by 2*pi first,
// then by 1/65536, in single precision.
float units_to_radians(std::int32_t units) {
  // 16384 units, a quarter turn, give about 1.5708. The units are not reduced to one turn first.
  return static_cast<float>(units) * kTwoPi * kUnitsPerTurnInverse;
}

// Radians to rotator units in 0..65535.
std::int32_t radians_to_units(float radians) {
  // Negative angles wrap into the upper half: -pi/2 scales to -16384, whose low 16 bits are 49152.
  return core::low_16_bits(core::float_to_int_saturating(radians * kUnitsPerHalfTurn / kPi));
}

// Calls f(piece index, piece) for the first three comma-separated pieces.
template <class F>
void for_first_pieces(std::string_view text, F&& f) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < kComponents; ++i) {
    const std::size_t comma = text.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    f(i, text.substr(start, end - start));
    // Returning here means the callback is not called for missing pieces, so the caller's preset
    // values stand. Empty text still gives one call, with an empty piece.
    if (comma == std::string_view::npos) return;
    // After a trailing comma this equals the text's size, which find and substr both accept; the
    // next piece is then empty.
    start = comma + 1;
  }
}

}  // namespace

// The cosine of the pitch is the horizontal length, which the yaw splits between x and y. Pitch 0
// and yaw 16384 give about (0, 1, 0).
Value vector_from_rotator(const Value& rotator) {
  const Rotator r = arg_rotator(rotator);
  const float p = units_to_radians(r.pitch);
  const float y = units_to_radians(r.yaw);
  return Value::vector(std::cos(p) * std::cos(y), std::cos(p) * std::sin(y), std::sin(p));
}

// The vector need not have length one, since atan2 uses only the ratio and signs of its arguments.
// A vertical vector needs no special case: (0, 0, -1) gives pitch 49152 and yaw 0.
Value rotator_from_vector(const Value& vector) {
  const Vector3 v = arg_vector(vector);
  const float yaw = std::atan2(v.y, v.x);
  const float pitch = std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y));
  return Value::rotator(radians_to_units(pitch), radians_to_units(yaw), 0);
}

Value vector_from_text(std::string_view text) {
  // These zeros remain for components the text lacks: "1,2" gives (1, 2, 0).
  float c[kComponents] = {0.0f, 0.0f, 0.0f};
  for_first_pieces(text, [&](std::size_t i, std::string_view piece) { c[i] = str_to_float(piece); });
  return Value::vector(c[0], c[1], c[2]);
}

Value rotator_from_text(std::string_view text) {
  std::int32_t c[kComponents] = {0, 0, 0};
  for_first_pieces(text, [&](std::size_t i, std::string_view piece) { c[i] = str_to_int(piece); });
  return Value::rotator(c[0], c[1], c[2]);
}

std::string vector_to_text(const Value& vector) {
  const Vector3 v = arg_vector(vector);
  std::string out;
  append_float_text(out, v.x);
  out += ',';
  append_float_text(out, v.y);
  out += ',';
  append_float_text(out, v.z);
  return out;
}

std::string rotator_to_text(const Value& rotator) {
  const Rotator r = arg_rotator(rotator);
  return fmt::format("{},{},{}", r.pitch, r.yaw, r.roll);
}

SResult<Value> cast_primitive(const NameTable& names, const ObjectNamer& objects,
                              std::uint8_t code, Value input) {
  // Any byte may be cast to CastCode, whose underlying type is fixed; one that matches no
  // enumerator reaches the error below.
  switch (static_cast<CastCode>(code)) {
    case CastCode::RotatorToVector: return vector_from_rotator(input);
    case CastCode::ByteToInt:
    case CastCode::BoolToInt:
    case CastCode::FloatToInt: return Value::of_int(arg_int(input));
    case CastCode::ByteToBool:
    case CastCode::IntToBool:
    case CastCode::FloatToBool:
    case CastCode::ObjectToBool: return Value::of_bool(arg_bool(input));
    case CastCode::ByteToFloat:
    case CastCode::IntToFloat:
    case CastCode::BoolToFloat: return Value::of_float(arg_float(input));
    case CastCode::IntToByte:
    case CastCode::BoolToByte:
    case CastCode::FloatToByte: return Value::of_byte(arg_byte(input));
    case CastCode::NameToBool:
      return Value::of_bool(input.is(ValueTag::Name) && !input.as_name().is_none());
    // Goes through an integer and keeps its low byte, so "300" gives 44 instead of stopping at
    // 255.
    case CastCode::StrToByte: return Value::of_byte(core::low_byte(str_to_int(arg_str(input))));
    case CastCode::StrToInt: return Value::of_int(str_to_int(arg_str(input)));
    case CastCode::StrToBool: {
      const std::string_view t = core::trim_white(arg_str(input));
      // The length test comes first, so only four-character text is lowered. Other text counts by
      // its integer reading: "2" is true, "0" is false.
      const bool is_true_word = t.size() == 4 && core::ascii_lower(t) == "true";
      return Value::of_bool(is_true_word || str_to_int(t) != 0);
    }
    case CastCode::StrToFloat: return Value::of_float(str_to_float(arg_str(input)));
    case CastCode::StrToVector: return vector_from_text(arg_str(input));
    case CastCode::StrToRotator: return rotator_from_text(arg_str(input));
    case CastCode::VectorToBool: {
      const Vector3 v = arg_vector(input);
      // A NaN component counts as not zero.
      return Value::of_bool(!(v.x == 0.0f) || !(v.y == 0.0f) || !(v.z == 0.0f));
    }
    case CastCode::VectorToRotator: return rotator_from_vector(input);
    case CastCode::RotatorToBool: {
      const Rotator r = arg_rotator(input);
      return Value::of_bool(r.pitch != 0 || r.yaw != 0 || r.roll != 0);
    }
    case CastCode::ByteToStr:
    case CastCode::IntToStr: return Value::of_str(fmt::format("{}", arg_int(input)));
    case CastCode::BoolToStr: return Value::of_str(arg_bool(input) ? "True" : "False");
    case CastCode::FloatToStr: return Value::of_str(float_to_text(arg_float(input)));
    case CastCode::ObjectToStr: {
      // An Object value may itself hold no object; that and a value of another kind both print as
      // "None".
      const std::optional<ObjId> id =
          input.is(ValueTag::Object) ? input.as_object() : std::nullopt;
      return Value::of_str(id ? objects.object_name(*id) : std::string("None"));
    }
    case CastCode::NameToStr: return Value::of_str(std::string(names.text_or_bad(arg_name(input))));
    case CastCode::VectorToStr: return Value::of_str(vector_to_text(input));
    case CastCode::RotatorToStr: return Value::of_str(rotator_to_text(input));
  }
  // The width of four includes the "0x", so code 5 prints as 0x05.
  return core::Err{ScriptError::unimplemented(fmt::format("primitive cast {:#04x}", code))};
}

}  // namespace qv7::script
