// libFuzzer target: runs the functions of one damaged script package, next
// to the test library's Core and Engine. Whatever the bytecode does (jumps
// anywhere, bad slots, deep recursion, endless loops, calls of missing
// natives), every call must end with a value or a script error, never a
// fault. Each input runs twice, under the lowered executor and under the
// tree walker it is checked against, and both must leave the same record.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes the library packages there as the
// seed corpus before fuzzing starts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "package/set.h"
#include "script/call.h"
#include "script/class_db.h"
#include "script/class_loading.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/value_debug.h"
#include "script/vm.h"
#include "script_fuzz_set.h"

using namespace qv7;

namespace {

// Endless loops cost a full budget each; a few calls per input keep the
// fuzzer moving.
constexpr std::size_t kMaxCalls = 8;

bool from_fuzz_package(const script::ClassDbEntry& entry) {
  return entry.package && core::ascii_iequals(entry.package->name, "Fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::write_library_seeds();
  return 0;
}

namespace {

// Every call's outcome, the script log and the statement count of one run
// of the input.
std::string run_input(const std::uint8_t* data, std::size_t size, script::Executor executor) {
  package::PackageSet set;
  fuzzing::fill_fuzz_set(set, data, size);
  script::ClassDb db(set);
  script::index_all_exports(db);
  script::Vm vm = script::vm_new(std::move(db));
  vm.set_executor(executor);
  std::string record;
  std::size_t calls = 0;
  for (script::EntryIndex e = 0; e < vm.db.entry_count() && calls < kMaxCalls; ++e) {
    const script::ClassDbEntry& entry = vm.db.entry(e);
    if (!from_fuzz_package(entry)) continue;
    if (entry.kind == script::EntryKind::Class) {
      // An object of every class of the input, sent into its automatic state
      // and ticked, so state code runs too.
      const script::ObjId object = script::new_object(vm.db, e, vm.db.intern_name("FuzzObject"));
      const auto entered = script::goto_state(vm, object, vm.db.intern_name("Auto"), script::kNoneName);
      record += entered.ok() ? "entered\n" : entered.error().text() + "\n";
      const auto ticked = script::tick_state_code(vm, object, 0.5f);
      record += ticked.ok() ? "ticked\n" : ticked.error().text() + "\n";
      ++calls;
      continue;
    }
    if (entry.kind != script::EntryKind::Function) continue;
    std::vector<script::Value> args(3);
    const script::NativeResult r = script::call_function(vm, e, std::nullopt, args);
    record += r.ok() ? script::debug_text(*r) + "\n" : r.error().text() + "\n";
    ++calls;
  }
  for (const std::string& line : vm.script_log) record += line + "\n";
  record += std::to_string(vm.statements_executed);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string lowered = run_input(data, size, script::Executor::Lowered);
  const std::string tree = run_input(data, size, script::Executor::TreeWalker);
  if (lowered != tree) std::abort();
  return 0;
}
