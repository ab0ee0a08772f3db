#pragma once
// The records of a class-database entry by name: an open-addressed table of
// (name, record index) pairs in one block, filled once when the entry is
// loaded. Every class repeats its super's records, so a table per class must
// be cheap to build: one allocation instead of a node per record.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "script/ids.h"
#include "script/property_type.h"

namespace qv7::script {

class MemberIndex {
 public:
  // Indexes every record by its name; of records that share a name, the
  // later one is found.
  void assign(std::span<const PropertyRecord> records);
  // The index in the records given to assign of the record with that name.
  std::optional<std::uint32_t> find(Name name) const;
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::uint32_t name = kEmpty;
    std::uint32_t record = 0;
  };
  // No Name has this index: the name table stops short of it.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  std::size_t home(Name name) const;

  std::vector<Slot> slots_;  // a power of two in size, at most half full; empty when no records
  unsigned shift_ = 64;      // 64 minus the bits of the slot count
  std::size_t size_ = 0;
};

}  // namespace qv7::script
