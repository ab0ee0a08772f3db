// The locals stack's chunks: made on demand, each at least twice the size of
// the one below, so that deep recursion takes few of them while a program
// that never recurses touches only a few pages.

#include "script/locals_stack.h"

#include <algorithm>

#include "script/memory_budget.h"

namespace qv7::script {
namespace {

// The first chunk holds the frames of ordinary call chains.
constexpr std::size_t kFirstChunkSlots = 256;

}  // namespace

Value* LocalsStack::push_in_next_chunk(std::size_t count) {
  const bool first = chunks_.empty();
  const std::size_t next = first ? 0 : current_ + 1;
  if (next == chunks_.size() || chunks_[next].capacity < count) {
    const std::size_t below = first ? kFirstChunkSlots / 2 : chunks_[current_].capacity;
    Chunk chunk;
    chunk.capacity = std::max(count, below * 2);
    // The chunks up to this one hold every running window; those above it
    // are replaced as the stack grows into them.
    std::size_t slots = chunk.capacity;
    for (std::size_t i = 0; i < next; ++i) slots += chunks_[i].capacity;
    if (slots > kMaxLocalsBytes / sizeof(Value)) throw ScriptFramesExhausted{};
    chunk.bytes = std::make_unique_for_overwrite<unsigned char[]>(chunk.capacity * sizeof(Value));
    // A chunk above the next one is no bigger than it was needed: holding no
    // window, it is simply replaced.
    if (next == chunks_.size()) {
      chunks_.push_back(std::move(chunk));
    } else {
      chunks_[next] = std::move(chunk);
    }
  }
  Chunk& chunk = chunks_[next];
  chunk.below_top = top_;
  current_ = next;
  base_ = chunk.values();
  limit_ = base_ + chunk.capacity;
  top_ = base_ + count;
  return base_;
}

void LocalsStack::return_to_previous_chunk() {
  top_ = chunks_[current_].below_top;
  --current_;
  const Chunk& chunk = chunks_[current_];
  base_ = chunk.values();
  limit_ = base_ + chunk.capacity;
}

}  // namespace qv7::script
