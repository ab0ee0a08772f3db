#include "script/struct_members.h"

#include "script/class_db.h"
#include "script/property_type.h"

namespace qv7::script {

std::optional<std::size_t> struct_member_index(const ClassDb& db, StructId struct_id,
                                               std::string_view name) {
  if (struct_id.index >= db.entries.size()) return std::nullopt;
  const std::optional<Name> interned = db.find_name(name);
  if (!interned) return std::nullopt;
  const PropertyRecord* record = db.entry_property(struct_id.index, *interned);
  if (!record) return std::nullopt;
  return static_cast<std::size_t>(record->slot);
}

std::optional<StructId> struct_of_type(const PropertyType& type) {
  if (type.tag == PropertyKindTag::Struct) return type.struct_id;
  if ((type.tag == PropertyKindTag::Array || type.tag == PropertyKindTag::FixedArray) && type.element &&
      type.element->tag == PropertyKindTag::Struct) {
    return type.element->struct_id;
  }
  return std::nullopt;
}

ColorMembers color_members(const ClassDb& db, std::optional<StructId> color_struct) {
  if (!color_struct) return {};
  static constexpr std::array<std::string_view, 4> kComponentNames = {"R", "G", "B", "A"};
  ColorMembers named;
  bool any = false;
  for (std::size_t i = 0; i < kComponentNames.size(); ++i) {
    named.rgba[i] = struct_member_index(db, *color_struct, kComponentNames[i]);
    any = any || named.rgba[i].has_value();
  }
  return any ? named : ColorMembers{};
}

}  // namespace qv7::script
