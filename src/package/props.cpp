/*
 * Decodes property tags from a Reader and offers lookups and conversions on the result.
 * read_property_list calls read_tag until the end tag appears, and read_tag takes the name index,
 * info byte, optional struct name, size, optional array index and value bytes in that order, since
 * the position of each part depends on those before it. Decoded values stay views into the
 * reader's bytes until tag_to_owned copies them. Borrowed and owned tags share one search template
 * and the same value helpers.
 */
#include "package/props.h"

#include <array>
#include <cstring>

#include <fmt/format.h>

#include "package/ascii.h"

namespace qv7::package {
namespace {

// The info byte holds the type in bits 0 to 3, the size code in bits 4 to 6 and the array flag in
// bit 7. For example 0xA5 is type 5 (Object), size code 2 (4 bytes) with an array index following.
constexpr std::uint8_t kTypeMask = 0x0F;
constexpr int kSizeCodeShift = 4;
constexpr std::uint8_t kSizeCodeMask = 0x07;
constexpr std::uint8_t kArrayFlag = 0x80;  // for Bool tags: the value
// On-disk type numbers are one above the TagType enumerators, so these two must not be compared
// with a TagType.
constexpr std::uint8_t kStructTypeOnDisk = 10;
constexpr std::uint8_t kBoolTypeOnDisk = 3;

// Value sizes of size codes 0 to 4; codes 5 to 7 read an explicit size.
constexpr std::array<std::uint32_t, 5> kFixedSizes = {1, 2, 4, 12, 16};

// The top bits of the first byte give the length: below 0x80 one byte, 0x80 to 0xBF two bytes,
// from 0xC0 four bytes. The mask removes these marker bits.
constexpr std::uint8_t kArrayIndexTwoBytes = 0x80;
constexpr std::uint8_t kArrayIndexFourBytes = 0xC0;
constexpr std::uint8_t kArrayIndexHighMask = 0x3F;

// Indexed by the enumerator's value, so the order must match TagType.
constexpr std::array<std::string_view, 15> kTagTypeNames = {
    "Byte", "Int",   "Bool",  "Float",   "Object", "Name", "String",    "Class",
    "Array", "Struct", "Vector", "Rotator", "Str",   "Map",  "FixedArray"};

PResult<std::uint32_t> read_value_size(Reader& r, std::uint8_t size_code) {
  if (size_code < kFixedSizes.size()) return kFixedSizes[size_code];
  if (size_code == 5) {
    QV7_TRY(std::uint8_t size, r.read_u8());
    return std::uint32_t{size};
  }
  if (size_code == 6) {
    QV7_TRY(std::uint16_t size, r.read_u16());
    return std::uint32_t{size};
  }
  return r.read_u32();
}

// The bytes are combined most significant first, unlike the reader's little-endian integers. 0x81
// 0x05 gives (1 << 8) | 5 = 261.
PResult<std::uint32_t> read_array_index(Reader& r) {
  QV7_TRY(std::uint8_t b0, r.read_u8());
  if (b0 < kArrayIndexTwoBytes) return std::uint32_t{b0};
  const std::uint32_t high = b0 & kArrayIndexHighMask;
  QV7_TRY(std::uint8_t b1, r.read_u8());
  if (b0 < kArrayIndexFourBytes) return (high << 8) | b1;
  QV7_TRY(std::uint8_t b2, r.read_u8());
  QV7_TRY(std::uint8_t b3, r.read_u8());
  return (high << 24) | (std::uint32_t{b1} << 16) | (std::uint32_t{b2} << 8) | b3;
}

// Scans in list order and returns a pointer into the caller's span, or null when nothing matches,
// so the result must not outlive that storage.
template <class T>
const T* find_tag_in(const Package& package, std::span<const T> tags, std::string_view name,
                     std::uint32_t array_index) {
  for (const T& tag : tags) {
    if (tag.array_index == array_index && ascii_iequals(name_text(package, tag.name), name)) {
      return &tag;
    }
  }
  return nullptr;
}

// Bytes after the index are ignored, and the reference is not checked against the import or export
// table.
std::optional<ObjRef> object_ref_of(Bytes data) {
  Reader r(data);
  auto ref = r.read_compact_index();
  if (!ref.ok()) return std::nullopt;
  return *ref;
}

std::optional<float> f32_of(Bytes data) {
  if (data.size() < 4) return std::nullopt;
  float value;
  std::memcpy(&value, data.data(), sizeof value);  // little-endian host
  return value;
}

}  // namespace

std::string_view tag_type_name(TagType ty) {
  return kTagTypeNames[static_cast<std::size_t>(ty)];
}

PResult<std::optional<Tag>> read_tag(const Package& package, Reader& r) {
  // Taken before anything is read, so the format errors below point at the tag's first byte rather
  // than at the bad field.
  const std::uint64_t start = r.absolute_pos();
  QV7_TRY(std::int32_t name, r.read_compact_index());
  if (!is_name_index(package, name)) {
    return format_error(fmt::format("bad tag name index {} at {:#x}", name, start));
  }
  const std::string_view name_str = name_text(package, static_cast<std::uint32_t>(name));
  if (ascii_iequals(name_str, "None")) return std::optional<Tag>{};

  QV7_TRY(std::uint8_t info, r.read_u8());
  const std::uint8_t type = info & kTypeMask;
  // Type 0 would wrap to 255 in the subtraction below. The mask caps the type at 15, so what
  // remains maps onto the enumerators 0 to 14.
  if (type == 0) {
    return format_error(fmt::format("bad tag type {} for {} at {:#x}", type, name_str, start));
  }
  Tag tag;
  tag.name = static_cast<std::uint32_t>(name);
  tag.ty = static_cast<TagType>(type - 1);
  if (type == kStructTypeOnDisk) {
    QV7_TRY(std::int32_t struct_name, r.read_compact_index());
    if (!is_name_index(package, struct_name)) {
      return format_error(fmt::format("bad struct name index {} at {:#x}", struct_name, start));
    }
    tag.struct_name = static_cast<std::uint32_t>(struct_name);
  }
  // This must run for Bool tags too: an explicit size takes bytes from the stream, and leaving
  // them unread would misplace the next tag.
  QV7_TRY(std::uint32_t size,
          read_value_size(r, static_cast<std::uint8_t>((info >> kSizeCodeShift) & kSizeCodeMask)));
  if (type == kBoolTypeOnDisk) {
    // A Bool's value is its array flag; it has no index and no value bytes.
    tag.bool_value = (info & kArrayFlag) != 0;
    return std::optional<Tag>{tag};
  }
  // Bool tags have already returned, so here the top bit can only mean that an index follows.
  // Without it the index stays 0.
  if (info & kArrayFlag) {
    QV7_TRY(tag.array_index, read_array_index(r));
  }
  QV7_TRY(tag.data, r.read_bytes(size));
  return std::optional<Tag>{tag};
}

PResult<std::vector<Tag>> read_property_list(const Package& package, Reader& r) {
  std::vector<Tag> tags;
  for (;;) {
    QV7_TRY(std::optional<Tag> tag, read_tag(package, r));
    if (!tag) return tags;
    tags.push_back(*tag);
    // Checked after the push, so a list of exactly kMaxPropertyTags tags is accepted and one more
    // fails.
    if (tags.size() > kMaxPropertyTags) return format_error("runaway property list");
  }
}

const Tag* find_tag(const Package& package, std::span<const Tag> tags, std::string_view name,
                    std::uint32_t array_index) {
  return find_tag_in(package, tags, name, array_index);
}

const OwnedTag* find_tag(const Package& package, std::span<const OwnedTag> tags,
                         std::string_view name, std::uint32_t array_index) {
  return find_tag_in(package, tags, name, array_index);
}

bool tag_bool(const Tag* tag) {
  if (!tag) return false;
  if (tag->ty == TagType::Bool) return tag->bool_value;
  return !tag->data.empty() && tag->data[0] != 0;
}

std::optional<ObjRef> tag_object_ref(const Tag& tag) { return object_ref_of(tag.data); }
std::optional<ObjRef> tag_object_ref(const OwnedTag& tag) { return object_ref_of(tag.data); }
std::optional<float> tag_f32(const Tag& tag) { return f32_of(tag.data); }
std::optional<float> tag_f32(const OwnedTag& tag) { return f32_of(tag.data); }

OwnedTag tag_to_owned(const Tag& tag) {
  return OwnedTag{tag.name, tag.ty, tag.struct_name, tag.array_index, tag.bool_value,
                  std::vector<std::uint8_t>(tag.data.begin(), tag.data.end())};
}

std::vector<OwnedTag> tag_to_owned(std::span<const Tag> tags) {
  std::vector<OwnedTag> out;
  out.reserve(tags.size());
  for (const Tag& tag : tags) out.push_back(tag_to_owned(tag));
  return out;
}

}  // namespace qv7::package
