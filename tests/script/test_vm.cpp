#include "test_vm.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "script/core_natives.h"
#include "script/value_debug.h"
#include "script/vm_access.h"

namespace qv7::script {

NameTable& vm_names(Vm& vm) { return vm.names; }
std::uint32_t& vm_rng_state(Vm& vm) { return vm.rng_state; }
void push_script_log(Vm& vm, std::string line) {
  if (vm.script_log.size() < Vm::kScriptLogCap) vm.script_log.push_back(std::move(line));
}
bool vm_object_live(Vm& vm, ObjId id) { return vm.live_objects.count(id) != 0; }

namespace testing {

NativeFn find_core_native(std::string_view name) {
  for (const NativeEntry& e : core_native_table()) {
    if (core::ascii_iequals(e.name, name)) return e.fn;
  }
  return nullptr;
}

Value call_native(Vm& vm, std::string_view name, std::vector<Value>& args,
                  std::optional<ObjId> self) {
  const NativeFn fn = find_core_native(name);
  if (fn == nullptr) {
    ADD_FAILURE() << "no core native " << name;
    return Value();
  }
  NativeResult r = fn(vm, self, args);
  if (!r.ok()) {
    ADD_FAILURE() << name << ": " << r.error().text();
    return Value();
  }
  return std::move(r).value();
}

Value call_native(Vm& vm, std::string_view name, std::vector<Value>&& args) {
  return call_native(vm, name, args);
}

std::string show(const Value& v) { return debug_text(v); }

}  // namespace testing
}  // namespace qv7::script
