/*
 * Appends debug text to a caller's string, in a one-line or an indented layout. A compound holds
 * back its opener until the first item begins, so an empty one can still print as a bare name or
 * an empty pair of brackets. Each item is begun, written and ended in that order, and the closer
 * comes from a final finish call. Nesting works through the writer's depth, which is raised while
 * an item's value is being written.
 */
#include "core/debug_fmt.h"

#include <fmt/format.h>

#include "core/debug_text.h"
#include "core/float_text.h"

namespace qv7::core {
namespace {

constexpr int kIndentWidth = 4;

void indent(std::string& out, int depth) {
  out.append(static_cast<std::size_t>(depth * kIndentWidth), ' ');
}

char opener(DebugCompound::Kind kind) {
  switch (kind) {
    case DebugCompound::Kind::Record:
    case DebugCompound::Kind::Map:
      return '{';
    case DebugCompound::Kind::Tuple:
      return '(';
    case DebugCompound::Kind::List:
      return '[';
  }
  return '(';
}

char closer(DebugCompound::Kind kind) {
  switch (kind) {
    case DebugCompound::Kind::Record:
    case DebugCompound::Kind::Map:
      return '}';
    case DebugCompound::Kind::Tuple:
      return ')';
    case DebugCompound::Kind::List:
      return ']';
  }
  return ')';
}

}  // namespace

// Captures the depth but writes nothing, since only the first item or finish can tell whether an
// opener is needed.
DebugCompound::DebugCompound(DebugWriter& writer, Kind kind)
    : writer_(writer), kind_(kind), depth_(writer.depth_) {}

void DebugCompound::begin_item(std::string_view name) {
  std::string& out = writer_.out_;
  const bool record = kind_ == Kind::Record;
  if (count_ == 0) {
    // A record's brace stands apart from its name; a tuple's parenthesis
    // and a list's bracket do not.
    if (record) out += ' ';
    out += opener(kind_);
    if (writer_.pretty_) {
      out += '\n';
    } else if (record) {
      out += ' ';
    }
  } else if (!writer_.pretty_) {
    // The one-line form puts its comma before an item, so none trails the last; the pretty form
    // adds one after every item in end_item.
    out += ", ";
  }
  // At depth 0 items stand 4 blanks in; a compound opened inside one captures depth 1, so its
  // items get 8 and its closer 4.
  if (writer_.pretty_) indent(out, depth_ + 1);
  // Tuple and list items and map entries pass an empty name; a map key is written as a value,
  // followed by key_separator.
  if (!name.empty()) {
    out += name;
    out += ": ";
  }
  // A compound opened by the value reads this depth in its constructor, so it must be set before
  // the value is written.
  writer_.depth_ = depth_ + 1;
  ++count_;
}

void DebugCompound::key_separator() { writer_.out_ += ": "; }

void DebugCompound::end_item() {
  writer_.depth_ = depth_;
  if (writer_.pretty_) writer_.out_ += ",\n";
}

void DebugCompound::finish() {
  std::string& out = writer_.out_;
  if (count_ == 0) {
    // Records and tuples without items print their name alone.
    if (kind_ == Kind::List) out += "[]";
    if (kind_ == Kind::Map) out += "{}";
    return;
  }
  if (writer_.pretty_) {
    indent(out, depth_);
  } else if (kind_ == Kind::Record) {
    // Matches the blank that begin_item put after a record's brace; a one-line map gets neither.
    out += ' ';
  }
  out += closer(kind_);
}

void DebugWriter::signed_integer(std::int64_t value) {
  fmt::format_to(std::back_inserter(out_), "{}", value);
}

void DebugWriter::unsigned_integer(std::uint64_t value) {
  fmt::format_to(std::back_inserter(out_), "{}", value);
}

void DebugWriter::boolean(bool value) { out_ += value ? "true" : "false"; }

void DebugWriter::f32(float value) { append_float_debug(out_, value); }

void DebugWriter::f64(double value) { out_ += float_debug(value); }

void DebugWriter::text(std::string_view value) { append_quoted(out_, value); }

void DebugWriter::word(std::string_view value) { out_ += value; }

DebugCompound DebugWriter::record(std::string_view name) {
  // The name goes out before any item, so a record that stays empty needs nothing more from
  // finish.
  out_ += name;
  return DebugCompound(*this, DebugCompound::Kind::Record);
}

DebugCompound DebugWriter::tuple(std::string_view name) {
  out_ += name;
  return DebugCompound(*this, DebugCompound::Kind::Tuple);
}

DebugCompound DebugWriter::list() { return DebugCompound(*this, DebugCompound::Kind::List); }

DebugCompound DebugWriter::map() { return DebugCompound(*this, DebugCompound::Kind::Map); }

}  // namespace qv7::core
