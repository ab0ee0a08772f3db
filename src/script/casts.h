#pragma once
// Primitive casts: the conversions between built-in kinds of value that
// compiled code performs with one-byte cast codes 0x39 to 0x59. Inputs are
// read with the arg_* readers, so a value of an unexpected kind converts as
// 0, 0.0, false, the empty text or Name 0; only an unknown code fails.

#include <cstdint>
#include <string>

#include "script/ids.h"
#include "script/name_table.h"
#include "script/script_error.h"
#include "script/value.h"

namespace qv7::script {

enum class CastCode : std::uint8_t {
  RotatorToVector = 0x39,
  ByteToInt = 0x3A,
  ByteToBool = 0x3B,
  ByteToFloat = 0x3C,
  IntToByte = 0x3D,
  IntToBool = 0x3E,
  IntToFloat = 0x3F,
  BoolToByte = 0x40,
  BoolToInt = 0x41,
  BoolToFloat = 0x42,
  FloatToByte = 0x43,
  FloatToInt = 0x44,
  FloatToBool = 0x45,
  // 0x46 has no conversion.
  ObjectToBool = 0x47,
  NameToBool = 0x48,
  StrToByte = 0x49,
  StrToInt = 0x4A,
  StrToBool = 0x4B,
  StrToFloat = 0x4C,
  StrToVector = 0x4D,
  StrToRotator = 0x4E,
  VectorToBool = 0x4F,
  VectorToRotator = 0x50,
  RotatorToBool = 0x51,
  ByteToStr = 0x52,
  IntToStr = 0x53,
  BoolToStr = 0x54,
  FloatToStr = 0x55,
  ObjectToStr = 0x56,
  NameToStr = 0x57,
  VectorToStr = 0x58,
  RotatorToStr = 0x59,
};

// What a cast to text needs to know of objects: their names as the object
// table gives them. The runtime context implements it.
class ObjectNamer {
 public:
  virtual std::string object_name(ObjId id) const = 0;

 protected:
  ~ObjectNamer() = default;
};

// Converts `input` by the cast code; an unknown code gives the Unimplemented
// error "primitive cast 0x46".
SResult<Value> cast_primitive(const NameTable& names, const ObjectNamer& objects,
                              std::uint8_t code, Value input);

// The conversions of vectors and rotators that casts and natives share.
// Direction of a rotator (Roll unused), in single precision.
Value vector_from_rotator(const Value& rotator);
// Pitch and yaw of a direction in 0..65535, Roll 0.
Value rotator_from_vector(const Value& vector);
// Comma-separated components; missing ones are 0, extra ones ignored.
Value vector_from_text(std::string_view text);
Value rotator_from_text(std::string_view text);
// "x,y,z" with each float in its script text; "pitch,yaw,roll" in decimal.
std::string vector_to_text(const Value& vector);
std::string rotator_to_text(const Value& rotator);

}  // namespace qv7::script
