/*
 * Fills the open-addressed table that lookups probe: insert puts a pair in the first free entry at
 * or after its hashed position, and grow doubles the block and places the old pairs again.
 */
#include "world/lib/property_slot_memo.h"

#include <bit>
#include <utility>

#include "core/fast_hash.h"

namespace qv7::world {
namespace {

// Room for the properties a small level's tick asks for before the first growth.
constexpr std::size_t kFirstEntries = 512;

}  // namespace

std::size_t PropertySlotMemo::home(script::EntryIndex class_entry, script::Name name) const {
  const std::uint64_t hash = core::fast_hash_add(core::fast_hash_add(0, class_entry), name.index);
  // The top bits of the hash pick the entry: 512 entries make shift_ 55, leaving 0 to 511.
  return static_cast<std::size_t>(hash >> shift_);
}

void PropertySlotMemo::insert(script::EntryIndex class_entry, script::Name name, PropertySlot slot) {
  // The 257th pair in 512 entries triggers growth (514 > 512), so every probe meets a free entry
  // and ends.
  if ((used_ + 1) * 2 > entries_.size()) grow();
  const std::size_t mask = entries_.size() - 1;
  std::size_t i = home(class_entry, name);
  while (entries_[i].name != kFree) i = (i + 1) & mask;
  entries_[i] = Entry{class_entry, name.index, slot};
  ++used_;
}

void PropertySlotMemo::grow() {
  std::vector<Entry> old = std::exchange(entries_, {});
  const std::size_t capacity = old.empty() ? kFirstEntries : old.size() * 2;
  entries_.assign(capacity, Entry{});
  // Set before the loop below, because home() shifts by it.
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
  const std::size_t mask = capacity - 1;
  for (const Entry& entry : old) {
    if (entry.name == kFree) continue;
    std::size_t i = home(entry.class_entry, script::Name{entry.name});
    while (entries_[i].name != kFree) i = (i + 1) & mask;
    entries_[i] = entry;
  }
}

}  // namespace qv7::world
