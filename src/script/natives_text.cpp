// Core natives of texts, names, object references and the script log.
// Texts are UTF-8; every position and length a script sees counts
// characters (Unicode scalar values), never bytes.

#include <cstdint>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "core/numeric.h"
#include "core/text.h"
#include "script/core_natives.h"
#include "script/joined_text.h"
#include "script/native_args.h"
#include "script/script_text.h"
#include "script/unicode_case.h"
#include "script/vm_access.h"

namespace qv7::script {
namespace {

using Self = std::optional<ObjId>;
using Args = std::span<Value>;

constexpr std::string_view kDefaultLogTag = "ScriptLog";
constexpr char32_t kLastScalar = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

const std::string& str_arg(std::span<const Value> args, std::size_t i) {
  return arg_str(native_arg(args, i));
}

// A character count as a script integer (texts never come near 2^31
// characters, but a count must not wrap negative if one did).
std::int32_t count_value(std::size_t n) {
  constexpr auto kMax = static_cast<std::size_t>(core::kIntMax);
  return static_cast<std::int32_t>(n < kMax ? n : kMax);
}

std::size_t char_count(std::string_view text) { return text_chars(text).size(); }

// A position or count from a script integer: negatives count as 0.
std::size_t non_negative(std::int32_t n) { return n < 0 ? 0 : static_cast<std::size_t>(n); }

// The text from character `start` on (empty when the text is shorter). The
// bytes are kept as they are, so slicing never rewrites the text.
std::string_view skip_chars(std::string_view text, std::size_t start) {
  return text.substr(first_chars(text, start).size());
}

NativeResult concat_str_str(Vm&, Self, Args a) {
  const std::string& left = str_arg(a, 0);
  const std::string& right = str_arg(a, 1);
  const std::size_t bytes = left.size() + right.size();
  if (bytes > kMaxJoinedTextBytes) return core::Err{joined_text_too_long(bytes)};
  return Value::of_str(left + right);
}
NativeResult at_str_str(Vm&, Self, Args a) {
  const std::string& left = str_arg(a, 0);
  const std::string& right = str_arg(a, 1);
  const std::size_t bytes = left.size() + 1 + right.size();
  if (bytes > kMaxJoinedTextBytes) return core::Err{joined_text_too_long(bytes)};
  return Value::of_str(fmt::format("{} {}", left, right));
}

// Comparisons by bytes, as unsigned values; a prefix comes first.

NativeResult less_str_str(Vm&, Self, Args a) {
  return Value::of_bool(str_arg(a, 0).compare(str_arg(a, 1)) < 0);
}
NativeResult greater_str_str(Vm&, Self, Args a) {
  return Value::of_bool(str_arg(a, 0).compare(str_arg(a, 1)) > 0);
}
NativeResult less_equal_str_str(Vm&, Self, Args a) {
  return Value::of_bool(str_arg(a, 0).compare(str_arg(a, 1)) <= 0);
}
NativeResult greater_equal_str_str(Vm&, Self, Args a) {
  return Value::of_bool(str_arg(a, 0).compare(str_arg(a, 1)) >= 0);
}
NativeResult equal_equal_str_str(Vm&, Self, Args a) {
  return Value::of_bool(str_arg(a, 0) == str_arg(a, 1));
}
NativeResult not_equal_str_str(Vm&, Self, Args a) {
  return Value::of_bool(str_arg(a, 0) != str_arg(a, 1));
}
// Lower-cases only, so "Straße" and "STRASSE" stay different.
NativeResult complement_equal_str_str(Vm&, Self, Args a) {
  return Value::of_bool(unicode_lower(str_arg(a, 0)) == unicode_lower(str_arg(a, 1)));
}

NativeResult len(Vm&, Self, Args a) {
  return Value::of_int(count_value(char_count(str_arg(a, 0))));
}

// A case-sensitive substring search by bytes; the found byte position is then
// reported in characters. An empty needle is found at 0.
NativeResult in_str(Vm&, Self, Args a) {
  const std::string& s = str_arg(a, 0);
  const std::size_t at = s.find(str_arg(a, 1));
  if (at == std::string::npos) return Value::of_int(-1);
  return Value::of_int(count_value(char_count(std::string_view(s).substr(0, at))));
}

// How many characters Mid takes: all of them when the count is omitted; a
// count of a non-numeric kind takes none.
std::size_t mid_count(const Value& count, std::size_t length) {
  switch (count.tag()) {
    case ValueTag::Empty: return length;
    case ValueTag::Int:
    case ValueTag::Float:
    case ValueTag::Byte:
    case ValueTag::Bool: return non_negative(arg_int(count));
    default: return 0;
  }
}

NativeResult mid(Vm&, Self, Args a) {
  const std::string& s = str_arg(a, 0);
  const std::size_t start = non_negative(int_arg(a, 1));
  const std::size_t count = mid_count(native_arg(a, 2), char_count(s));
  return Value::of_str(first_chars(skip_chars(s, start), count));
}

NativeResult left(Vm&, Self, Args a) {
  return Value::of_str(first_chars(str_arg(a, 0), non_negative(int_arg(a, 1))));
}

NativeResult right(Vm&, Self, Args a) {
  const std::string& s = str_arg(a, 0);
  const std::size_t n = non_negative(int_arg(a, 1));
  const std::size_t length = char_count(s);
  return Value::of_str(std::string(skip_chars(s, length > n ? length - n : 0)));
}

// Upper-casing may lengthen a text (one character can map to three).
NativeResult caps(Vm&, Self, Args a) {
  std::string upper = unicode_upper(str_arg(a, 0));
  if (upper.size() > kMaxJoinedTextBytes) return core::Err{joined_text_too_long(upper.size())};
  return Value::of_str(std::move(upper));
}

// One character by its code; a code that is no Unicode scalar value (a
// surrogate, above U+10FFFF, negative) gives the empty text. Code 0 gives a
// text holding U+0000.
NativeResult chr(Vm&, Self, Args a) {
  const auto code = static_cast<std::uint32_t>(int_arg(a, 0));
  std::string out;
  if (code <= kLastScalar && (code < kFirstSurrogate || code > kLastSurrogate)) {
    core::append_utf8(out, static_cast<char32_t>(code));
  }
  return Value::of_str(std::move(out));
}

NativeResult asc(Vm&, Self, Args a) {
  const std::vector<char32_t> first = text_chars(first_chars(str_arg(a, 0), 1));
  return Value::of_int(first.empty() ? 0 : static_cast<std::int32_t>(first.front()));
}

NativeResult equal_equal_name_name(Vm&, Self, Args a) {
  return Value::of_bool(arg_name(native_arg(a, 0)) == arg_name(native_arg(a, 1)));
}
NativeResult not_equal_name_name(Vm&, Self, Args a) {
  return Value::of_bool(arg_name(native_arg(a, 0)) != arg_name(native_arg(a, 1)));
}

// The object a reference names when that object still exists; references to
// destroyed objects behave as references to none.
std::optional<ObjId> live_object(Vm& vm, const Value& v) {
  if (!v.is(ValueTag::Object)) return std::nullopt;
  const std::optional<ObjId> id = v.as_object();
  if (!id || !vm_object_live(vm, *id)) return std::nullopt;
  return id;
}

bool objects_equal(Vm& vm, Args a) {
  return live_object(vm, native_arg(a, 0)) == live_object(vm, native_arg(a, 1));
}

NativeResult equal_equal_object_object(Vm& vm, Self, Args a) {
  return Value::of_bool(objects_equal(vm, a));
}
NativeResult not_equal_object_object(Vm& vm, Self, Args a) {
  return Value::of_bool(!objects_equal(vm, a));
}

// "Tag: message", the tag being "ScriptLog" unless a name other than None
// is given. Both log natives obey the script log's cap like every other
// writer, so a script that logs every tick cannot grow memory without end.
NativeResult log_message(Vm& vm, Self, Args a) {
  // A script may log without end: no line to make once the log is full.
  if (vm_script_log_full(vm)) return Value();
  const Value& tag = native_arg(a, 1);
  std::string_view tag_text = kDefaultLogTag;
  if (tag.is(ValueTag::Name) && !tag.as_name().is_none()) {
    tag_text = vm_names(vm).text_or_bad(tag.as_name());
  }
  push_script_log(vm, core::log_line(fmt::format("{}: ", tag_text), str_arg(a, 0)));
  return Value();
}

NativeResult warn_message(Vm& vm, Self, Args a) {
  if (vm_script_log_full(vm)) return Value();
  push_script_log(vm, core::log_line("ScriptWarning: ", str_arg(a, 0)));
  return Value();
}

constexpr NativeEntry kTextNatives[] = {
    {"Object.Concat_StrStr", concat_str_str},
    {"Object.At_StrStr", at_str_str},
    {"Object.Less_StrStr", less_str_str},
    {"Object.Greater_StrStr", greater_str_str},
    {"Object.LessEqual_StrStr", less_equal_str_str},
    {"Object.GreaterEqual_StrStr", greater_equal_str_str},
    {"Object.EqualEqual_StrStr", equal_equal_str_str},
    {"Object.NotEqual_StrStr", not_equal_str_str},
    {"Object.ComplementEqual_StrStr", complement_equal_str_str},
    {"Object.Len", len},
    {"Object.InStr", in_str},
    {"Object.Mid", mid},
    {"Object.Left", left},
    {"Object.Right", right},
    {"Object.Caps", caps},
    {"Object.Chr", chr},
    {"Object.Asc", asc},
    {"Object.EqualEqual_NameName", equal_equal_name_name},
    {"Object.NotEqual_NameName", not_equal_name_name},
    {"Object.EqualEqual_ObjectObject", equal_equal_object_object},
    {"Object.NotEqual_ObjectObject", not_equal_object_object},
    {"Object.Log", log_message},
    {"Object.Warn", warn_message},
};

}  // namespace

std::span<const NativeEntry> text_natives() { return kTextNatives; }

}  // namespace qv7::script
