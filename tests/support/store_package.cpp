/*
 * Builds a one-class script package in memory and returns its bytes, with the parent class
 * imported from a package the caller names.
 */
#include "support/store_package.h"

namespace qv7::testing {

namespace {
constexpr std::uint32_t kStoreClassFlags = 0x00070004;
}  // namespace

ByteVec persistent_store_package(std::string_view engine_package, std::uint16_t file_version) {
  using P = PropertyType;
  ScriptPackageWriter w;
  w.builder().file_version(file_version).package_flags(0x1);
  const ObjRef store = w.add_class(
      {.name = "PersistentStore", .super = w.import_class(engine_package, "Actor"), .class_flags = kStoreClassFlags});
  // The slots: upper-case keys kept sorted, and one value per key.
  w.add_property(store, {.name = "Keys", .type = P::Array, .inner = {{.name = "Keys", .type = P::Str}}});
  // The inner property becomes an export inside the array and is not chained, so the class lists
  // only Keys, Values, FindSlot and CreateSlot, in that order.
  w.add_property(store, {.name = "Values", .type = P::Array, .inner = {{.name = "Values", .type = P::Str}}});
  for (const char* name : {"FindSlot", "CreateSlot"}) {
    // native_index stays 0, so both functions are called by name only.
    w.add_function(store, {.name = name,
                           .flags = func_flag::kNative,
                           .params = {param("Key", P::Str)},
                           .return_type = ret(P::Int)});
  }
  return w.build().bytes;
}

}  // namespace qv7::testing
