// Core natives of texts, names, object references and the script log.
// Texts are UTF-8; every position and length a script sees counts
// characters (Unicode scalar values), never bytes.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "core/numeric.h"
#include "core/text.h"
#include "script/core_natives.h"
#include "script/core_operators.h"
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

// A position or count from a script integer: negatives count as 0.
std::size_t non_negative(std::int32_t n) { return n < 0 ? 0 : static_cast<std::size_t>(n); }

// Whether argument i's text is all ASCII, so that its characters are its
// bytes. A text is looked at once: what was found stays with the value, and
// a text borrowed from a variable for the call (the calls of script code
// lend these natives their operands) keeps it there for later calls. Any
// argument but a Str reads as the empty text, which is ASCII.
bool ascii_arg(Vm& vm, Args a, std::size_t i) {
  if (i >= a.size() || !a[i].is(ValueTag::Str)) return true;
  Value& text = a[i];
  if (text.text_form() == TextForm::Unknown) {
    charge_text_work(vm, text.as_str().size());
    text.set_text_form(all_ascii(text.as_str()) ? TextForm::Ascii : TextForm::Wide);
  }
  return text.text_form() == TextForm::Ascii;
}

// A text the natives made, with what is known of its form: part of an ASCII
// text is ASCII, a join is ASCII when both parts are.
Value text_result(Vm& vm, std::string text, bool ascii) {
  charge_text_work(vm, text.size());
  Value v = Value::of_str(std::move(text));
  if (ascii) v.set_text_form(TextForm::Ascii);
  return v;
}

// The form argument i's text is known to have, without looking at it.
TextForm known_form(Args a, std::size_t i) {
  if (i >= a.size() || !a[i].is(ValueTag::Str)) return TextForm::Ascii;
  return a[i].text_form();
}

// The bytes of the text's first n characters, its form known.
std::size_t prefix_bytes(Vm& vm, std::string_view text, bool ascii, std::size_t n) {
  if (ascii) return n < text.size() ? n : text.size();
  const std::size_t bytes = first_chars_bytes(text, n);
  charge_text_work(vm, bytes);
  return bytes;
}

bool joined_ascii(Args a) {
  return known_form(a, 0) == TextForm::Ascii && known_form(a, 1) == TextForm::Ascii;
}

NativeResult concat_str_str(Vm& vm, Self, Args a) {
  const std::string& left = str_arg(a, 0);
  const std::string& right = str_arg(a, 1);
  const std::size_t bytes = left.size() + right.size();
  if (bytes > kMaxJoinedTextBytes) return core::Err{joined_text_too_long(bytes)};
  return text_result(vm, left + right, joined_ascii(a));
}
NativeResult at_str_str(Vm& vm, Self, Args a) {
  const std::string& left = str_arg(a, 0);
  const std::string& right = str_arg(a, 1);
  const std::size_t bytes = left.size() + 1 + right.size();
  if (bytes > kMaxJoinedTextBytes) return core::Err{joined_text_too_long(bytes)};
  return text_result(vm, fmt::format("{} {}", left, right), joined_ascii(a));
}

// Comparisons by bytes, as unsigned values; a prefix comes first. The work
// is the shorter text's bytes at most.

int compare_texts(Vm& vm, Args a) {
  const std::string& left = str_arg(a, 0);
  const std::string& right = str_arg(a, 1);
  charge_text_work(vm, left.size() < right.size() ? left.size() : right.size());
  return left.compare(right);
}

NativeResult less_str_str(Vm& vm, Self, Args a) { return Value::of_bool(compare_texts(vm, a) < 0); }
NativeResult greater_str_str(Vm& vm, Self, Args a) {
  return Value::of_bool(compare_texts(vm, a) > 0);
}
NativeResult less_equal_str_str(Vm& vm, Self, Args a) {
  return Value::of_bool(compare_texts(vm, a) <= 0);
}
NativeResult greater_equal_str_str(Vm& vm, Self, Args a) {
  return Value::of_bool(compare_texts(vm, a) >= 0);
}
// Texts of different lengths differ without a byte read.
bool same_texts(Vm& vm, Args a) {
  const std::string& left = str_arg(a, 0);
  const std::string& right = str_arg(a, 1);
  if (left.size() != right.size()) return false;
  charge_text_work(vm, left.size());
  return left == right;
}

NativeResult equal_equal_str_str(Vm& vm, Self, Args a) { return Value::of_bool(same_texts(vm, a)); }
NativeResult not_equal_str_str(Vm& vm, Self, Args a) { return Value::of_bool(!same_texts(vm, a)); }
// Lower-cases only, so "Straße" and "STRASSE" stay different.
NativeResult complement_equal_str_str(Vm& vm, Self, Args a) {
  const std::string& left = str_arg(a, 0);
  const std::string& right = str_arg(a, 1);
  charge_text_work(vm, left.size() + right.size());
  return Value::of_bool(unicode_lower(left) == unicode_lower(right));
}

NativeResult len(Vm& vm, Self, Args a) {
  const std::string& s = str_arg(a, 0);
  if (ascii_arg(vm, a, 0)) return Value::of_int(count_value(s.size()));
  charge_text_work(vm, s.size());
  return Value::of_int(count_value(count_chars(s)));
}

