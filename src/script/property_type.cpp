/*
 * Builds, compares and prints property types, which nest through a shared element pointer.
 * Comparison and printing both choose by tag which payload field counts, then recurse through
 * element_type() until they reach a type without an element.
 */
#include "script/property_type.h"

#include <fmt/format.h>

#include "core/fatal.h"

namespace qv7::script {
namespace {

const char* kind_name(PropertyKindTag tag) {
  switch (tag) {
    case PropertyKindTag::Byte: return "Byte";
    case PropertyKindTag::Int: return "Int";
    case PropertyKindTag::Bool: return "Bool";
    case PropertyKindTag::Float: return "Float";
    case PropertyKindTag::Name: return "Name";
    case PropertyKindTag::Str: return "Str";
    case PropertyKindTag::Pointer: return "Pointer";
    case PropertyKindTag::Object: return "Object";
    case PropertyKindTag::Class: return "Class";
    case PropertyKindTag::Array: return "Array";
    case PropertyKindTag::FixedArray: return "FixedArray";
    case PropertyKindTag::Map: return "Map";
    case PropertyKindTag::Struct: return "Struct";
    case PropertyKindTag::Delegate: return "Delegate";
  }
  // Reached only by a tag value outside the enumerators.
  return "?";
}

}  // namespace

PropertyType PropertyType::array_of(PropertyType element) {
  return PropertyType{PropertyKindTag::Array,
                      std::make_shared<const PropertyType>(std::move(element)), 0, {}};
}

PropertyType PropertyType::fixed_array_of(PropertyType element, std::uint64_t count) {
  return PropertyType{PropertyKindTag::FixedArray,
                      std::make_shared<const PropertyType>(std::move(element)), count, {}};
}

// Guards the recursion in operator== and append_debug: an Array or FixedArray built through
// plain() has a null element and ends in core::fatal here.
const PropertyType& PropertyType::element_type() const {
  if (!element) core::fatal(fmt::format("property type {} has no element type", kind_name(tag)));
  return *element;
}

bool operator==(const PropertyType& a, const PropertyType& b) {
  if (a.tag != b.tag) return false;
  // The tags are equal from here on, so one switch serves both sides.
  switch (a.tag) {
    case PropertyKindTag::Array: return a.element_type() == b.element_type();
    case PropertyKindTag::FixedArray:
      // The cheap count test comes first: FixedArray(Int, 4) against FixedArray(Int, 8) differs
      // without a descent into the elements.
      return a.count == b.count && a.element_type() == b.element_type();
    case PropertyKindTag::Struct: return a.struct_id == b.struct_id;
    // Tags without a payload are equal by tag alone; two Map types always match.
    default: return true;
  }
}

// Appends without clearing, so nested types build up in one string: for Array(FixedArray(Int, 4))
// the inner call writes "FixedArray(Int, 4)" between the outer parentheses.
void append_debug(std::string& out, const PropertyType& type) {
  out += kind_name(type.tag);
  switch (type.tag) {
    case PropertyKindTag::Array:
      out += '(';
      append_debug(out, type.element_type());
      out += ')';
      break;
    case PropertyKindTag::FixedArray:
      out += '(';
      append_debug(out, type.element_type());
      fmt::format_to(std::back_inserter(out), ", {})", type.count);
      break;
    case PropertyKindTag::Struct:
      fmt::format_to(std::back_inserter(out), "(StructId({}))", type.struct_id.index);
      break;
    default: break;
  }
}

std::string debug_text(const PropertyType& type) {
  std::string out;
  append_debug(out, type);
  return out;
}

}  // namespace qv7::script
