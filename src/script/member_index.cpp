/*
 * Maps names to record positions in a power-of-two table with linear probing. The assign method
 * fills it, and find walks from the same home slot to the name or to an empty slot, which must
 * exist because at most half are used.
 */
#include "script/member_index.h"

#include <bit>

#include "core/fast_hash.h"

namespace qv7::script {

std::size_t MemberIndex::home(Name name) const {
  // The high bits of the multiplicative hash spread consecutive indices.
  return static_cast<std::size_t>(core::fast_hash_add(0, name.index) >> shift_);
}

void MemberIndex::assign(std::span<const PropertyRecord> records) {
  slots_.clear();
  size_ = 0;
  if (records.empty()) {
    shift_ = 64;
    return;
  }
  const std::size_t capacity = std::bit_ceil(records.size() * 2);
  // Three records give capacity 8 and shift 61, keeping home within 0 to 7.
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
  slots_.assign(capacity, Slot{});
  const std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Name name = records[i].name;
    std::size_t at = home(name);
    while (slots_[at].name != kEmpty && slots_[at].name != name.index) at = (at + 1) & mask;
    if (slots_[at].name == kEmpty) ++size_;
    slots_[at] = Slot{name.index, static_cast<std::uint32_t>(i)};
  }
}

std::optional<std::uint32_t> MemberIndex::find(Name name) const {
  // Checked first because home would otherwise shift by 64 in an empty table.
  if (slots_.empty() || name.index == kEmpty) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = home(name);; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.name == name.index) return slot.record;
    if (slot.name == kEmpty) return std::nullopt;
  }
}

}  // namespace qv7::script
