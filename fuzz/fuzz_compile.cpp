// libFuzzer target: compiles the bytecode of every entry loaded from one
// damaged script package, next to the test library's Core and Engine. Any
// input must compile without a fault: what cannot be resolved becomes
// Unsupported, and a jump to nowhere ends the code.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "package/set.h"
#include "script/class_db.h"
#include "script/class_loading.h"
#include "script/compile.h"
#include "support/script_library.h"

using namespace qv7;

namespace {

void add_package(package::PackageSet& set, const std::string& name, std::vector<std::uint8_t> bytes) {
  const std::filesystem::path path = std::filesystem::path("/fuzz/System") / (name + ".u");
  const std::string key = core::ascii_lower(name);
  set.files[key] = path;
  auto parsed = package::parse_package(name, path, std::move(bytes));
  if (parsed.ok()) set.package_cache[key] = std::make_shared<const package::Package>(std::move(*parsed));
}

const testing::ByteVec& core_bytes() {
  static const testing::ByteVec bytes = testing::core_library().writer.build().bytes;
  return bytes;
}

const testing::ByteVec& engine_bytes() {
  static const testing::ByteVec bytes = testing::engine_library().writer.build().bytes;
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  package::PackageSet set;
  add_package(set, "Core", core_bytes());
  add_package(set, "Engine", engine_bytes());
  add_package(set, "Fuzz", std::vector<std::uint8_t>(data, data + size));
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
