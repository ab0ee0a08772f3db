#pragma once
// The expression evaluator: the value of one node of compiled code in a
// running frame. Reads, assignments, dynamic-array edits, casts, object
// creation and every kind of call go through here.

#include <optional>
#include <span>

#include "script/call_frame.h"
#include "script/compile.h"
#include "script/ids.h"
#include "script/ir_node.h"
#include "script/native_fn.h"

namespace qv7::script {

class Vm;

// `context` is the object the member part of a context expression refers to;
// absent at statement level.
SResult<Value> evaluate_expression(Vm& vm, const IrNode& node, CallFrame& frame,
                                   std::optional<ObjId> context);

// Evaluates the argument nodes for the function's parameters, calls it on
// the receiver and writes out-parameters back after a successful call.
SResult<Value> call_from_expression(Vm& vm, EntryIndex function, std::optional<ObjId> receiver,
                                    std::span<const IrNode> arguments, CallFrame& frame);

// The entry's compiled body, compiled on first request and shared.
SharedCode get_compiled_code(Vm& vm, EntryIndex entry);

}  // namespace qv7::script
