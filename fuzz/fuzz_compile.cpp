// libFuzzer target: compiles the bytecode of every entry loaded from one
// damaged script package, next to the test library's Core and Engine. Any
// input must compile without a fault: what cannot be resolved becomes
// Unsupported, and a jump to nowhere ends the code.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes the library packages there as the
// seed corpus before fuzzing starts.

#include <cstddef>
#include <cstdint>

#include "package/set.h"
#include "script/class_db.h"
#include "script/class_loading.h"
#include "script/compile.h"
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
  const script::NativeIndexMap natives = script::build_native_index_map(db);
  script::CompiledCodeCache cache;
  // Compiling may load more entries; the count is read on every round.
  for (script::EntryIndex e = 0; e < db.entry_count(); ++e) {
    const script::SharedCode code = cache.get(db, natives, e);
    for (const script::IrNode& statement : code->statements) (void)script::debug_text(statement);
  }
  return 0;
}
