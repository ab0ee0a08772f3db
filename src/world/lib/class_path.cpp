/*
 * A dotted path is split into package and export, the export is found through the package set, and
 * the result is a script object or, one step further, a class entry. Any step that fails ends the
 * lookup with none.
 */
#include "world/lib/class_path.h"

#include "core/text.h"
#include "package/set.h"
#include "script/class_loading.h"
#include "script/vm.h"

namespace qv7::world {

std::optional<script::ObjId> load_class_by_path(script::Vm& vm, std::string_view path,
                                                std::optional<std::string_view> class_name) {
  // Only the first dot splits: "A.B.C" looks for "B.C" in package "A".
  const std::size_t dot = path.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  package::PResult<package::SharedPackage> loaded =
      package::package_set_load(vm.db.packages(), path.substr(0, dot));
  if (!loaded.ok()) return std::nullopt;
  const package::SharedPackage package = *loaded;
  const std::optional<std::size_t> found = package::find_export_by_path(
      *package, path.substr(dot + 1), [&](std::size_t index) {
        return !class_name ||
               core::ascii_iequals(package::export_class_name(*package, index), *class_name);
      });
  if (!found) return std::nullopt;
  // A class reference of 0 marks the export as a class itself; anything else is an ordinary object
  // and needs no class loading.
  if (package->exports[*found].class_ref != 0) return vm.db.object_for_export(*package, *found);
  const std::optional<script::EntryIndex> entry = script::load_class(vm.db, package, *found);
  if (!entry) return std::nullopt;
  return vm.db.entry(*entry).class_object;
}

std::optional<script::EntryIndex> class_entry_by_path(script::Vm& vm, std::string_view path) {
  const std::optional<script::ObjId> resolved = load_class_by_path(vm, path);
  if (!resolved) return std::nullopt;
  const script::ScriptObject& record = vm.db.objects.at(*resolved);
  // A class path stands for its class, not for the metaclass of its object.
  if (const std::optional<script::EntryIndex> stands_for = record.class_entry_payload()) {
    return stands_for;
  }
  // Reached for an object that is not a class: its own class answers, and may be none.
  return record.class_entry;
}

}  // namespace qv7::world
