// The one entry through which every script function runs: the depth limit,
// the call trace, natives (timed while profiling, counted when missing in
// counting mode), override natives, and compiled bodies in a fresh frame.

#include "script/call.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "core/numeric.h"
#include "core/text.h"
#include "script/call_frame.h"
#include "script/call_internal.h"
#include "script/class_loading.h"
#include "script/eval.h"
#include "script/eval_internal.h"
#include "script/exec.h"
#include "script/exec_internal.h"
#include "script/lowered.h"
#include "script/memory_budget.h"
#include "script/native_registry.h"
#include "script/objects.h"
#include "script/vm.h"

namespace qv7::script {
namespace {

// Parameters keep the order of their records, which is the order run_opened_body binds arguments
// in; their slots may follow another order. The return property never becomes a parameter, even
// when it also carries the param flag.
std::shared_ptr<const FunctionSignature> build_signature(const ClassDbEntry& entry) {
  auto sig = std::make_shared<FunctionSignature>();
  for (const PropertyRecord& record : entry.properties) {
    const std::uint32_t flags = record.property_flags;
    if ((flags & kPropertyFlagReturnValue) != 0) {
      if (!sig->return_slot) sig->return_slot = static_cast<SlotIndex>(record.slot);
      continue;
    }
    if ((flags & kPropertyFlagParam) != 0) {
      sig->params.push_back(ParamInfo{static_cast<SlotIndex>(record.slot), flags, record.type});
      if ((flags & kPropertyFlagOutParam) != 0) sig->has_out_params = true;
    }
  }
  std::vector<SlotIndex> slots;
  for (const ParamInfo& param : sig->params) slots.push_back(param.slot);
  // Sorting puts equal slots side by side: 2, 0, 2 becomes 0, 2, 2, so params_distinct is false.
  std::sort(slots.begin(), slots.end());
  sig->params_distinct = std::adjacent_find(slots.begin(), slots.end()) == slots.end();
  sig->locals = entry.defaults;
  sig->frame_size = sig->locals.size();
  for (ParamInfo& param : sig->params) {
    // The frame must hold a parameter that lies past the defaults: 3 defaults and a parameter in
    // slot 5 give a size of 6.
    sig->frame_size = std::max(sig->frame_size, static_cast<std::size_t>(param.slot) + 1);
    // Without a default there is no kind to convert an argument to.
    if (param.slot >= sig->locals.size()) continue;
    const ValueTag kind = sig->locals[param.slot].tag();
    if (kind == ValueTag::Byte || kind == ValueTag::Int || kind == ValueTag::Bool ||
        kind == ValueTag::Float) {
      sig->adapted.push_back(AdaptedParam{param.slot, kind});
      param.adapts_to = kind;
    }
  }
  sig->prepared_count = static_cast<std::uint32_t>(sig->locals.size());
  sig->param_count = static_cast<std::uint32_t>(sig->params.size());
  sig->scalar_locals = std::all_of(sig->locals.begin(), sig->locals.end(),
                                   [](const Value& v) { return v.is_scalar(); });
  sig->is_native = entry.is_native_function();
  sig->is_state = entry.kind == EntryKind::State;
  return sig;
}

// The caller must have checked that a trace filter is set. An empty one lets every call through;
// any other is sought in the lower-cased name, so a filter with capital ASCII letters matches
// nothing.
void write_trace(Vm& vm, EntryIndex function, std::optional<ObjId> self,
                 std::span<const Value> args) {
  const std::string full_name = function_full_name(vm.db, function);
  if (!vm.trace_filter()->empty() &&
      core::ascii_lower(full_name).find(*vm.trace_filter()) == std::string::npos) {
    return;
  }
  std::string object;
  if (self) object = std::string(vm.db.name_text_or_bad(vm.db.objects.at(*self).name));
  const std::vector<std::string> texts =
      vm.db.value_list_to_strings(std::vector<Value>(args.begin(), args.end()));
  fmt::print(stderr, "call: {}.{}({})\n", object, full_name, fmt::join(texts, ", "));
}

// The handler registered for the function in `map`, looked up by its full
// name once per entry and registration epoch; null when none.
[[gnu::noinline]] NativeFn lookup_native_slow(Vm& vm, std::vector<NativeLookup>& cache,
                                             const PlainNativeMap& map, EntryIndex function) {
  NativeFn found = nullptr;
  // An empty map is answered without building the full name.
  if (!map.empty()) {
    const auto hit = map.find(native_key(function_full_name(vm.db, function)));
    if (hit != map.end()) found = hit->second;
  }
  if (cache.size() <= function) cache.resize(static_cast<std::size_t>(function) + 1);
  // Stored even when null, since having no handler is an answer too.
  cache[function] = found;
  return found;
}

inline NativeFn lookup_native(Vm& vm, std::vector<NativeLookup>& cache,
                              const PlainNativeMap& map, EntryIndex function) {
  if (function < cache.size() && cache[function]) return *cache[function];
  return lookup_native_slow(vm, cache, map, function);
}

NativeResult call_timed(Vm& vm, NativeFn native, EntryIndex function, std::optional<ObjId> self,
                        std::span<Value> args) {
  const auto start = std::chrono::steady_clock::now();
  NativeResult result = call_counting([&] { return native(vm, self, args); });
  // Fetched after the native has returned, so no reference into the timings is held while nested
  // calls may add entries. The total includes script calls the native makes itself.
  NativeTiming& timing = vm.native_timings[function];
  timing.calls += 1;
  timing.total += std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now() - start);
  return result;
}

// Outside counting mode the call fails with the function's full name. In counting mode the script
// goes on with the default of the return type, or an empty Value when there is no return property;
// the arguments stay as they were passed.
NativeResult missing_native(Vm& vm, EntryIndex function) {
  std::string full_name = function_full_name(vm.db, function);
  if (!vm.count_missing_natives) return core::Err{ScriptError::unimplemented(std::move(full_name))};
  vm.missing_natives[std::move(full_name)] += 1;
  for (const PropertyRecord& record : vm.db.entry(function).properties) {
    if ((record.property_flags & kPropertyFlagReturnValue) != 0) {
      return default_value_of(record.type, vm.db);
    }
  }
  return Value();
}

NativeResult call_native(Vm& vm, EntryIndex function, std::optional<ObjId> self,
                         std::span<Value> args) {
  const NativeFn native = lookup_native(vm, vm.native_cache, vm.plain_natives, function);
  if (native == nullptr) return missing_native(vm, function);
  if (vm.profiling()) return call_timed(vm, native, function, self, args);
  return call_counting([&] { return native(vm, self, args); });
}

NativeResult run_opened_body(Vm& vm, const FunctionSignature& sig, EntryIndex function,
                             std::optional<ObjId> self, std::span<Value> args);

// The body's run, with script code's charges armed; whatever throws on the
// way (the memory budget, which the locals stack's room counts against, an
// allocation that failed) fails this call and goes no further.
NativeResult run_body(Vm& vm, const FunctionSignature& sig, EntryIndex function,
                      std::optional<ObjId> self, std::span<Value> args) {
  // Declared outside the try, so it is still in force while the handler builds the error.
  const ScriptMemoryMode script_code(true);
  try {
    return run_opened_body(vm, sig, function, self, args);
  } catch (...) {
    return core::Err{thrown_error(vm, function)};
  }
}

// Moves the arguments into the frame's slots, runs the body, and moves the slots back into `args`,
// which is how out parameters reach the caller. When the body fails nothing is moved back, and the
// bound arguments stay empty.
NativeResult run_opened_body(Vm& vm, const FunctionSignature& sig, EntryIndex function,
                             std::optional<ObjId> self, std::span<Value> args) {
  // With 5 arguments for 3 parameters the last two are left untouched; with too few, the unbound
  // parameters keep their initial values.
  const std::size_t bound = std::min(args.size(), sig.params.size());
  CallFrame frame;
  open_frame(vm, frame, sig, function, self, frame_size(sig, bound));
  // Comes after open_frame, so it closes only a frame that was opened, on the error return and on
  // a throw as well.
  const FrameCloser closer{vm, frame};

  for (std::size_t i = 0; i < bound; ++i) {
    const SlotIndex slot = sig.params[i].slot;
    Value& target = frame.locals[slot];
    // An argument of its parameter's own kind is stored as it is.
    if (args[i].tag() == target.tag()) {
      target = std::move(args[i]);
      args[i] = Value();
    } else {
      // The slot still holds its initial value here, and that value's kind decides the conversion.
      target = adapt_argument(std::exchange(args[i], Value()), target);
    }
  }

  std::optional<ScriptError> error;
  if (!run_bound_body(vm, sig, frame, error)) return core::Err{std::move(*error)};
  // Every bound parameter goes back, not just the out ones, and in its converted form: an Int 3
  // passed to a Float parameter returns as Float 3.0 if the body leaves it alone.
  for (std::size_t i = 0; i < bound; ++i) {
    const SlotIndex slot = sig.params[i].slot;
    if (slot < frame.locals.size()) args[i] = std::move(frame.locals[slot]);
  }
  return take_return_value(sig, frame);
}

}  // namespace

