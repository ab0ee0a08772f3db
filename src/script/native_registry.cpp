/*
 * Turns a list of native entries into a hash map keyed by lower-cased full name; when two names
 * differ only in letter case, the later entry's handler stays.
 */
#include "script/native_registry.h"

#include "core/text.h"
#include "script/core_natives.h"

namespace qv7::script {

std::string native_key(std::string_view full_name) { return core::ascii_lower(full_name); }

void build_native_name_map(std::span<const NativeEntry> entries, PlainNativeMap& map) {
  for (const NativeEntry& e : entries) native_map_insert(map, native_key(e.name), e.fn);
}

PlainNativeMap object_natives() {
  const std::span<const NativeEntry> table = core_native_table();
  PlainNativeMap map;
  map.reserve(table.size());
  build_native_name_map(table, map);
  return map;
}

}  // namespace qv7::script
