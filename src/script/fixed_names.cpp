#include "script/fixed_names.h"

#include <bit>
#include <utility>

namespace qv7::script {
namespace {

// Enough for the names one subsystem asks for before the first growth.
constexpr std::size_t kFirstSlots = 256;

}  // namespace

FixedNameMemo::Answer& FixedNameMemo::add(std::string_view fixed_text) {
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = home(fixed_text.data());
  while (slots_[i].text != nullptr) i = (i + 1) & mask;
  slots_[i] = Answer{.text = fixed_text.data(),
                     .size = static_cast<std::uint32_t>(fixed_text.size()),
                     .number = static_cast<std::uint32_t>(used_)};
  ++used_;
  return slots_[i];
}

void FixedNameMemo::grow() {
  std::vector<Answer> old = std::exchange(slots_, {});
  const std::size_t capacity = old.empty() ? kFirstSlots : old.size() * 2;
  slots_.assign(capacity, Answer{});
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
  const std::size_t mask = capacity - 1;
  for (const Answer& answer : old) {
    if (answer.text == nullptr) continue;
    std::size_t i = home(answer.text);
    while (slots_[i].text != nullptr) i = (i + 1) & mask;
    slots_[i] = answer;
  }
}

void FixedTextTables::put(EntryIndex entry, std::uint32_t number, std::uint32_t answer) {
  if (entry >= table_of_entry_.size()) table_of_entry_.resize(static_cast<std::size_t>(entry) + 1, 0);
  std::uint32_t& table = table_of_entry_[entry];
  if (table == 0) {
    tables_.emplace_back();
    table = static_cast<std::uint32_t>(tables_.size());
  }
  std::vector<std::uint32_t>& answers = tables_[table - 1];
  if (number >= answers.size()) answers.resize(static_cast<std::size_t>(number) + 1, kNotAsked);
  answers[number] = answer;
}

void FixedSlotMemo::put(std::string_view fixed_text, EntryIndex class_entry, std::uint32_t slot,
                        bool interned) {
  if (slots_.empty() || (used_ + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = home(fixed_text.data(), class_entry);
  for (;; i = (i + 1) & mask) {
    Answer& at = slots_[i];
    if (at.text == nullptr) {
      ++used_;
      break;
    }
    if (at.text == fixed_text.data() && at.class_entry == class_entry && at.size == fixed_text.size()) break;
  }
  slots_[i] = Answer{.text = fixed_text.data(),
                     .size = static_cast<std::uint32_t>(fixed_text.size()),
                     .class_entry = class_entry,
                     .slot = slot,
                     .interned = interned};
}

void FixedSlotMemo::grow() {
  std::vector<Answer> old = std::exchange(slots_, {});
  const std::size_t capacity = old.empty() ? kFirstSlots : old.size() * 2;
  slots_.assign(capacity, Answer{});
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
  const std::size_t mask = capacity - 1;
  for (const Answer& answer : old) {
    if (answer.text == nullptr) continue;
    std::size_t i = home(answer.text, answer.class_entry);
    while (slots_[i].text != nullptr) i = (i + 1) & mask;
    slots_[i] = answer;
  }
}

}  // namespace qv7::script
