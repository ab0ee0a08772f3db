#pragma once
// The runtime's name table: every name text becomes a small integer, and two
// spellings that differ only in ASCII letter case are the same Name. Name 0
// is "None".
//
// Name lookups run on every property and event access, so a spelling seen
// before is answered from `exact_index_` without lower-casing or allocating;
// a new spelling costs one lower-cased copy. Names come from packages, so
// both indexes hash with the keyed hash.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/keyed_hash.h"
#include "script/ids.h"
#include "script/memory_budget.h"

namespace qv7::script {

// The text shown for a name index outside the table.
inline constexpr std::string_view kBadNameText = "<bad name>";

class NameTable {
 public:
  // A new table holds "None" as Name 0.
  NameTable();

  // The Name of the text, added (in the spelling given) when it is new.
  Name intern(std::string_view text);
  // The Name of the text, or none; never adds.
  std::optional<Name> find(std::string_view text) const;

  // The text of a Name in the spelling it was first interned with. An index
  // outside the table is a broken invariant.
  const std::string& text(Name name) const;
  // The same, or "<bad name>" for an index outside the table, for callers
  // holding indices from outside the runtime.
  std::string_view text_or_bad(Name name) const;
  bool contains(Name name) const { return name.index < names_.size(); }
  std::size_t size() const { return names_.size(); }

 private:
  using TextMap = core::KeyedTextMap<Name>;

  std::optional<Name> find_lower(std::string_view text, std::string& lowered) const;

  std::vector<std::string> names_;
  TextMap lower_index_;  // ASCII-lower-cased spelling of every name
  TextMap exact_index_;  // every exact spelling intern was ever given
  ScriptMemoryCharge charge_;  // what the texts above take
};

}  // namespace qv7::script
