#pragma once
// The declared type of a script property and the record of one property of a
// class-database entry.
//
// A type is immutable once made; an Array or FixedArray type shares its
// element type between copies, which is as good as a deep copy because no
// one changes it.

#include <cstdint>
#include <memory>
#include <string>

#include "script/ids.h"

namespace qv7::script {

// An index into the class database's entry list (ClassDb::entries).
using EntryIndex = std::uint32_t;

// Declaration order is the type's number.
enum class PropertyKindTag : std::uint8_t {
  Byte,
  Int,
  Bool,
  Float,
  Name,
  Str,
  Pointer,
  Object,
  Class,
  Array,       // `element`
  FixedArray,  // `element` and `count`
  Map,
  Struct,  // `struct_id`
  Delegate,
};

struct PropertyType {
  PropertyKindTag tag = PropertyKindTag::Int;
  std::shared_ptr<const PropertyType> element;  // Array and FixedArray only
  std::uint64_t count = 0;                      // FixedArray only
  StructId struct_id{};                         // Struct only

  static PropertyType plain(PropertyKindTag tag) { return PropertyType{tag, nullptr, 0, {}}; }
  static PropertyType array_of(PropertyType element);
  static PropertyType fixed_array_of(PropertyType element, std::uint64_t count);
  static PropertyType struct_of(EntryIndex entry) {
    return PropertyType{PropertyKindTag::Struct, nullptr, 0, StructId{entry}};
  }

  // The element type of an Array or FixedArray; a broken invariant otherwise.
  const PropertyType& element_type() const;
  // Same tag and payload, element types compared deeply.
  friend bool operator==(const PropertyType& a, const PropertyType& b);
};

// "Int", "Array(Int)", "FixedArray(Int, 4)", "Struct(StructId(12))".
std::string debug_text(const PropertyType& type);
void append_debug(std::string& out, const PropertyType& type);

// One property of a class, state, struct or function.
struct PropertyRecord {
  PropertyType type;
  std::uint64_t array_dim = 1;  // number of slots; a declared 0 reads as 1
  std::uint64_t slot = 0;       // first value slot in the owner's defaults and every object
  Name name;
  std::uint32_t property_flags = 0;
  EntryIndex owner = 0;  // the entry that declares it
};

}  // namespace qv7::script
