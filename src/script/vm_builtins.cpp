// The runtime's own natives: state changes, state queries and Sleep. They
// live beside the state machinery rather than with the core natives because
// they reach into the Vm's state bookkeeping.

#include <array>

#include "script/native_args.h"
#include "script/state.h"
#include "script/vm.h"

namespace qv7::script {
namespace {

using Self = std::optional<ObjId>;
using Args = std::span<Value>;

// A Name argument; anything else (or nothing) reads as None.
Name name_arg(Args args, std::size_t i) {
  const Value& v = native_arg(args, i);
  return v.is(ValueTag::Name) ? v.as_name() : kNoneName;
}

NativeResult goto_state_native(Vm& vm, Self self, Args args) {
  if (!self) return Value();
  auto changed = goto_state(vm, *self, name_arg(args, 0), name_arg(args, 1));
  if (!changed.ok()) return core::Err(std::move(changed).error());
  return Value();
}

NativeResult is_in_state(Vm& vm, Self self, Args args) {
  if (!self) return Value::of_bool(false);
  const Name wanted = name_arg(args, 0);
  std::optional<EntryIndex> cursor = vm.db.objects.at(*self).live_state();
  // The bound only guards a broken database; state chains are acyclic.
  for (std::size_t steps = 0; cursor && steps <= vm.db.entries.size(); ++steps) {
    const ClassDbEntry& state = vm.db.entries.at(*cursor);
    if (state.name == wanted) return Value::of_bool(true);
    cursor = state.super_entry;
  }
  return Value::of_bool(false);
}

NativeResult get_state_name(Vm& vm, Self self, Args) {
  if (!self) return Value::of_name(kNoneName);
  const std::optional<EntryIndex> state = vm.db.objects.at(*self).live_state();
  return Value::of_name(state ? vm.db.entries.at(*state).name : kNoneName);
}

NativeResult get_last_state_name(Vm& vm, Self self, Args) {
  if (!self) return Value::of_name(kNoneName);
  const auto last = vm.last_states.find(*self);
  if (last == vm.last_states.end() || !last->second) return Value::of_name(kNoneName);
  return Value::of_name(vm.db.entries.at(*last->second).name);
}

// Enable and Disable would switch an object's event delivery on and off; this
// runtime delivers every event, so they are accepted and do nothing.
NativeResult ignored(Vm&, Self, Args) { return Value(); }

NativeResult sleep_native(Vm& vm, Self self, Args args) {
  if (!self) return core::Err(ScriptError::runtime("Sleep without an object"));
  const Value& given = native_arg(args, 0);
  float seconds = 0.0f;
  if (given.is(ValueTag::Byte)) seconds = static_cast<float>(given.as_byte());
  if (given.is(ValueTag::Int)) seconds = static_cast<float>(given.as_int());
  if (given.is(ValueTag::Float)) seconds = given.as_float();
  vm.latent_waits.insert_or_assign(*self, LatentWait{LatentWait::Sleep{seconds}});
  return Value();
}

constexpr std::array kBuiltins{
    NativeEntry{"Object.GotoState", goto_state_native},
    NativeEntry{"Object.IsInState", is_in_state},
    NativeEntry{"Object.GetStateName", get_state_name},
    NativeEntry{"Object.GetLastStateName", get_last_state_name},
    NativeEntry{"Object.Enable", ignored},
    NativeEntry{"Object.Disable", ignored},
    NativeEntry{"Actor.Sleep", sleep_native},
};

}  // namespace

void register_vm_builtins(Vm& vm) {
  for (const NativeEntry& builtin : kBuiltins) register_native(vm, builtin.name, builtin.fn);
}

}  // namespace qv7::script