// A case-sensitive substring search by bytes; the found byte position is then
// reported in characters. An empty needle is found at 0.
NativeResult in_str(Vm& vm, Self, Args a) {
  const std::string& s = str_arg(a, 0);
  const std::string& t = str_arg(a, 1);
  const std::size_t at = find_bytes(s, t);
  if (at == std::string::npos) {
    charge_text_work(vm, s.size() + t.size());
    return Value::of_int(-1);
  }
  charge_text_work(vm, at + 2 * t.size());
  // The characters before the match, counted as that prefix alone would
  // count them (a match may begin inside a character of the whole text).
  if (known_form(a, 0) == TextForm::Ascii) return Value::of_int(count_value(at));
  charge_text_work(vm, at);
  return Value::of_int(count_value(count_chars(std::string_view(s).substr(0, at))));
}

// How many characters Mid takes: all that remain when the count is omitted
// (`all`); a count of a non-numeric kind takes none.
std::size_t mid_count(const Value& count, std::size_t all) {
  switch (count.tag()) {
    case ValueTag::Empty: return all;
    case ValueTag::Int:
    case ValueTag::Float:
    case ValueTag::Byte:
    case ValueTag::Bool: return non_negative(arg_int(count));
    default: return 0;
  }
}

NativeResult mid(Vm& vm, Self, Args a) {
  const std::string_view s = str_arg(a, 0);
  const bool ascii = ascii_arg(vm, a, 0);
  const std::size_t start = prefix_bytes(vm, s, ascii, non_negative(int_arg(a, 1)));
  const std::string_view rest = s.substr(start);
  const std::size_t count = mid_count(native_arg(a, 2), rest.size());
  return text_result(vm, std::string(rest.substr(0, prefix_bytes(vm, rest, ascii, count))), ascii);
}

NativeResult left(Vm& vm, Self, Args a) {
  const std::string_view s = str_arg(a, 0);
  const bool ascii = ascii_arg(vm, a, 0);
  const std::size_t bytes = prefix_bytes(vm, s, ascii, non_negative(int_arg(a, 1)));
  return text_result(vm, std::string(s.substr(0, bytes)), ascii);
}

NativeResult right(Vm& vm, Self, Args a) {
  const std::string_view s = str_arg(a, 0);
  const std::size_t n = non_negative(int_arg(a, 1));
  const bool ascii = ascii_arg(vm, a, 0);
  std::size_t length = s.size();
  if (!ascii) {
    charge_text_work(vm, s.size());
    length = count_chars(s);
  }
  const std::size_t start = prefix_bytes(vm, s, ascii, length > n ? length - n : 0);
  return text_result(vm, std::string(s.substr(start)), ascii);
}

// Upper-casing may lengthen a text (one character can map to three).
NativeResult caps(Vm& vm, Self, Args a) {
  const std::string& s = str_arg(a, 0);
  charge_text_work(vm, s.size());
  std::string upper = unicode_upper(s);
  if (upper.size() > kMaxJoinedTextBytes) return core::Err{joined_text_too_long(upper.size())};
  return text_result(vm, std::move(upper), known_form(a, 0) == TextForm::Ascii);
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
  const std::string_view s = str_arg(a, 0);
  const std::vector<char32_t> first = text_chars(s.substr(0, first_chars_bytes(s, 1)));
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
  const std::string& message = str_arg(a, 0);
  // The line keeps no more of a long text than its start.
  charge_text_work(vm, std::min(message.size(), core::kLogLineBytes));
  push_script_log(vm, core::log_line(fmt::format("{}: ", tag_text), message));
  return Value();
}

NativeResult warn_message(Vm& vm, Self, Args a) {
  if (vm_script_log_full(vm)) return Value();
  const std::string& message = str_arg(a, 0);
  // The line keeps no more of a long text than its start.
  charge_text_work(vm, std::min(message.size(), core::kLogLineBytes));
  push_script_log(vm, core::log_line("ScriptWarning: ", message));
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

SResult<void> append_joined_text(Vm& vm, Value& target, const Value& tail) {
  const std::string& right = arg_str(tail);
  const TextForm right_form = tail.is(ValueTag::Str) ? tail.text_form() : TextForm::Ascii;
  const std::size_t bytes = arg_str(target).size() + right.size();
  if (bytes > kMaxJoinedTextBytes) return core::Err{joined_text_too_long(bytes)};
  charge_text_work(vm, right.size());
  if (!target.is(ValueTag::Str)) {
    // Nothing to keep: the join is the tail's text alone (a copy of it, as
    // `tail` may be this very value).
    Value text = Value::of_str(right);
    text.set_text_form(right_form);
    target = std::move(text);
    return {};
  }
  target.append_str(right, right_form);
  return {};
}

TextNative core_text_native_of(NativeFn handler) {
  if (handler == concat_str_str) return TextNative::Join;
  for (const NativeEntry& entry : kTextNatives) {
    if (entry.fn == handler) return TextNative::Reader;
  }
  return TextNative::None;
}

}  // namespace qv7::script
