/*
 * These parsers cut a switch's text at its separators and pass the numeric pieces to the number
 * parsers, optionally trimming them first. Pairs, ranges, sizes and class indexes come from a
 * single split at one character, while the number lists share one template over split_list. Text
 * results are views into the caller's string, so that string must outlive them; numbers are held
 * by value. A missing separator or a bad number gives an empty optional, a default or a dropped
 * piece, depending on the parser.
 */
#include "core/switch_text.h"

#include "core/number_parse.h"
#include "core/text.h"

namespace qv7::core {
namespace {

std::string_view switch_piece(std::string_view piece, Pieces pieces) {
  return pieces == Pieces::Trimmed ? trim_white(piece) : piece;
}

template <class Number, class Parse>
std::vector<Number> parse_number_list(std::string_view text, char separator, Pieces pieces,
                                      Parse parse) {
  std::vector<Number> numbers;
  // The one-character view points at this function's own parameter, which outlives the loop.
  for (std::string_view piece : split_list(text, std::string_view(&separator, 1))) {
    // A dropped piece leaves no gap, so positions can shift: "1,x,3" gives two numbers, with 3 at
    // index 1.
    if (const auto number = parse(switch_piece(piece, pieces))) numbers.push_back(*number);
  }
  return numbers;
}

}  // namespace

std::vector<std::string_view> split_list(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    // After a trailing separator start equals text.size(); the next search then finds nothing and
    // substr(start) yields the empty last piece instead of throwing.
    start = end + 1;
  }
}

std::optional<SplitPair> split_first(std::string_view text, char separator) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  return SplitPair{text.substr(0, at), text.substr(at + 1)};
}

std::optional<SplitPair> split_last(std::string_view text, char separator) {
  const std::size_t at = text.rfind(separator);
  if (at == std::string_view::npos) return std::nullopt;
  return SplitPair{text.substr(0, at), text.substr(at + 1)};
}

std::optional<AtTick> parse_value_at_tick(std::string_view text, AtSign at, Pieces pieces) {
  // For "a@b@7", Last gives the value "a@b" and the tick text "7", while First leaves "b@7" as the
  // tick text.
  const auto parts = at == AtSign::First ? split_first(text, '@') : split_last(text, '@');
  if (!parts) return std::nullopt;
  const auto tick = parse_u32(switch_piece(parts->after, pieces));
  if (!tick) return std::nullopt;
  return AtTick{switch_piece(parts->before, pieces), *tick};
}

std::optional<AtRange> parse_value_at_range(std::string_view text) {
  const auto parts = split_first(text, '@');
  if (!parts) return std::nullopt;
  AtRange range{parts->before, 0, std::nullopt};
  const auto bounds = split_first(parts->after, '-');
  // Without a hyphen all the text after the at-sign is the from: "v@5" covers 5 onwards, and
  // "v@-9" covers 0 to 9. The bounds are not put in order, so "v@9-3" covers no tick.
  range.from = parse_u32(bounds ? bounds->before : parts->after).value_or(0);
  if (bounds) range.to = parse_u32(bounds->after);
  return range;
}

std::vector<float> parse_f32_list(std::string_view text, char separator) {
  return parse_number_list<float>(text, separator, Pieces::AsWritten, parse_f32);
}

std::vector<float> parse_f32_list_trimmed(std::string_view text, char separator) {
  return parse_number_list<float>(text, separator, Pieces::Trimmed, parse_f32);
}

std::vector<std::uint8_t> parse_u8_list_trimmed(std::string_view text, char separator) {
  return parse_number_list<std::uint8_t>(text, separator, Pieces::Trimmed, parse_u8);
}

std::optional<ImageSize> parse_size(std::string_view text) {
  const std::optional<SplitPair> sides = split_first(text, 'x');
  if (!sides) return std::nullopt;
  const std::optional<std::uint32_t> width = parse_u32(sides->before);
  const std::optional<std::uint32_t> height = parse_u32(sides->after);
  if (!width || !height) return std::nullopt;
  return ImageSize{*width, *height};
}

ClassIndex parse_class_index(std::string_view text) {
  const std::optional<SplitPair> parts = split_first(text, ':');
  // A result of index 0 does not tell a missing colon from an index that failed to parse.
  if (!parts) return {text, 0};
  return {parts->before, parse_u64(parts->after).value_or(0)};
}

}  // namespace qv7::core
