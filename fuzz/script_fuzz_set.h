#pragma once
// The package set the script fuzz targets share: the test library's Core
// and Engine, parsed once, and the fuzz input as package "Fuzz" beside them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "fuzz_seeds.h"
#include "package/set.h"
#include "support/sample_scripts.h"
#include "support/script_library.h"
#include "support/state_library.h"

namespace qv7::fuzzing {

inline void add_fuzz_package(package::PackageSet& set, const std::string& name,
                             std::vector<std::uint8_t> bytes) {
  const std::filesystem::path path = std::filesystem::path("/fuzz/System") / (name + ".u");
  const std::string key = core::ascii_lower(name);
  set.files[key] = path;
  auto parsed = package::parse_package(name, path, std::move(bytes));
  if (parsed.ok()) {
    set.package_cache[key] = std::make_shared<const package::Package>(std::move(*parsed));
  }
}

inline const testing::ByteVec& core_library_bytes() {
  static const testing::ByteVec bytes = testing::core_library().writer.build().bytes;
  return bytes;
}

inline const testing::ByteVec& engine_library_bytes() {
  static const testing::ByteVec bytes = testing::engine_library().writer.build().bytes;
  return bytes;
}

// Core, Engine and the input as "Fuzz".
inline void fill_fuzz_set(package::PackageSet& set, const std::uint8_t* data, std::size_t size) {
  add_fuzz_package(set, "Core", core_library_bytes());
  add_fuzz_package(set, "Engine", engine_library_bytes());
  add_fuzz_package(set, "Fuzz", std::vector<std::uint8_t>(data, data + size));
}

// With QV7_FUZZ_SEEDS=<dir> set, writes script packages there as the seed
// corpus: the libraries, the same with the state natives declared, the
// sample package (functions of every kind, an automatic state with labels,
// most token forms), the demo game's script packages and its Core with an
// operator's name damaged.
inline void write_library_seeds() {
  const auto seeds = seed_folder();
  if (!seeds) return;
  write_seed(*seeds, "core.u", core_library_bytes());
  write_seed(*seeds, "engine.u", engine_library_bytes());
  write_seed(*seeds, "state_core.u", testing::state_core_library().writer.build().bytes);
  write_seed(*seeds, "state_engine.u", testing::state_engine_library().writer.build().bytes);
  write_seed(*seeds, "script_sample.u", testing::script_sample_package().bytes);
  write_demo_package_seeds(*seeds, DemoPackages::Scripts);
  // One byte of the name of Core's integer "+" damaged: the operator has no
  // native, so a loop counting with it never ends.
  write_seed(*seeds, "demo_Core_unnamed_add.u", testing::demo_core_with_damaged_name("Add_IntInt", 8));
}

}  // namespace qv7::fuzzing
