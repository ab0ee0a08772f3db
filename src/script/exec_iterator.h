#pragma once
// foreach loops over iterator natives: the native answers every iteration
// at once, and the loop writes each row into the call's assignable
// arguments before its body runs.

#include <optional>

#include "script/call_frame.h"
#include "script/ir_node.h"
#include "script/script_error.h"

namespace qv7::script {

class Vm;

// Calls the loop's iterator native and applies its first row, pushing a
// record on the frame; answers the statement to jump to when there is
// nothing to iterate (none: continue into the loop body).
SResult<std::optional<StatementIndex>> start_foreach(Vm& vm, const ir::Iterator& node,
                                                     StatementIndex index, CallFrame& frame);

// Moves the innermost loop to its next row: answers the loop start to jump
// to, or none when the loop is over or no loop is active.
std::optional<StatementIndex> advance_foreach(Vm& vm, CallFrame& frame);

}  // namespace qv7::script