// Shares override_cache with call_function, so asking here also fills the entry a later call
// reads.
bool has_no_override(Vm& vm, EntryIndex function) {
  return lookup_native(vm, vm.override_cache, vm.override_natives, function) == nullptr;
}

// Converts between scalar kinds by the tag of `initial`; its value does not matter. Pairs without
// a case, such as Bool to Byte or Float to Bool, come back unchanged, so the result need not have
// the wanted kind.
Value adapt_argument(Value arg, const Value& initial) {
  switch (initial.tag()) {
    case ValueTag::Byte:
      // Keeps the low byte instead of clamping: 300 becomes 44.
      if (arg.is(ValueTag::Int)) return Value::of_byte(core::low_byte(arg.as_int()));
      if (arg.is(ValueTag::Float)) {
        return Value::of_byte(core::low_byte(core::float_to_int_saturating(arg.as_float())));
      }
      break;
    case ValueTag::Int:
      if (arg.is(ValueTag::Byte)) return Value::of_int(arg.as_byte());
      if (arg.is(ValueTag::Bool)) return Value::of_int(arg.as_bool() ? 1 : 0);
      if (arg.is(ValueTag::Float)) {
        return Value::of_int(core::float_to_int_saturating(arg.as_float()));
      }
      break;
    case ValueTag::Bool:
      if (arg.is(ValueTag::Byte)) return Value::of_bool(arg.as_byte() != 0);
      if (arg.is(ValueTag::Int)) return Value::of_bool(arg.as_int() != 0);
      break;
    case ValueTag::Float:
      if (arg.is(ValueTag::Byte)) return Value::of_float(static_cast<float>(arg.as_byte()));
      if (arg.is(ValueTag::Int)) return Value::of_float(static_cast<float>(arg.as_int()));
      break;
    default: break;
  }
  return arg;
}

