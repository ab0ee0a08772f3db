// libFuzzer target: class loading and the object table over one damaged
// script package, next to the test library's Core and Engine. Any input must
// load what it can and end without a fault.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes the library packages there as the
// seed corpus before fuzzing starts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "package/set.h"
#include "script/class_db.h"
#include "script/class_loading.h"
#include "script/objects.h"
#include "support/script_library.h"

using namespace qv7;

namespace {

void write_seed(const std::filesystem::path& dir, const std::string& name,
                const testing::ByteVec& bytes) {
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("QV7_FUZZ_SEEDS");
  if (!dir || !*dir) return 0;
  const std::filesystem::path seeds(dir);
  std::filesystem::create_directories(seeds);
  write_seed(seeds, "core.u", core_bytes());
  write_seed(seeds, "engine.u", engine_bytes());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  package::PackageSet set;
  add_package(set, "Core", core_bytes());
  add_package(set, "Engine", engine_bytes());
  add_package(set, "Fuzz", std::vector<std::uint8_t>(data, data + size));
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
