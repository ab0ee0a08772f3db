/*
 * Serializes tagged properties into bytes: a name index, an info byte, then the optional struct
 * name, size and array index, and last the value. A list is its tags in order, closed by the end
 * name.
 */
#include "support/tag_writer.h"

#include <cstring>
#include <stdexcept>

namespace qv7::testing {
namespace {

constexpr std::uint8_t kArrayFlag = 0x80;

}  // namespace

// Only exact sizes get a fixed code: 4 bytes give code 2, but 3 bytes give code 5 and an explicit
// size byte.
std::uint8_t default_size_code(std::size_t n) {
  switch (n) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 12: return 3;
    case 16: return 4;
    default: break;
  }
  if (n <= 0xFF) return 5;
  if (n <= 0xFFFF) return 6;
  return 7;
}

void write_array_index(ByteWriter& w, std::uint32_t index, IndexForm form) {
  if (form == IndexForm::Shortest) {
    // The top bits of the first byte tell the width, which leaves 7, 14 or 30 bits for the index.
    form = index < 0x80 ? IndexForm::One : index < 0x4000 ? IndexForm::Two : IndexForm::Four;
  }
  switch (form) {
    case IndexForm::One:
      if (index >= 0x80) throw std::invalid_argument("array index too large for one byte");
      w.u8(static_cast<std::uint8_t>(index));
      break;
    case IndexForm::Two:
      if (index >= 0x4000) throw std::invalid_argument("array index too large for two bytes");
      // High byte first: 0x1234 is written as 0x92 0x34.
      w.u8(static_cast<std::uint8_t>(0x80 | (index >> 8))).u8(static_cast<std::uint8_t>(index));
      break;
    case IndexForm::Four:
      if (index >= 0x40000000) throw std::invalid_argument("array index too large for four bytes");
      w.u8(static_cast<std::uint8_t>(0xC0 | (index >> 24)))
          .u8(static_cast<std::uint8_t>(index >> 16))
          .u8(static_cast<std::uint8_t>(index >> 8))
          .u8(static_cast<std::uint8_t>(index));
      break;
    case IndexForm::Shortest:
      break;
  }
}

void write_tag(ByteWriter& w, const TagSpec& tag) {
  const bool is_bool = tag.type == tag_type::kBool;
  const std::size_t n = is_bool ? 0 : tag.data.size();
  const std::uint8_t code = tag.size_code.value_or(is_bool ? 0 : default_size_code(n));
  if (code > 7) throw std::invalid_argument("size code 0..7");
  const bool flag = is_bool ? tag.bool_value : tag.array_index.has_value();
  w.compact(tag.name);
  // An Int with four value bytes and no array index gives 0x22: type 2, size code 2 in bits 4 to
  // 6, flag clear.
  w.u8(static_cast<std::uint8_t>((tag.type & 0x0F) | (code << 4) | (flag ? kArrayFlag : 0)));
  if (tag.type == tag_type::kStruct) w.compact(tag.struct_name.value_or(0));
  // A replaced size changes only the size field; the value bytes are still written whole, and
  // codes 0 to 4 ignore it.
  const std::uint32_t size = tag.size_lie.value_or(static_cast<std::uint32_t>(n));
  if (code == 5) w.u8(static_cast<std::uint8_t>(size));
  if (code == 6) w.u16(static_cast<std::uint16_t>(size));
  if (code == 7) w.u32(size);
  // A Bool's value is already in the flag bit, so an array index or data set on it is dropped.
  if (is_bool) return;
  if (tag.array_index) write_array_index(w, *tag.array_index, tag.index_form);
  w.bytes(tag.data);
}

ByteVec property_list(const std::vector<TagSpec>& tags, std::int32_t none_name) {
  ByteWriter w;
  for (const TagSpec& tag : tags) write_tag(w, tag);
  w.compact(none_name);
  return w.take();
}

ByteVec le_i32(std::int32_t v) {
  ByteWriter w;
  w.i32(v);
  return w.take();
}

ByteVec le_f32(float v) {
  ByteWriter w;
  w.f32(v);
  return w.take();
}

}  // namespace qv7::testing
