/*
 * Renders script values and index types as debug text. The write_debug overloads write into a
 * caller's writer, and the one for Value picks the payload by tag, coming back to itself for
 * struct members. The debug_text overloads hand their argument to core::debug_string, except the
 * one for results, which wraps a finished text in Ok(...) or Err(...).
 */
#include "script/value_debug.h"

namespace qv7::script {

void write_debug(core::DebugWriter& w, Name name) { w.tuple("Name").item(name.index).finish(); }
void write_debug(core::DebugWriter& w, ObjId id) { w.tuple("ObjId").item(id.index).finish(); }
void write_debug(core::DebugWriter& w, StructId id) {
  w.tuple("StructId").item(id.index).finish();
}

void write_debug(core::DebugWriter& w, const Value& v) {
  const ValueTag tag = v.tag();
  // Empty carries no payload, so it leaves before a tuple is opened and prints without
  // parentheses. The Empty case in the switch is therefore never reached.
  if (tag == ValueTag::Empty) {
    w.word(value_tag_name(tag));
    return;
  }
  core::DebugCompound t = w.tuple(value_tag_name(tag));
  switch (tag) {
    case ValueTag::Empty: break;
    case ValueTag::Byte: t.item(v.as_byte()); break;
    case ValueTag::Int: t.item(v.as_int()); break;
    case ValueTag::Bool: t.item(v.as_bool()); break;
    case ValueTag::Float: t.item(v.as_float()); break;
    case ValueTag::Name: t.item(v.as_name()); break;
    case ValueTag::Str: t.item(v.as_str()); break;
    case ValueTag::Object: t.item(v.as_object()); break;
    case ValueTag::Struct:
      // Members are reached only by index through a visitor, so the list is built in a callback on
      // the nested writer and finished there, before the outer tuple closes.
      t.item([&](core::DebugWriter& inner) {
        core::DebugCompound members = inner.list();
        for (std::size_t i = 0; i < v.member_count(); ++i) {
          v.visit_member(i, [&](const Value& m) { members.item(m); });
        }
        members.finish();
      });
      break;
    case ValueTag::Array: t.item(v.as_array()); break;
    case ValueTag::Delegate: t.item(v.delegate_object()).item(v.delegate_function()); break;
  }
  t.finish();
}

void append_debug(std::string& out, const Value& v) {
  core::DebugWriter w(out);
  write_debug(w, v);
}

std::string debug_text(const Value& v) { return core::debug_string(v); }
std::string debug_text(Name name) { return core::debug_string(name); }
std::string debug_text(ObjId id) { return core::debug_string(id); }
std::string debug_text(StructId id) { return core::debug_string(id); }
std::string debug_text(std::optional<ObjId> id) { return core::debug_string(id); }

std::string debug_text(const SResult<Value>& result) {
  if (result.ok()) return "Ok(" + debug_text(*result) + ")";
  return "Err(" + result.error().debug() + ")";
}

}  // namespace qv7::script
