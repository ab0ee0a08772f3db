#pragma once
// The structured (debug) form of the package object model, as the dump and
// the bytecode listing print it: records with their fields in declaration
// order, variants by name, object references as ObjRef(n), name indexes as
// plain numbers. One-line or pretty as the writer is.

#include <string>

#include "core/debug_fmt.h"
#include "package/bytecode.h"
#include "package/object.h"
#include "package/records.h"

namespace qv7::pkg {

void write_object_data(core::DebugWriter& w, const package::ObjectData& body);
void write_state_frame(core::DebugWriter& w, const package::StateFrame& frame);
void write_token(core::DebugWriter& w, const package::Token& token);
void write_operand(core::DebugWriter& w, const package::Operand& operand);

// One-line texts, the "{:?}" of the reports.
std::string state_frame_debug(const package::StateFrame& frame);
std::string token_debug(const package::Token& token);
// The pretty text, the "{:#?}" of the reports.
std::string object_data_pretty(const package::ObjectData& body);

}  // namespace qv7::pkg
