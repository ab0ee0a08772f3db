#pragma once
// The package set the script fuzz targets share: the test library's Core
// and Engine, parsed once, and the fuzz input as package "Fuzz" beside them.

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
#include "support/script_library.h"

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

// With QV7_FUZZ_SEEDS=<dir> set, writes the library packages there as the
// seed corpus.
inline void write_library_seeds() {
  const char* dir = std::getenv("QV7_FUZZ_SEEDS");
  if (!dir || !*dir) return;
  const std::filesystem::path seeds(dir);
  std::filesystem::create_directories(seeds);
  auto write = [&](const char* name, const testing::ByteVec& bytes) {
    std::ofstream(seeds / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  write("core.u", core_library_bytes());
  write("engine.u", engine_library_bytes());
}

}  // namespace qv7::fuzzing
