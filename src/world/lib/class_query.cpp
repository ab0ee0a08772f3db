/*
 * Class tests on script objects, by ancestry or by exact name. The name form of object_is_a looks
 * the class up on each call, so loops do better to look it up once and pass the entry.
 */
#include "world/lib/class_query.h"

#include "script/objects.h"
#include "script/vm.h"

namespace qv7::world {

bool object_is_a(script::Vm& vm, script::ObjId object, script::NameText class_name) {
  return object_is_a(vm, object, vm.db.find_class_by_name(class_name));
}

bool object_is_a(script::Vm& vm, script::ObjId object, std::optional<script::EntryIndex> ancestor) {
  if (!ancestor) return false;
  const std::optional<script::EntryIndex> cls = vm.db.objects.at(object).class_entry;
  // The ancestor goes first, the object's class second.
  return cls && script::entry_is_a(vm.db, *ancestor, *cls);
}

bool class_named(script::Vm& vm, script::ObjId object, std::string_view class_name) {
  const std::optional<script::EntryIndex> cls = vm.db.objects.at(object).class_entry;
  return cls && vm.db.name_text_or_bad(vm.db.entry(*cls).name) == class_name;
}

}  // namespace qv7::world
