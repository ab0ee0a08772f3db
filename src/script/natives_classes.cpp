// Core natives that ask the class database about an object's class.

#include "script/core_natives.h"
#include "script/native_args.h"
#include "script/object_table.h"
#include "script/vm.h"

namespace qv7::script {
namespace {

using Self = std::optional<ObjId>;
using Args = std::span<Value>;

// Calls `stop` on the class and each super in turn until it answers true.
// The walk ends after as many steps as there are entries, so a super chain
// that loops (a broken package) cannot hang the caller.
template <class Stop>
bool walk_class_chain(const ClassDb& db, EntryIndex start, Stop stop) {
  std::optional<EntryIndex> current = start;
  for (std::size_t steps = 0; current && steps <= db.entries.size(); ++steps) {
    if (stop(*current)) return true;
    current = db.entry(*current).super_entry;
  }
  return false;
}

NativeResult is_a(Vm& vm, Self self, Args a) {
  const std::optional<EntryIndex> cls = class_of_id(vm, self);
  if (!cls) return Value::of_bool(false);
  const Name wanted = arg_name(native_arg(a, 0));
  return Value::of_bool(
      walk_class_chain(vm.db, *cls, [&](EntryIndex e) { return vm.db.entry(e).name == wanted; }));
}

NativeResult class_is_child_of(Vm& vm, Self, Args a) {
  const std::optional<EntryIndex> test = class_arg(vm, a, 0);
  const std::optional<EntryIndex> parent = class_arg(vm, a, 1);
  if (!test || !parent) return Value::of_bool(false);
  return Value::of_bool(walk_class_chain(vm.db, *test, [&](EntryIndex e) { return e == *parent; }));
}

constexpr NativeEntry kClassNatives[] = {
    {"Object.IsA", is_a},
    {"Object.ClassIsChildOf", class_is_child_of},
};

}  // namespace

std::optional<EntryIndex> class_of_id(const Vm& vm, std::optional<ObjId> id) {
  if (!id || id->index >= vm.db.objects.size()) return std::nullopt;
  return class_of_object(vm.db.objects, *id);
}

std::span<const NativeEntry> class_natives() { return kClassNatives; }

}  // namespace qv7::script
