#include "world/config/property_text.h"

#include <charconv>
#include <limits>
#include <string>

#include "core/numeric.h"
#include "core/text.h"
#include "script/memory_budget.h"
#include "script/vm.h"
#include "world/lib/class_path.h"

namespace qv7::world {

using script::PropertyKindTag;
using script::PropertyType;
using script::Value;
using script::Vm;

namespace {

// Struct and array types nest; texts deeper than this give nothing.
constexpr int kMaxPropertyTextDepth = 64;

// A list gives at most as many elements as a script's dynamic array holds.
constexpr std::size_t kMaxPropertyTextElements = 1'048'576;

// One parse: the runtime, and whether a value was refused because making it
// would pass the script memory budget. A short text can ask for a great
// deal ("(),(),..." for an array of a struct with thousands of members), so
// each piece is asked for before it is made, and the first refusal ends
// the parse with nothing.
struct TextParse {
  Vm& vm;
  bool over_budget = false;

  bool room_for(std::uint64_t bytes) {
    if (!over_budget && !script::script_memory_fits(bytes)) over_budget = true;
    return !over_budget;
  }
};

// The leading decimal number: an optional sign, then digits with at most one
// point, at least one digit. Whatever follows is ignored.
std::optional<double> leading_decimal(std::string_view text) {
  std::size_t at = 0;
  const bool negative = core::take_sign(text, at);
  const std::size_t start = at;
  bool point = false;
  bool digits = false;
  bool whole_part_nonzero = false;
  for (; at < text.size(); ++at) {
    if (core::ascii_digit(text[at])) {
      digits = true;
      if (!point && text[at] != '0') whole_part_nonzero = true;
    } else if (text[at] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] =
      std::from_chars(text.data() + start, text.data() + at, value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    // Hundreds of digits: past the double range, or below its smallest value.
    value = whole_part_nonzero ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != text.data() + at) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<bool> bool_from_text(std::string_view text) {
  const std::string lower = core::ascii_lower(text);
  if (lower == "1" || lower == "on" || lower == "yes" || lower == "true") return true;
  if (lower == "0" || lower == "no" || lower == "off" || lower == "false") return false;
  return std::nullopt;
}

bool text_has_surrounding(std::string_view text, char open, char close) {
  return text.size() >= 2 && text.front() == open && text.back() == close;
}

std::string_view text_without_quotes(std::string_view text) {
  return text_has_surrounding(text, '"', '"') ? text.substr(1, text.size() - 2) : text;
}

std::string_view name_text_part(std::string_view text) {
  text = text_without_quotes(text);
  std::size_t end = std::min(core::find_white_space(text), text.find_first_of("),"));
  return text.substr(0, std::min(end, text.size()));
}

// Class'Pkg.Name' gives the part between the first and the last single
// quote; anything else loses one pair of surrounding double quotes.
std::string_view object_path_part(std::string_view text) {
  const std::size_t first = text.find('\'');
  const std::size_t last = text.rfind('\'');
  if (first != std::string_view::npos && last != first)
    return text.substr(first + 1, last - first - 1);
  return text_without_quotes(text);
}

std::optional<Value> parse_typed_text(TextParse& parse, const PropertyType& type,
                                      std::string_view raw, int depth);

std::optional<Value> parse_list_text(TextParse& parse, const PropertyType& element,
                                     std::string_view text, int depth) {
  if (text_has_surrounding(text, '(', ')')) text = text.substr(1, text.size() - 2);
  std::vector<Value> elements;
  for (std::string_view piece : split_top_level_commas(text)) {
    std::optional<Value> value = parse_typed_text(parse, element, piece, depth + 1);
    if (parse.over_budget) return std::nullopt;
    if (!value) continue;
    if (elements.size() == kMaxPropertyTextElements) return std::nullopt;
    if (elements.size() == elements.capacity() &&
        !parse.room_for(2 * (elements.size() + 1) * sizeof(Value))) {
      return std::nullopt;
    }
    elements.push_back(std::move(*value));
  }
  return Value::of_array(std::move(elements));
}

std::optional<Value> parse_struct_text(TextParse& parse, script::EntryIndex struct_entry,
                                       std::string_view text, int depth) {
  Vm& vm = parse.vm;
  if (!text_has_surrounding(text, '(', ')')) return std::nullopt;
  const std::vector<Value>& defaults = vm.db.entry(struct_entry).defaults;
  if (!parse.room_for(script::copy_charge(defaults))) return std::nullopt;
  std::vector<Value> members = defaults;
  for (std::string_view piece : split_top_level_commas(text.substr(1, text.size() - 2))) {
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    const std::optional<script::Name> name =
        vm.db.find_name(core::trim_white(piece.substr(0, equals)));
    if (!name) continue;
    const script::PropertyRecord* found = vm.db.entry_property(struct_entry, *name);
    if (found == nullptr) continue;
    // Copied: parsing a member may load classes and move the entry table.
    const script::PropertyRecord member = *found;
    std::optional<Value> value =
        parse_typed_text(parse, member.type, piece.substr(equals + 1), depth + 1);
    if (parse.over_budget) return std::nullopt;
    if (value && member.slot < members.size())
      members[static_cast<std::size_t>(member.slot)] = std::move(*value);
  }
  return Value::of_struct(std::move(members));
}

// What a name costs the name table at most: its text three times over and
// the entries' own share.
constexpr std::uint64_t kNameTextCopies = 3;
constexpr std::uint64_t kNameEntryShare = 256;

std::optional<Value> parse_typed_text(TextParse& parse, const PropertyType& type,
                                      std::string_view raw, int depth) {
  Vm& vm = parse.vm;
  if (depth > kMaxPropertyTextDepth) return std::nullopt;
  const std::string_view text = core::trim_white(raw);
  switch (type.tag) {
    case PropertyKindTag::Byte: {
      const std::optional<double> number = leading_decimal(text);
      if (!number) return std::nullopt;
      constexpr double kByteMax = 255.0;
      const double clamped = *number < 0.0 ? 0.0 : (*number > kByteMax ? kByteMax : *number);
      return Value::of_byte(static_cast<std::uint8_t>(clamped));
    }
    case PropertyKindTag::Int: {
      const std::optional<double> number = leading_decimal(text);
      if (!number) return std::nullopt;
      return Value::of_int(core::float_to_int_saturating(*number));
    }
    case PropertyKindTag::Float: {
      const std::optional<double> number = leading_decimal(text);
      if (!number) return std::nullopt;
      return Value::of_float(static_cast<float>(*number));
    }
    case PropertyKindTag::Bool: {
      const std::optional<bool> flag = bool_from_text(text);
      if (!flag) return std::nullopt;
      return Value::of_bool(*flag);
    }
    case PropertyKindTag::Name: {
      const std::string_view name = name_text_part(text);
      if (!parse.room_for(kNameTextCopies * name.size() + kNameEntryShare)) return std::nullopt;
      return Value::of_name(vm.db.intern_name(name));
    }
    case PropertyKindTag::Str: {
      const std::string_view str = text_without_quotes(text);
      if (!parse.room_for(str.size() + 1)) return std::nullopt;
      return Value::of_str(std::string(str));
    }
    case PropertyKindTag::Object:
    case PropertyKindTag::Class: {
      const std::string_view path = object_path_part(text);
      if (path.empty() || core::ascii_iequals(path, "none")) return Value::none_object();
      const std::optional<script::ObjId> object = load_class_by_path(vm, path);
      if (!object) return std::nullopt;
      return Value::of_object(object);
    }
    case PropertyKindTag::Array:
    case PropertyKindTag::FixedArray:
      return parse_list_text(parse, type.element_type(), text, depth);
    case PropertyKindTag::Struct: return parse_struct_text(parse, type.struct_id.index, text, depth);
    case PropertyKindTag::Pointer:
    case PropertyKindTag::Map:
    case PropertyKindTag::Delegate: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Value> parse_property_text(Vm& vm, const script::PropertyRecord& property,
                                         std::string_view text, bool* over_budget) {
  // Copied: parsing may load classes, which moves the records of the table
  // `property` may point into.
  const PropertyType type = property.type;
  TextParse parse{vm};
  std::optional<Value> value = parse_typed_text(parse, type, text, 0);
  if (over_budget != nullptr) *over_budget = parse.over_budget;
  if (parse.over_budget) return std::nullopt;
  return value;
}

std::vector<std::string_view> split_top_level_commas(std::string_view text) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::int64_t depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '(') {
      ++depth;
    } else if (!quoted && c == ')') {
      --depth;
    } else if (!quoted && depth == 0 && c == ',') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace qv7::world
