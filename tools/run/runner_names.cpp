/*
 * Looks up the names that reports print for an object, from its entry in the object table and the
 * script's state lookup. An absent class or state becomes an empty optional, and the caller picks
 * the placeholder.
 */
#include "run/runner_names.h"

#include "script/objects.h"
#include "script/vm.h"

namespace qv7::run {

std::optional<std::string> object_class_name(const script::Vm& vm, script::ObjId object) {
  const std::optional<script::EntryIndex> entry = vm.db.objects.at(object).class_entry;
  if (!entry) return std::nullopt;
  return script::class_entry_name(vm.db, *entry);
}

std::optional<std::string> object_state_name(const script::Vm& vm, script::ObjId object) {
  std::string name = script::state_name(vm.db, object);
  // The lookup answers with empty text when there is no state to name.
  if (name.empty()) return std::nullopt;
  return name;
}

std::string object_slot_name(const script::Vm& vm, script::ObjId object) {
  return std::string(vm.db.name_text_or_bad(vm.db.objects.at(object).name));
}

}  // namespace qv7::run
