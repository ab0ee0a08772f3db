#pragma once
// Tagged property lists: the self-describing run of tags in which a package
// stores an object's property values, ended by a tag named "None".
//
// Reading does not interpret value bytes; callers that know a property's type
// do (class loading turns tags into script values, asset decoders look up
// single tags such as "DrawScale" with `find_tag`).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "package/package.h"
#include "package/reader.h"

namespace qv7::package {

// The low four bits of a tag's info byte, minus one (0 is invalid on disk).
enum class TagType : std::uint8_t {
  Byte,
  Int,
  Bool,
  Float,
  Object,
  Name,
  String,
  Class,
  Array,
  Struct,
  Vector,
  Rotator,
  Str,
  Map,
  FixedArray,
};

// "Byte", "Int", ... as the enumerators are spelled.
std::string_view tag_type_name(TagType ty);

// One tag as read. `data` is a view into the package's bytes: valid for as
// long as the package lives.
struct Tag {
  std::uint32_t name = 0;  // name-table index, checked at read time
  TagType ty = TagType::Byte;
  std::optional<std::uint32_t> struct_name{};  // Struct tags only
  std::uint32_t array_index = 0;
  bool bool_value = false;  // Bool tags carry their value in the info byte
  Bytes data{};             // empty for Bool tags
};

// A tag that owns its value bytes, for tags that outlive the decoding call.
struct OwnedTag {
  std::uint32_t name = 0;
  TagType ty = TagType::Byte;
  std::optional<std::uint32_t> struct_name{};
  std::uint32_t array_index = 0;
  bool bool_value = false;
  std::vector<std::uint8_t> data{};
};

// Lists longer than this are taken for garbage.
constexpr std::size_t kMaxPropertyTags = 100000;

// Reads one tag; none when the end tag "None" was read (then only its name
// index has been consumed). `reader` must read the package's own bytes so
// that its offsets are file offsets.
PResult<std::optional<Tag>> read_tag(const Package& package, Reader& reader);

// Reads tags up to and including the "None" end tag. An error drops the list
// and leaves the reader where the error was found.
PResult<std::vector<Tag>> read_property_list(const Package& package, Reader& reader);

// The first tag with this name (ASCII case ignored) and array index.
const Tag* find_tag(const Package& package, std::span<const Tag> tags, std::string_view name,
                    std::uint32_t array_index);
const OwnedTag* find_tag(const Package& package, std::span<const OwnedTag> tags,
                         std::string_view name, std::uint32_t array_index);

// The compact index at the start of the data: an object property's ObjRef.
// None when the data is too short or the index malformed.
std::optional<ObjRef> tag_object_ref(const Tag& tag);
std::optional<ObjRef> tag_object_ref(const OwnedTag& tag);

// A flag property's value: a Bool tag's own bit, else a non-zero first data
// byte; false for a missing tag.
bool tag_bool(const Tag* tag);

// The first four data bytes as a little-endian float, when there are four.
std::optional<float> tag_f32(const Tag& tag);
std::optional<float> tag_f32(const OwnedTag& tag);

OwnedTag tag_to_owned(const Tag& tag);
std::vector<OwnedTag> tag_to_owned(std::span<const Tag> tags);

}  // namespace qv7::package
