#pragma once
// Calling script functions. `call_function` is the one entry through which
// every function runs: calls written in script code, events and state
// changes raised by the runtime, the world's callbacks and the runner's call
// command. It applies the depth limit and the call trace, then runs a native,
// an override native or the compiled body in a fresh frame.
//
//   std::vector<Value> args{Value::of_int(2), Value::of_int(3)};
//   NativeResult r = call_function(vm, add_entry, std::nullopt, args);
//   // on success `args` holds the parameters' final values (out-parameters)

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "script/ids.h"
#include "script/ir_node.h"
#include "script/native_fn.h"
#include "script/property_type.h"
#include "script/value.h"

namespace qv7::script {

class Vm;

// Nested compiled bodies allowed at once; the next call fails with Recursion.
inline constexpr std::uint32_t kMaxCallDepth = 251;

// Property flags of a function's records.
inline constexpr std::uint32_t kPropertyFlagParam = 0x80;
inline constexpr std::uint32_t kPropertyFlagOutParam = 0x100;
inline constexpr std::uint32_t kPropertyFlagReturnValue = 0x400;

struct ParamInfo {
  SlotIndex slot = 0;
  std::uint32_t flags = 0;
  PropertyType type;
  // The kind its argument is converted to (that of its initial value), or
  // Empty when arguments are stored as they are (see adapt_argument).
  ValueTag adapts_to = ValueTag::Empty;

  bool is_out() const { return (flags & kPropertyFlagOutParam) != 0; }
};

struct CompiledCode;
struct LoweredCode;

// A parameter whose initial value is of a kind that arguments convert to
// (Byte, Int, Bool, Float).
struct AdaptedParam {
  SlotIndex slot = 0;
  ValueTag kind = ValueTag::Empty;
};

// Built once per function entry and shared.
struct FunctionSignature {
  std::vector<ParamInfo> params;  // declaration order
  std::optional<SlotIndex> return_slot;
  bool is_native = false;
  bool is_state = false;
  bool has_out_params = false;  // any parameter with kPropertyFlagOutParam
  // The locals a call starts from: the entry's defaults, one per slot.
  // Function entries never change once loaded, so the copy is made once
  // and a call reads no class database entry.
  std::vector<Value> locals;
  // The slots of a frame whose parameters are all bound: the prepared
  // locals, and any parameter's slot past them.
  std::size_t frame_size = 0;
  // locals.size() and params.size(), kept as counts for the call path.
  std::uint32_t prepared_count = 0;
  std::uint32_t param_count = 0;
  // Whether every prepared local is a scalar, copied without a test of its
  // kind.
  bool scalar_locals = false;
  // The parameters whose arguments may need converting, in declaration
  // order.
  std::vector<AdaptedParam> adapted;
  // Whether the body does nothing, once asked (is_empty_function): -1 until
  // then, else 0 or 1.
  mutable std::int8_t empty_body = -1;
  // No two parameters share a slot (a malformed function may declare so).
  bool params_distinct = true;
  // The entry's compiled body once a call has needed it. Compiled bodies are
  // never dropped (the Vm's cache keeps them), so later calls reach the body
  // without a map probe or a reference count.
  mutable const CompiledCode* body = nullptr;
  // That body's lowered form, fetched with it, and whether a call may run
  // the body's first stretch and closing return inside its own frame (no
  // loops, no property of its object read).
  mutable const LoweredCode* lowered = nullptr;
  mutable bool runs_in_call = false;
  // The same for a body that is not state code either, so that a call of
  // it never suspends whatever object it runs on.
  mutable bool plain_in_call = false;
  // Its instructions' count, kept as a count for the call path.
  mutable std::uint32_t lowered_count = 0;
};

using SharedSignature = std::shared_ptr<const FunctionSignature>;

const FunctionSignature& function_signature(Vm& vm, EntryIndex function);

// Runs the function on the object with the arguments, one per parameter in
// declaration order. On success every bound argument is replaced by its
// parameter's final value; on failure the bound arguments are left Empty.
NativeResult call_function(Vm& vm, EntryIndex function, std::optional<ObjId> self_object,
                           std::span<Value> args);

}  // namespace qv7::script
