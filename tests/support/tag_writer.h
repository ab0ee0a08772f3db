#pragma once
// Writes tagged property lists byte for byte: every tag type, every size code
// (fixed sizes and the explicit byte, u16 and u32 sizes) and every array-index
// form, plus the malformed variants tests need (type 0, lying sizes).

#include <cstdint>
#include <optional>
#include <vector>

#include "support/byte_writer.h"

namespace qv7::testing {

// Tag types as they are stored on disk (the info byte's low four bits).
namespace tag_type {
constexpr std::uint8_t kInvalid = 0;
constexpr std::uint8_t kByte = 1;
constexpr std::uint8_t kInt = 2;
constexpr std::uint8_t kBool = 3;
constexpr std::uint8_t kFloat = 4;
constexpr std::uint8_t kObject = 5;
constexpr std::uint8_t kName = 6;
constexpr std::uint8_t kString = 7;
constexpr std::uint8_t kClass = 8;
constexpr std::uint8_t kArray = 9;
constexpr std::uint8_t kStruct = 10;
constexpr std::uint8_t kVector = 11;
constexpr std::uint8_t kRotator = 12;
constexpr std::uint8_t kStr = 13;
constexpr std::uint8_t kMap = 14;
constexpr std::uint8_t kFixedArray = 15;
}  // namespace tag_type

// How an array index is written: the shortest form for its value, or a
// forced width of 1, 2 or 4 bytes.
enum class IndexForm { Shortest, One, Two, Four };

struct TagSpec {
  std::int32_t name = 0;  // name index
  std::uint8_t type = tag_type::kInt;
  ByteVec data{};                            // value bytes (ignored for Bool)
  std::optional<std::int32_t> struct_name{};  // written for type Struct
  // Written with the array flag when set. For Bool tags the flag is the value.
  std::optional<std::uint32_t> array_index{};
  IndexForm index_form = IndexForm::Shortest;
  bool bool_value = false;
  // Size code 0..7; by default the fixed code when the data size has one,
  // else 5, 6 or 7 by magnitude (Bool tags default to code 0).
  std::optional<std::uint8_t> size_code{};
  // For codes 5..7: the size written in place of the data's true size.
  std::optional<std::uint32_t> size_lie{};
};

// The size code a tag with `n` value bytes gets by default.
std::uint8_t default_size_code(std::size_t n);

// Appends one tag.
void write_tag(ByteWriter& w, const TagSpec& tag);

// Appends an array index in the given form (the value must fit it).
void write_array_index(ByteWriter& w, std::uint32_t index, IndexForm form);

// A whole list: the tags, then the end tag's name index.
ByteVec property_list(const std::vector<TagSpec>& tags, std::int32_t none_name);

// Shorthands for value bytes.
ByteVec le_i32(std::int32_t v);
ByteVec le_f32(float v);

}  // namespace qv7::testing
