#pragma once
// The hot two-operand core operators, which calls in script code compute in
// place when the operands have the operator's own kinds (see
// eval_calls.cpp). The results are the core natives' results bit for bit.

#include <cstdint>

#include "script/native_fn.h"

namespace qv7::script {

enum class CoreOperator : std::uint8_t {
  None,
  AddInt,
  SubtractInt,
  MultiplyInt,
  LessInt,
  LessEqualInt,
  GreaterInt,
  GreaterEqualInt,
  EqualInt,
  NotEqualInt,
  AddFloat,
  SubtractFloat,
  MultiplyFloat,
  LessFloat,
  LessEqualFloat,
  GreaterFloat,
  GreaterEqualFloat,
  EqualFloat,
  NotEqualFloat,
};

// The operator a handler is the core native of; None for any other handler
// (a native registered in place of a core one included).
CoreOperator core_operator_of(NativeFn handler);

// Whether a handler is one of the core text natives, which only read their
// arguments (so that a call may lend them its operands rather than copy
// them), and whether it is the one that joins two texts (so that `S = S $ T`
// may append to S in place).
enum class TextNative : std::uint8_t { None, Reader, Join };
TextNative core_text_native_of(NativeFn handler);

// Which operator and which text native a function entry's current handler
// is, remembered with the handler it was found for so that a new
// registration is seen at once.
struct OperatorLookup {
  NativeFn handler = nullptr;
  CoreOperator op = CoreOperator::None;
  TextNative text = TextNative::None;
};

}  // namespace qv7::script
