#include "support/store_package.h"

namespace qv7::testing {

namespace {
constexpr std::uint32_t kStoreClassFlags = 0x00070004;
}  // namespace

ByteVec persistent_store_package(std::string_view engine_package, std::uint16_t file_version) {
  ScriptPackageWriter w;
  w.builder().file_version(file_version).package_flags(0x1);
  w.add_class({.name = "PersistentStore", .super = w.import_class(engine_package, "Actor"), .class_flags = kStoreClassFlags});
  return w.build().bytes;
}

}  // namespace qv7::testing
