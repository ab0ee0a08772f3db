// The runtime context: creating it, and calling a core native through the
// registry, both by name (the first call of a function entry) and through
// the per-entry cache (every later call).

#include <benchmark/benchmark.h>

#include <vector>

#include "package/set.h"
#include "script/class_db.h"
#include "script/native_registry.h"
#include "script/vm.h"

namespace qv7::script {
namespace {

package::PackageSet& no_packages() {
  static package::PackageSet set;
  return set;
}

void BM_VmNew(benchmark::State& state) {
  for (auto _ : state) {
    Vm vm = vm_new(ClassDb(no_packages()));
    benchmark::DoNotOptimize(vm.plain_natives.size());
  }
}
BENCHMARK(BM_VmNew);

void BM_NativeCallByName(benchmark::State& state) {
  Vm vm = vm_new(ClassDb(no_packages()));
  std::vector<Value> args = {Value::of_int(40), Value::of_int(2)};
  for (auto _ : state) {
    const NativeFn fn = vm.plain_natives.at(native_key("Object.Add_IntInt"));
    NativeResult r = fn(vm, std::nullopt, args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_NativeCallByName);

void BM_NativeCallCached(benchmark::State& state) {
  Vm vm = vm_new(ClassDb(no_packages()));
  vm.native_cache.assign(1, vm.plain_natives.at("object.add_intint"));
  std::vector<Value> args = {Value::of_int(40), Value::of_int(2)};
  for (auto _ : state) {
    const NativeFn fn = *vm.native_cache[0];
    NativeResult r = fn(vm, std::nullopt, args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_NativeCallCached);

}  // namespace
}  // namespace qv7::script
