/*
 * Fills and grows two open-addressed tables that probe linearly from a hash of the text's address,
 * which the second table mixes with the entry. Both make room before inserting, so at least half
 * the slots stay free and every probe loop ends at one. Nothing is ever removed, so no probe chain
 * breaks.
 */
#include "script/fixed_names.h"

#include <bit>
#include <utility>

namespace qv7::script {
namespace {

// Enough for the names one subsystem asks for before the first growth.
constexpr std::size_t kFirstSlots = 256;

}  // namespace

FixedNameMemo::Answer& FixedNameMemo::add(std::string_view fixed_text) {
  // With 0 slots the first add grows the table; 256 slots take 128 texts and the 129th doubles
  // them. Growing changes mask and shift, so it comes before either is used.
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = home(fixed_text.data());
  while (slots_[i].text != nullptr) i = (i + 1) & mask;
  slots_[i] = Answer{.text = fixed_text.data(), .size = static_cast<std::uint32_t>(fixed_text.size())};
  ++used_;
  return slots_[i];
}

void FixedNameMemo::grow() {
  std::vector<Answer> old = std::exchange(slots_, {});
  const std::size_t capacity = old.empty() ? kFirstSlots : old.size() * 2;
  slots_.assign(capacity, Answer{});
  // 256 slots give a shift of 56, leaving the hash's top 8 bits as an index from 0 to 255.
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
  const std::size_t mask = capacity - 1;
  for (const Answer& answer : old) {
    if (answer.text == nullptr) continue;
    std::size_t i = home(answer.text);
    while (slots_[i].text != nullptr) i = (i + 1) & mask;
    slots_[i] = answer;
  }
}

void FixedEntryMemo::put(std::string_view fixed_text, EntryIndex entry, std::uint32_t value, bool flag) {
  // Runs before the key is searched for, so replacing an answer at exactly half full also doubles
  // the table.
  if (slots_.empty() || (used_ + 1) * 2 > slots_.size()) grow();
  std::size_t i = home(fixed_text.data(), entry);
  for (;; i = (i + 1) & mask_) {
    const Answer& at = slots_[i];
    if (at.text == nullptr) {
      ++used_;
      break;
    }
    if (at.text == fixed_text.data() && at.entry == entry && at.size == fixed_text.size()) break;
  }
  slots_[i] = Answer{.text = fixed_text.data(),
                     .size = static_cast<std::uint32_t>(fixed_text.size()),
                     .entry = entry,
                     .value = value,
                     .flag = flag};
}

void FixedEntryMemo::grow() {
  std::vector<Answer> old = std::exchange(slots_, {});
  const std::size_t capacity = old.empty() ? kFirstSlots : old.size() * 2;
  slots_.assign(capacity, Answer{});
  mask_ = capacity - 1;
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
  for (const Answer& answer : old) {
    if (answer.text == nullptr) continue;
    std::size_t i = home(answer.text, answer.entry);
    while (slots_[i].text != nullptr) i = (i + 1) & mask_;
    slots_[i] = answer;
  }
}

}  // namespace qv7::script
