#pragma once
// A stand-in for the runtime context with just what the core natives reach
// through script/vm_access.h: the name table, the random generator, the
// script log and which objects are live. Natives are called through the
// core table by name, as the runtime's registry will call them.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "script/native_fn.h"
#include "script/name_table.h"
#include "script/random.h"
#include "script/value.h"

namespace qv7::script {

class Vm {
 public:
  static constexpr std::size_t kScriptLogCap = 200000;

  NameTable names;
  std::uint32_t rng_state = kRandomSeed;
  std::vector<std::string> script_log;
  std::set<ObjId> live_objects;
};

namespace testing {

// The core native of that full name, matched ignoring ASCII case; null when
// the table has none.
NativeFn find_core_native(std::string_view name);

// Calls the native; a missing native or an error fails the test and gives
// Empty.
Value call_native(Vm& vm, std::string_view name, std::vector<Value>& args,
                  std::optional<ObjId> self = std::nullopt);
Value call_native(Vm& vm, std::string_view name, std::vector<Value>&& args);

// Debug text of a value, for comparing results exactly (floats in their
// shortest round-trip form, NaN included).
std::string show(const Value& v);

}  // namespace testing
}  // namespace qv7::script
