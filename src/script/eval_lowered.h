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

// A LetContext instruction: the object part of the place first (logging
// "accessed none" when it names nothing usable), then the value, then the
// store, which is dropped when there is no object or no such property.
bool assign_to_context(Vm& vm, const LoweredCode& code, const LoweredInstruction& in,
                       CallFrame& frame, std::optional<ScriptError>& error);

}  // namespace qv7::script
