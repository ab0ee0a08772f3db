#pragma once
// Elements of a static array property (a property declared with more than
// one element), bounded by the declared element count: an index at or past
// it reads as Empty and is never written, however many values the object
// happens to hold.

#include <cstdint>
#include <string_view>

#include "script/ids.h"
#include "script/name_text.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Where a static array lives in an object's values: its first slot and its
// declared element count (found false and count 0 when the class lacks it).
struct StaticArraySlot {
  bool found = false;
  std::uint64_t slot = 0;
  std::uint64_t count = 0;
};

// The property's first slot and declared count. Never interns: a name no
// package uses finds nothing.
StaticArraySlot find_static_array(script::Vm& vm, script::ObjId object, script::NameText name);

// Element `index` (taken in 64 bits, so any script index is safe); Empty
// when the index is negative, at or past the declared count, or past the
// object's values.
const script::Value& static_array_element(script::Vm& vm, script::ObjId object,
                                          const StaticArraySlot& array, std::int64_t index);
// Writes element `index` under the same bounds; out of bounds drops `value`.
void set_static_array_element(script::Vm& vm, script::ObjId object, const StaticArraySlot& array,
                              std::int64_t index, script::Value value);

}  // namespace qv7::world
