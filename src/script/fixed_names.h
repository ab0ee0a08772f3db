#pragma once
// The class database's memo of fixed texts (script/name_text.h). A fixed
// text lives at one address for the whole program and never changes there,
// so its address stands for it: each is looked up by its bytes once, and
// from then on by its address.
//
// The answer kept for a text is the Name it was found or interned as or,
// while the name table does not hold it, the table's size when it was last
// looked for: names are only ever added, so that miss holds until the table
// grows. Beside it the class database keeps the class of that name, and
// each text gets a small number of its own, in the order texts are first
// seen, by which answers about the text are kept per entry
// (FixedTextTables). FixedSlotMemo keeps each class's slot for the text.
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
    std::uint32_t number = 0;      // the text's own number: 0 for the first text seen, and so on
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

// Per entry, one answer (a u32) about each fixed text, by the text's number;
// 0 means not asked yet, and what the other values mean is the user's. An
// entry's table is one block indexed by number, so the answers one actor's
// class is asked for lie close together, and entries loaded later only add
// tables.
class FixedTextTables {
 public:
  static constexpr std::uint32_t kNotAsked = 0;

  std::uint32_t get(EntryIndex entry, std::uint32_t number) const {
    if (entry >= table_of_entry_.size()) return kNotAsked;
    const std::uint32_t table = table_of_entry_[entry];
    if (table == 0) return kNotAsked;
    const std::vector<std::uint32_t>& answers = tables_[table - 1];
    return number < answers.size() ? answers[number] : kNotAsked;
  }
  void put(EntryIndex entry, std::uint32_t number, std::uint32_t answer);

 private:
  std::vector<std::uint32_t> table_of_entry_;  // by entry: 0 for none, else the table's index plus one
  std::vector<std::vector<std::uint32_t>> tables_;
};

// Per class and fixed text, the slot of the property the text names: a
// class's properties are laid out once, when it loads, and never change
// after, so an answer never goes stale. One table keyed by the text's
// address and size and the class, probed once per lookup: the world reads
// properties by fixed name on every step of every actor.
class FixedSlotMemo {
 public:
  // The slot kept for a class without the property.
  static constexpr std::uint32_t kNoProperty = 0xFFFFFFFFu;
  // The largest slot the table keeps; a class with more is answered afresh
  // for the slots beyond.
  static constexpr std::uint64_t kMaxKeptSlot = kNoProperty - 1;

  struct Answer {
    const char* text = nullptr;  // null: a free slot
    std::uint32_t size = 0;
    EntryIndex class_entry = 0;
    std::uint32_t slot = kNoProperty;
    // Whether the lookup that kept it interned the name (one that only
    // looked leaves the interning owed).
    bool interned = false;
  };

  // The kept answer, or null.
  const Answer* find(std::string_view fixed_text, EntryIndex class_entry) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(fixed_text.data(), class_entry);; i = (i + 1) & mask) {
      const Answer& slot = slots_[i];
      if (slot.text == fixed_text.data() && slot.class_entry == class_entry &&
          slot.size == fixed_text.size()) {
        return &slot;
      }
      if (slot.text == nullptr) return nullptr;
    }
  }
  // Keeps an answer, replacing the one kept for the same text and class.
  void put(std::string_view fixed_text, EntryIndex class_entry, std::uint32_t slot, bool interned);

  std::size_t size() const { return used_; }

 private:
  std::size_t home(const char* text, EntryIndex class_entry) const {
    const std::uint64_t hash =
        core::fast_hash_add(core::fast_hash_add(0, reinterpret_cast<std::uintptr_t>(text)), class_entry);
    return static_cast<std::size_t>(hash >> shift_);
  }
  void grow();

  std::vector<Answer> slots_;  // a power of two in size, at most half full; empty before any
  unsigned shift_ = 64;        // 64 minus the bits of the slot count
  std::size_t used_ = 0;
};

}  // namespace qv7::script