// `window` is raw storage for `count` values, and `initial` must not be longer than `count`, as
// the copy loop does not check. Slots past the initial values start empty.
void copy_initial_locals(Vm& vm, Value* window, std::span<const Value> initial,
                         std::size_t count) {
  std::size_t made = 0;
  try {
    for (; made < initial.size(); ++made) new (window + made) Value(initial[made]);
  } catch (...) {
    // `made` counts the finished copies, so the rest is filled from there and the window is popped
    // with every slot constructed. If the second of 3 copies throws in a window of 5, `made` is 1
    // and slots 1 to 4 are filled.
    for (std::size_t i = made; i < count; ++i) new (window + i) Value();
    vm.locals_stack.pop(window, count);
    throw;
  }
  for (std::size_t i = made; i < count; ++i) new (window + i) Value();
}

const CompiledCode& first_compiled_body(Vm& vm, const FunctionSignature& sig,
                                        EntryIndex function) {
  const CompiledCode& body = *get_compiled_code(vm, function);
  const LoweredCode& lowered = lowered_form(body);
  // Both forms are obtained before the first store, so a throw from either leaves the signature
  // unmarked. It keeps plain pointers to them, so they must outlive it.
  sig.lowered = &lowered;
  sig.runs_in_call = !lowered.reads_self && !lowered.loops;
  sig.plain_in_call = sig.runs_in_call && !sig.is_state;
  sig.lowered_count = static_cast<std::uint32_t>(lowered.instructions.size());
  sig.body = &body;
  return body;
}

// The reference stays good when the cache grows, because resizing moves the shared pointers and
// not the signatures. It lasts as long as the cache keeps the entry.
const FunctionSignature& function_signature(Vm& vm, EntryIndex function) {
  if (function < vm.signature_cache.size() && vm.signature_cache[function]) {
    return *vm.signature_cache[function];
  }
  std::shared_ptr<const FunctionSignature> sig = build_signature(vm.db.entry(function));
  if (vm.signature_cache.size() <= function) {
    vm.signature_cache.resize(static_cast<std::size_t>(function) + 1);
  }
  vm.signature_cache[function] = sig;
  return *sig;
}

NativeResult call_function(Vm& vm, EntryIndex function, std::optional<ObjId> self_object,
                           std::span<Value> args) {
  // Tested before the trace, so a refused call prints no line.
  if (vm.call_depth >= kMaxCallDepth) return core::Err{ScriptError::recursion()};
  if (vm.trace_filter()) write_trace(vm, function, self_object, args);
  const FunctionSignature& sig = signature_of(vm, function);
  if (sig.is_native) return call_native(vm, function, self_object, args);
  // Natives have already returned above, so overrides apply only to functions with script bodies.
  // The emptiness test spares ordinary calls the look-up.
  if (!vm.override_natives.empty()) {
    const NativeFn override_fn =
        lookup_native(vm, vm.override_cache, vm.override_natives, function);
    if (override_fn != nullptr) {
      // Run without call_timed, so an override adds nothing to the native timings even while
      // profiling.
      return call_counting([&] { return override_fn(vm, self_object, args); });
    }
  }
  return run_body(vm, sig, function, self_object, args);
}

}  // namespace qv7::script
