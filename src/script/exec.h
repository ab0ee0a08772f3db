#pragma once
// The statement executor: runs the statements of one compiled body in one
// frame, carrying out control flow itself and handing every other statement
// to the expression evaluator. State code stops as soon as its object starts
// a latent wait or changes state, so that it can resume on a later tick.

#include <cstdint>
#include <variant>

#include "script/call_frame.h"
#include "script/compile.h"
#include "script/script_error.h"
#include "script/work_budget.h"

namespace qv7::script {

class Vm;

struct ExecFinished {};
struct ExecSuspended {
  StatementIndex resume = 0;  // the statement to run when the wait is over
};
using ExecOutcome = std::variant<ExecFinished, ExecSuspended>;

// Runs the body from `start`.
SResult<ExecOutcome> execute_statements(Vm& vm, const CompiledCode& code, CallFrame& frame,
                                        StatementIndex start);

}  // namespace qv7::script
