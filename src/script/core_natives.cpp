/*
 * Joins the four families of core natives into one flat table, built on the first call and kept
 * afterwards, so the returned span stays valid between calls.
 */
#include "script/core_natives.h"

#include <vector>

namespace qv7::script {

std::span<const NativeEntry> core_native_table() {
  static const std::vector<NativeEntry> table = [] {
    std::vector<NativeEntry> all;
    for (const auto family : {number_natives(), text_natives(), class_natives(), vector_natives()}) {
      all.insert(all.end(), family.begin(), family.end());
    }
    return all;
  }();
  return table;
}

}  // namespace qv7::script
