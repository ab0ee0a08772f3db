#pragma once
// The calling convention of natives: C++ functions that answer script
// functions declared native (and, for iterator natives, the loops of
// `foreach`). The runtime looks them up by their lower-cased full name
// ("object.add_intint") and calls them with the context, the calling object
// and the argument list.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "script/ids.h"
#include "script/script_error.h"
#include "script/value.h"

namespace qv7::script {

// The script runtime's context; natives reach what they need of it through
// the accessors of script/vm_access.h.
class Vm;

// The function's result (Empty for functions without one) or the error that
// stops the running code.
using NativeResult = SResult<Value>;

// A plain or override native. `args` holds one Value per declared parameter
// in declaration order (an omitted optional one is Empty); a native with
// out-parameters stores their new values into `args` and the caller copies
// them back to the argument expressions.
using NativeFn = NativeResult (*)(Vm& vm, std::optional<ObjId> self, std::span<Value> args);

// Every iteration of an iterator loop at once: one row per iteration, element
// i of a row being the value for argument i.
using IteratorRows = std::vector<std::vector<Value>>;
using IteratorResult = SResult<IteratorRows>;

// An iterator native. `args` holds the current values of the loop's arguments.
using IteratorNativeFn = IteratorResult (*)(Vm& vm, std::optional<ObjId> self,
                                            std::span<Value> args);

// A native and the full name it is registered under ("Object.Add_IntInt").
struct NativeEntry {
  std::string_view name;
  NativeFn fn;
};

}  // namespace qv7::script
