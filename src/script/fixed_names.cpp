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
  ++used_;
  slots_[i] = Answer{fixed_text.data(), fixed_text.size()};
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

}  // namespace qv7::script
