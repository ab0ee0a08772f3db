#pragma once
// The shared handle to a compiled body and the run's cache of them. Kept
// apart from the compiler (script/compile.h) so that the Vm, and everything
// that includes it, holds compiled code without parsing the compiler's node
// types: most of the code base never looks inside a compiled body.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "core/fast_hash.h"
#include "script/property_type.h"

namespace qv7::script {

class ClassDb;
struct CompiledCode;

// The function entry that declares each native index.
using NativeIndexMap = std::unordered_map<std::uint16_t, EntryIndex, core::FastHash>;

// Walks the entries in index order and maps the native index of every
// native function (native flag set, index not 0) to its entry; the first
// declaring entry of an index wins.
NativeIndexMap build_native_index_map(const ClassDb& db);

using SharedCode = std::shared_ptr<const CompiledCode>;

// The compiled bodies of one run, by entry: each compiled on first request
// and shared from then on. Bodies are never dropped.
class CompiledCodeCache {
 public:
  SharedCode get(ClassDb& db, const NativeIndexMap& natives, EntryIndex entry);
  // The body if it was compiled already.
  SharedCode find(EntryIndex entry) const;
  std::size_t size() const { return bodies_.size(); }

 private:
  std::unordered_map<EntryIndex, SharedCode, core::FastHash> bodies_;
};

}  // namespace qv7::script
