#pragma once
// The class database's memo of fixed texts (script/name_text.h). A fixed
// text lives at one address for the whole program and never changes there,
// so its address stands for it: each is looked up by its bytes once, and
// from then on by its address.
//
// The answer kept for a text is the Name it was found or interned as or,
// while the name table does not hold it, the table's size when it was last
// looked for: names are only ever added, so that miss holds until the table
// grows. Beside it the class database keeps the class of that name.
// FixedEntryMemo keeps answers about a text per entry: each class's slot of
// the property it names, each state's or class's handler of the event.
//
// Keyed by program addresses, which differ from run to run; nothing ever
// walks the table, so no output depends on its order.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/fast_hash.h"
#include "script/property_type.h"

namespace qv7::script {

class FixedNameMemo {
 public:
  // No Name has this index: the name table stops short of it.
  static constexpr std::uint32_t kNoName = 0xFFFFFFFFu;
  // No entry has this index: the class database stops short of it.
  static constexpr std::uint32_t kNoClass = 0xFFFFFFFFu;
  // The size kept for a text never looked for: the name table always holds
  // None, and an empty class database holds no class to find anyway.
  static constexpr std::uint32_t kNeverLooked = 0;

  // Two to a cache line: the table is probed on every fixed lookup. Both
  // tables count at most 2^32 - 1 (their indices are u32), and fixed texts
  // are shorter than 2^32 (NameText).
  struct Answer {
    const char* text = nullptr;  // null: a free slot
    std::uint32_t size = 0;
    std::uint32_t name = kNoName;  // the Name's index once known
    std::uint32_t missed_at = kNeverLooked;  // the name table's size at the latest miss
    // The class or struct of that name, for find_class_by_name: entries are
    // only appended and the first of a name is kept, so a class once found
    // stays the answer, and a miss holds until the entry count changes.
    std::uint32_t class_entry = kNoClass;
    std::uint32_t class_missed_at = kNeverLooked;  // the entry count at the latest miss
  };

  // The answer of the fixed text, added blank when new. The reference holds
  // until the next call.
  Answer& at(std::string_view fixed_text) {
    if (!slots_.empty()) {
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t i = home(fixed_text.data());; i = (i + 1) & mask) {
        Answer& slot = slots_[i];
        if (slot.text == fixed_text.data() && slot.size == fixed_text.size()) return slot;
        if (slot.text == nullptr) break;
      }
    }
    return add(fixed_text);
  }

  std::size_t size() const { return used_; }

 private:
  std::size_t home(const char* text) const {
    return static_cast<std::size_t>(core::fast_hash_add(0, reinterpret_cast<std::uintptr_t>(text)) >> shift_);
  }
  Answer& add(std::string_view fixed_text);
  void grow();

  std::vector<Answer> slots_;  // a power of two in size, at most half full; empty before any
  unsigned shift_ = 64;        // 64 minus the bits of the slot count
  std::size_t used_ = 0;
};

// Per fixed text and entry, one answer kept by the class database or the
// runtime: a u32 and a flag, whose meanings are the user's (a property's
// slot per class, an event's handler per state or class). Keyed by the
// text's address and size and the entry, so a lookup is one probe: the
// world asks these on every step of every actor. Entries are only ever
// appended and never change once loaded, so an answer about one never goes
// stale.
class FixedEntryMemo {
 public:
  struct Answer {
    const char* text = nullptr;  // null: a free slot
    std::uint32_t size = 0;
    EntryIndex entry = 0;
    std::uint32_t value = 0;
    bool flag = false;
  };

  // The kept answer, or null.
  const Answer* find(std::string_view fixed_text, EntryIndex entry) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = home(fixed_text.data(), entry);; i = (i + 1) & mask_) {
      const Answer& slot = slots_[i];
      if (slot.text == fixed_text.data() && slot.entry == entry && slot.size == fixed_text.size()) {
        return &slot;
      }
      if (slot.text == nullptr) return nullptr;
    }
  }
  // Keeps an answer, replacing the one kept for the same text and entry.
  void put(std::string_view fixed_text, EntryIndex entry, std::uint32_t value, bool flag);

  std::size_t size() const { return used_; }

 private:
  std::size_t home(const char* text, EntryIndex entry) const {
    const std::uint64_t hash =
        core::fast_hash_add(core::fast_hash_add(0, reinterpret_cast<std::uintptr_t>(text)), entry);
    return static_cast<std::size_t>(hash >> shift_);
  }
  void grow();

  std::vector<Answer> slots_;  // a power of two in size, at most half full; empty before any
  std::size_t mask_ = 0;       // the slot count minus one
  unsigned shift_ = 64;        // 64 minus the bits of the slot count
  std::size_t used_ = 0;
};

}  // namespace qv7::script
