#pragma once
// The syntax of switch values (see core/env.h for reading them): lists,
// value@tick, value@from-to, number lists and key-code lists. Every switch
// step goes through these so that the same text means the same thing
// everywhere; numbers follow core/number_parse.h.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qv7::core {

// Pieces between the separators, exactly as written (no trimming); the empty
// text gives one empty piece and a trailing separator an empty last piece.
std::vector<std::string_view> split_list(std::string_view text, std::string_view separators);
inline std::vector<std::string_view> split_commas(std::string_view text) {
  return split_list(text, ",");
}
// Lists that accept either separator.
inline std::vector<std::string_view> split_commas_or_semicolons(std::string_view text) {
  return split_list(text, ",;");
}

struct SplitPair {
  std::string_view before;
  std::string_view after;
};
// Split at the first (or last) occurrence of `separator`; nothing when the
// text does not hold it.
std::optional<SplitPair> split_first(std::string_view text, char separator);
std::optional<SplitPair> split_last(std::string_view text, char separator);

// Which at-sign divides a value from its tick: the first lets the tick part
// hold further at-signs, the last lets the value hold them (URLs, tags).
enum class AtSign { First, Last };
// Whether the value and the tick are trimmed of white space before use.
enum class Pieces { AsWritten, Trimmed };

// value@tick, the tick an unsigned 32-bit number: nothing when the at-sign
// is missing or the tick does not parse.
struct AtTick {
  std::string_view value;
  std::uint32_t tick = 0;
};
std::optional<AtTick> parse_value_at_tick(std::string_view text, AtSign at = AtSign::First,
                                          Pieces pieces = Pieces::AsWritten);

// value@from-to or value@from: split at the first at-sign, then at the first
// hyphen after it. A from that does not parse (empty included) is 0; a to
// that is absent or does not parse is none, meaning no end. Nothing when the
// text holds no at-sign. The value is as written; from and to are not
// trimmed.
struct AtRange {
  std::string_view value;
  std::uint32_t from = 0;
  std::optional<std::uint32_t> to;

  bool covers(std::uint32_t tick) const { return tick >= from && (!to || tick <= *to); }
};
std::optional<AtRange> parse_value_at_range(std::string_view text);

// The numbers among the pieces between `separator`s, in order; pieces that
// do not parse as f32 (the empty one included) are dropped. The plain form
// takes pieces as written, so " 2" is dropped; the trimmed form trims each
// piece first.
std::vector<float> parse_f32_list(std::string_view text, char separator);
std::vector<float> parse_f32_list_trimmed(std::string_view text, char separator);

// Key codes: each piece trimmed and read as an unsigned number from 0 to
// 255; other pieces are dropped.
std::vector<std::uint8_t> parse_u8_list_trimmed(std::string_view text, char separator);

// An image size "<width>x<height>": split at the first lower-case x, both
// parts unsigned 32-bit numbers as written (not trimmed). Nothing otherwise;
// a side of 0 reads, and callers that draw decide what it means.
struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};
std::optional<ImageSize> parse_size(std::string_view text);

// "<class>:<index>" or "<class>": the class name as written and the index,
// an unsigned 64-bit number as written; 0 without a colon or when the
// index does not parse. The name points into the text.
struct ClassIndex {
  std::string_view class_name;
  std::uint64_t index = 0;
};
ClassIndex parse_class_index(std::string_view text);

}  // namespace qv7::core
