#pragma once
// Debugging text of values and index types, for diagnostics and reports:
// Byte(7), Int(-3), Bool(true), Float(1.5), Str("abc"), Name(Name(12)),
// Object(Some(ObjId(40))), Object(None), Struct([Float(1.0), Float(0.0)]),
// Array([]), Delegate(Some(ObjId(3)), Name(57)), and the bare word Empty.

#include <optional>
#include <string>

#include "script/ids.h"
#include "script/value.h"

namespace qv7::script {

std::string debug_text(const Value& v);
void append_debug(std::string& out, const Value& v);

// Name(12), ObjId(40), StructId(9); an optional index as Some(...) or None.
std::string debug_text(Name name);
std::string debug_text(ObjId id);
std::string debug_text(StructId id);
std::string debug_text(std::optional<ObjId> id);

}  // namespace qv7::script
