#pragma once
// Debugging text of values and index types, for diagnostics and reports:
// Byte(7), Int(-3), Bool(true), Float(1.5), Str("abc"), Name(Name(12)),
// Object(Some(ObjId(40))), Object(None), Struct([Float(1.0), Float(0.0)]),
// Array([]), Delegate(Some(ObjId(3)), Name(57)), and the bare word Empty.
// Written through core's debug writer, so values nest inside any record and
// have a pretty multi-line form as well.

#include <optional>
#include <string>

#include "core/debug_fmt.h"
#include "script/ids.h"
#include "script/script_error.h"
#include "script/value.h"

namespace qv7::script {

std::string debug_text(const Value& v);
void append_debug(std::string& out, const Value& v);

// Name(12), ObjId(40), StructId(9); an optional index as Some(...) or None.
std::string debug_text(Name name);
std::string debug_text(ObjId id);
std::string debug_text(StructId id);
std::string debug_text(std::optional<ObjId> id);

// A call's result: Ok(<value debug text>) or Err(<error debug text>).
std::string debug_text(const SResult<Value>& result);

// The same forms for the debug writer (found by argument-dependent lookup).
void write_debug(core::DebugWriter& w, const Value& v);
void write_debug(core::DebugWriter& w, Name name);
void write_debug(core::DebugWriter& w, ObjId id);
void write_debug(core::DebugWriter& w, StructId id);

}  // namespace qv7::script
