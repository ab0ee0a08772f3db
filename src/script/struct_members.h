#pragma once
// Struct members by their declared names. A Struct value keeps its members
// in the slot order of its struct's declaration, and packages declare the
// members of one struct in different orders (a Color may be B, G, R, A), so
// engine code that reads or writes a member by meaning finds its index
// through the declaration instead of assuming a position.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "script/ids.h"

namespace qv7::script {

class ClassDb;
struct PropertyType;

// The index, within a Struct value of the struct `struct_id`, of the member
// declared under `name` (letter case ignored); none when the struct declares
// no such member or the id names no entry. Never adds to the name table.
std::optional<std::size_t> struct_member_index(const ClassDb& db, StructId struct_id,
                                               std::string_view name);

// The struct a declared type holds: its own for a Struct type, its
// element's for an Array or FixedArray of structs; none for the rest.
std::optional<StructId> struct_of_type(const PropertyType& type);

// Where a colour struct keeps its red, green, blue and alpha members, in
// that order; none for a component the struct does not declare.
struct ColorMembers {
  std::array<std::optional<std::size_t>, 4> rgba{0, 1, 2, 3};
};

// The members named R, G, B and A of the struct. A struct that declares
// none of those names, and no struct at all, gives the declared order:
// members 0 to 3.
ColorMembers color_members(const ClassDb& db, std::optional<StructId> color_struct);

}  // namespace qv7::script
