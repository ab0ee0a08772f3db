// libFuzzer target: class loading and the object table over one damaged
// script package, next to the test library's Core and Engine. Any input must
// load what it can and end without a fault.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes the library packages there as the
// seed corpus before fuzzing starts.

#include <cstddef>
#include <cstdint>

#include "package/set.h"
#include "script/class_db.h"
#include "script/class_loading.h"
#include "script/objects.h"
#include "script_fuzz_set.h"

using namespace qv7;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::write_library_seeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  package::PackageSet set;
  fuzzing::fill_fuzz_set(set, data, size);
  script::ClassDb db(set);
  script::index_all_exports(db);
  auto fuzz = package::package_set_load(set, "Fuzz");
  if (!fuzz.ok()) return 0;
  const std::optional<script::EntryIndex> actor = db.find_class_by_name("Actor");
  for (std::size_t i = 0; i < (*fuzz)->exports.size(); ++i) {
    const script::ObjId id = db.object_for_export(**fuzz, i);
    (void)script::instantiate_object(db, id, actor);
    (void)script::object_name(db, id);
  }
  for (script::EntryIndex e = 0; e < db.entry_count(); ++e) {
    if (db.entry(e).kind == script::EntryKind::Function) (void)script::function_full_name(db, e);
  }
  return 0;
}
