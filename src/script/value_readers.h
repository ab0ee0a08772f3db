#pragma once
// The one rule by which natives, casts, the executor and the world take a
// number, a truth value, a text, a name, a vector or a rotator out of a Value
// of any variant. The readers never fail and never change the Value: a
// variant that has no such reading gives 0, 0.0, false, "" or Name 0.
//
// Their differences are deliberate and observable by scripts: a true Bool is
// 1 through arg_int but 0.0 through arg_float, and a Float is never true.

#include <cstdint>
#include <optional>
#include <string>

#include "core/numeric.h"
#include "core/vec3.h"
#include "script/value.h"

namespace qv7::script {

// Three floats read from a vector-like struct.
// A script vector read out of a value is the engine's one vector type.
using Vector3 = core::Vec3;

// Three rotator components, 65536 units to a full turn.
struct Rotator {
  std::int32_t pitch = 0;
  std::int32_t yaw = 0;
  std::int32_t roll = 0;
  friend bool operator==(const Rotator&, const Rotator&) = default;
};

// The other way: a fresh three-Float struct for a vector and a fresh
// three-Int struct for a rotator, which arg_vector and arg_rotator read back.
inline Value vector_value(const Vector3& v) { return Value::vector(v.x, v.y, v.z); }
inline Value rotator_value(const Rotator& r) { return Value::rotator(r.pitch, r.yaw, r.roll); }

// Byte its value, Int itself, Bool 0 or 1, Float truncated toward zero and
// saturated (NaN gives 0); otherwise 0.
inline std::int32_t arg_int(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Byte: return v.as_byte();
    case ValueTag::Int: return v.as_int();
    case ValueTag::Bool: return v.as_bool() ? 1 : 0;
    case ValueTag::Float: return core::float_to_int_saturating(v.as_float());
    default: return 0;
  }
}

// Byte and Int to the nearest float, Float itself; Bool and the rest 0.0.
inline float arg_float(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Byte: return static_cast<float>(v.as_byte());
    case ValueTag::Int: return static_cast<float>(v.as_int());
    case ValueTag::Float: return v.as_float();
    default: return 0.0f;
  }
}

// Byte and Bool their byte, Int its low 8 bits, Float the low 8 bits of its
// arg_int; otherwise 0. Never saturates: 256 gives 0 and -1 gives 255.
inline std::uint8_t arg_byte(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Byte: return v.as_byte();
    case ValueTag::Bool: return v.as_bool() ? 1 : 0;
    case ValueTag::Int: return core::low_byte(v.as_int());
    case ValueTag::Float: return core::low_byte(core::float_to_int_saturating(v.as_float()));
    default: return 0;
  }
}

// Byte and Int when not zero, Bool itself, Object when it names an object;
// everything else, Float included whatever its value, is false.
inline bool arg_bool(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Byte: return v.as_byte() != 0;
    case ValueTag::Int: return v.as_int() != 0;
    case ValueTag::Bool: return v.as_bool();
    case ValueTag::Object: return v.as_object().has_value();
    default: return false;
  }
}

// The object an Object value names; none for an unset Object and for every
// other variant.
inline std::optional<ObjId> arg_object(const Value& v) {
  return v.is(ValueTag::Object) ? v.as_object() : std::nullopt;
}

// The text of a Str; every other variant gives the empty text.
const std::string& arg_str(const Value& v);

// The Name of a Name value; every other variant gives Name 0 ("None").
inline Name arg_name(const Value& v) {
  return v.is(ValueTag::Name) ? v.as_name() : kNoneName;
}

// For a Struct with at least one member: members 0, 1 and 2 each read like
// arg_float, missing members 0.0. Anything else gives (0, 0, 0). Inline for
// the vector made the usual way, which the passes over every actor read.
Vector3 arg_vector_by_members(const Value& v);
inline Vector3 arg_vector(const Value& v) {
  float parts[3];
  if (v.inline_floats3(parts)) return {parts[0], parts[1], parts[2]};
  return arg_vector_by_members(v);
}

// As arg_vector, but each member read like arg_int.
Rotator arg_rotator(const Value& v);

}  // namespace qv7::script
