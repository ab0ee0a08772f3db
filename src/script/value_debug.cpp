#include "script/value_debug.h"

#include <fmt/format.h>

#include "core/debug_text.h"
#include "core/float_text.h"

namespace qv7::script {
namespace {

void append_object(std::string& out, std::optional<ObjId> id) {
  if (id) {
    fmt::format_to(std::back_inserter(out), "Some(ObjId({}))", id->index);
  } else {
    out += "None";
  }
}

void append_list(std::string& out, const std::vector<Value>& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) out += ", ";
    append_debug(out, list[i]);
  }
  out += ']';
}

}  // namespace

void append_debug(std::string& out, const Value& v) {
  const ValueTag tag = v.tag();
  out += value_tag_name(tag);
  if (tag == ValueTag::Empty) return;
  out += '(';
  switch (tag) {
    case ValueTag::Empty: break;
    case ValueTag::Byte: fmt::format_to(std::back_inserter(out), "{}", v.as_byte()); break;
    case ValueTag::Int: fmt::format_to(std::back_inserter(out), "{}", v.as_int()); break;
    case ValueTag::Bool: out += v.as_bool() ? "true" : "false"; break;
    case ValueTag::Float: core::append_float_debug(out, v.as_float()); break;
    case ValueTag::Name:
      fmt::format_to(std::back_inserter(out), "Name({})", v.as_name().index);
      break;
    case ValueTag::Str: core::append_quoted(out, v.as_str()); break;
    case ValueTag::Object: append_object(out, v.as_object()); break;
    case ValueTag::Struct:
      out += '[';
      for (std::size_t i = 0; i < v.member_count(); ++i) {
        if (i != 0) out += ", ";
        v.visit_member(i, [&](const Value& m) { append_debug(out, m); });
      }
      out += ']';
      break;
    case ValueTag::Array: append_list(out, v.as_array()); break;
    case ValueTag::Delegate:
      append_object(out, v.delegate_object());
      fmt::format_to(std::back_inserter(out), ", Name({})", v.delegate_function().index);
      break;
  }
  out += ')';
}

std::string debug_text(const Value& v) {
  std::string out;
  append_debug(out, v);
  return out;
}

std::string debug_text(Name name) { return fmt::format("Name({})", name.index); }
std::string debug_text(ObjId id) { return fmt::format("ObjId({})", id.index); }
std::string debug_text(StructId id) { return fmt::format("StructId({})", id.index); }

std::string debug_text(std::optional<ObjId> id) {
  std::string out;
  append_object(out, id);
  return out;
}

}  // namespace qv7::script
