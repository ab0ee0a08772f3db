/*
 * Resolves names against the class database so that a colour packs the same whatever order its
 * struct declares. A property's record leads to its struct entry, color_layout turns that entry
 * into channel positions, and pack_color reads a value's members through them. Failed lookups
 * surface as an empty optional or, for a layout, as the declared order.
 */
#include "script/struct_members.h"

#include "script/class_db.h"
#include "script/value_readers.h"

namespace qv7::script {

std::optional<EntryIndex> record_struct_entry(const PropertyRecord& record) {
  const PropertyType* type = &record.type;
  // Just one array level is unwrapped: an array whose elements are themselves arrays of structs
  // ends at the Struct test below and gives none.
  if (type->tag == PropertyKindTag::Array || type->tag == PropertyKindTag::FixedArray) {
    if (!type->element) return std::nullopt;
    type = type->element.get();
  }
  if (type->tag != PropertyKindTag::Struct) return std::nullopt;
  return type->struct_id.index;
}

std::optional<EntryIndex> property_struct_entry(const ClassDb& db, EntryIndex owner,
                                                NameText property) {
  const std::optional<Name> name = db.find_name(property);
  if (!name) return std::nullopt;
  const PropertyRecord* record = db.entry_property(owner, *name);
  if (record == nullptr) return std::nullopt;
  return record_struct_entry(*record);
}

std::optional<std::size_t> struct_member_index(const ClassDb& db, EntryIndex struct_entry,
                                               NameText member) {
  // Checked first, so an index past the table gives none instead of reaching the property lookup.
  if (struct_entry >= db.entry_count()) return std::nullopt;
  const std::optional<Name> name = db.find_name(member);
  if (!name) return std::nullopt;
  const PropertyRecord* record = db.entry_property(struct_entry, *name);
  if (record == nullptr) return std::nullopt;
  return static_cast<std::size_t>(record->slot);
}

ColorLayout color_layout(const ClassDb& db, std::optional<EntryIndex> struct_entry) {
  static constexpr std::array<NameText, 4> kChannelNames = {"R", "G", "B", "A"};
  constexpr std::size_t kChannels = kChannelNames.size();
  if (!struct_entry) return {};
  ColorLayout layout;
  std::array<bool, kChannels> taken{};
  for (std::size_t channel = 0; channel < kChannels; ++channel) {
    // With members declared B, G, R, A the slots found are 2, 1, 0, 3. One failure drops the
    // channels already placed, so a layout never mixes found and default positions.
    const std::optional<std::size_t> at = struct_member_index(db, *struct_entry, kChannelNames[channel]);
    // Four distinct members among the first four, or the declared order.
    if (!at || *at >= kChannels || taken[*at]) return {};
    taken[*at] = true;
    layout.rgba[channel] = *at;
  }
  return layout;
}

std::uint32_t pack_color(const Value& value, const ColorLayout& layout) {
  if (!value.is(ValueTag::Struct) || value.member_count() != layout.rgba.size()) return kColorWhite;
  std::uint32_t packed = 0;
  for (std::size_t channel = 0; channel < layout.rgba.size(); ++channel) {
    const std::uint8_t byte =
        value.visit_member(layout.rgba[channel], [](const Value& m) { return arg_byte(m); });
    // Channels R 255, G 128, B 0, A 255 give 0xFF0080FF.
    packed |= static_cast<std::uint32_t>(byte) << (8 * channel);
  }
  return packed;
}

}  // namespace qv7::script
