#pragma once
// A statement's value over its lowered form. Not for use outside the
// interpreter.

#include <cstdint>
#include <optional>

#include "script/call_frame.h"
#include "script/lowered.h"
#include "script/script_error.h"
#include "script/value.h"

namespace qv7::script {

class Vm;

// The value of `code.expressions[expression]` in the frame, into `out`;
// false when it fails, with the error in `error`.
bool evaluate_lowered(Vm& vm, const LoweredCode& code, std::uint32_t expression,
                      CallFrame& frame, Value& out, std::optional<ScriptError>& error);

}  // namespace qv7::script
