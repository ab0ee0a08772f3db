#pragma once
// Argument access shared by the core natives.
//
// The calling convention always supplies every declared parameter, but a
// driver may call a native directly with a shorter list: a missing argument
// then reads as Empty (and so as the readers' zero), and a write to a missing
// out-argument is dropped, instead of reading or writing past the list.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "script/native_fn.h"
#include "script/property_type.h"
#include "script/value.h"
#include "script/value_readers.h"

namespace qv7::script {

class Vm;

inline const Value& native_arg(std::span<const Value> args, std::size_t i) {
  static const Value kMissing;
  return i < args.size() ? args[i] : kMissing;
}

// Whether argument i was passed: an optional parameter the caller left out
// is Empty, or missing from a short list.
inline bool arg_given(std::span<const Value> args, std::size_t i) {
  return i < args.size() && !args[i].is(ValueTag::Empty);
}

inline std::int32_t int_arg(std::span<const Value> args, std::size_t i) {
  return arg_int(native_arg(args, i));
}
inline float float_arg(std::span<const Value> args, std::size_t i) {
  return arg_float(native_arg(args, i));
}
inline std::uint8_t byte_arg(std::span<const Value> args, std::size_t i) {
  return arg_byte(native_arg(args, i));
}
inline bool bool_arg(std::span<const Value> args, std::size_t i) {
  return arg_bool(native_arg(args, i));
}
inline Vector3 vector_arg(std::span<const Value> args, std::size_t i) {
  return arg_vector(native_arg(args, i));
}
inline Rotator rotator_arg(std::span<const Value> args, std::size_t i) {
  return arg_rotator(native_arg(args, i));
}
inline std::optional<ObjId> object_arg(std::span<const Value> args, std::size_t i) {
  return arg_object(native_arg(args, i));
}

// The class an object stands for: a class object (a class's default object)
// the entry it is the default of, any other object its own class. None for
// an id outside the object table, an object without a class, and whatever
// object_arg answers none for.
std::optional<EntryIndex> class_of_id(const Vm& vm, std::optional<ObjId> id);
inline std::optional<EntryIndex> class_arg(const Vm& vm, std::span<const Value> args,
                                           std::size_t i) {
  return class_of_id(vm, object_arg(args, i));
}

// Replaces out-argument i and returns a copy of the new value as the result.
inline Value set_out(std::span<Value> args, std::size_t i, Value v) {
  if (i < args.size()) args[i] = v;
  return v;
}

// A compound assignment (`+=` and the like) whose operator is the native Op:
// Op's result, also written back to the first argument.
template <NativeFn Op>
NativeResult assigning(Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  NativeResult result = Op(vm, self, args);
  if (result.ok()) set_out(args, 0, *result);
  return result;
}

// A divisor for the float divisions: a Byte, Int or Float that is not zero
// (NaN counts as not zero). Anything else means "divide by zero".
inline std::optional<float> float_divisor(const Value& v) {
  if (!v.is(ValueTag::Byte) && !v.is(ValueTag::Int) && !v.is(ValueTag::Float)) return std::nullopt;
  const float f = arg_float(v);
  if (f == 0.0f) return std::nullopt;
  return f;
}

}  // namespace qv7::script
