#pragma once
// Struct members found by name. A package declares a struct's members in
// its own order (the game's Color is B, G, R, A), so engine code that means
// "the red member" looks the member up on the struct's class-database entry
// instead of trusting a position. Lookups never intern: a name the table
// lacks is a member no struct declares.
//
//   std::optional<EntryIndex> s = property_struct_entry(db, canvas_class, "DrawColor");
//   std::uint32_t packed = pack_color(db, value, s);   // R in the low byte

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "script/name_text.h"
#include "script/property_type.h"
#include "script/value.h"

namespace qv7::script {

class ClassDb;

// The struct a property of `owner` holds: the entry its type names, or for
// an Array or FixedArray the entry its elements' type names. None when the
// owner has no property of that name or it holds no struct.
std::optional<EntryIndex> property_struct_entry(const ClassDb& db, EntryIndex owner,
                                                NameText property);
// The same for a record already found.
std::optional<EntryIndex> record_struct_entry(const PropertyRecord& record);

// The position of the named member in a value of the struct (its slot);
// none when the struct declares no member of that name.
std::optional<std::size_t> struct_member_index(const ClassDb& db, EntryIndex struct_entry,
                                               NameText member);

// The packed colour of a value with no usable colour: all bits set.
inline constexpr std::uint32_t kColorWhite = 0xFFFFFFFFu;

// Where a colour struct keeps its channels: the positions of R, G, B and A.
// A struct that lacks one of the four names (or an unknown struct) keeps
// them in declared order.
struct ColorLayout {
  std::array<std::size_t, 4> rgba{0, 1, 2, 3};
  bool operator==(const ColorLayout&) const = default;
};
ColorLayout color_layout(const ClassDb& db, std::optional<EntryIndex> struct_entry);

// A four-member Struct packed with red in the low byte, then green, blue
// and alpha, each member read as a byte (arg_byte); anything else, a struct
// of another size included, is kColorWhite.
std::uint32_t pack_color(const Value& value, const ColorLayout& layout);
inline std::uint32_t pack_color(const ClassDb& db, const Value& value,
                                std::optional<EntryIndex> struct_entry) {
  return pack_color(value, color_layout(db, struct_entry));
}

}  // namespace qv7::script
