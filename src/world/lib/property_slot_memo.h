#pragma once
// The World's memo of property lookups: (class, name) to the slot the class
// gives that name, misses included. A class's properties are laid out once,
// when it loads, and never change after, so an answer never goes stale;
// classes loaded later only add keys.
//
// One flat block probed from the pair's fast hash: a lookup reads one entry
// of it instead of the class's entry, member index and property record.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "script/ids.h"
#include "script/property_type.h"
#include "world/lib/property_slot.h"

namespace qv7::world {

class PropertySlotMemo {
 public:
  // The answer kept for the pair, or none when it was never stored.
  std::optional<PropertySlot> find(script::EntryIndex class_entry, script::Name name) const {
    if (entries_.empty()) return std::nullopt;
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t i = home(class_entry, name);; i = (i + 1) & mask) {
      const Entry& entry = entries_[i];
      if (entry.name == name.index && entry.class_entry == class_entry) return entry.slot;
      if (entry.name == kFree) return std::nullopt;
    }
  }
  // Stores the answer for a pair not stored yet.
  void insert(script::EntryIndex class_entry, script::Name name, PropertySlot slot);

  std::size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }

 private:
  // No Name has this index: the name table stops short of it.
  static constexpr std::uint32_t kFree = 0xFFFFFFFFu;

  struct Entry {
    std::uint32_t class_entry = 0;
    std::uint32_t name = kFree;
    PropertySlot slot;
  };

  std::size_t home(script::EntryIndex class_entry, script::Name name) const;
  void grow();

  std::vector<Entry> entries_;  // a power of two in size, at most half full; empty before any
  unsigned shift_ = 64;         // 64 minus the bits of the entry count
  std::size_t used_ = 0;
};

}  // namespace qv7::world
