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
// The slots the chunks may keep beyond the one the stack has just left:
// some thousand frames of ordinary functions.
constexpr std::size_t kKeptSlots = 65536;
// A window's slots whose bytes are sure to fit in a size_t (far past any
// budget).
constexpr std::size_t kMostSlots = std::size_t{1} << 40;

}  // namespace

Value* LocalsStack::push_in_next_chunk(std::size_t count) {
  const bool first = chunks_.empty();
  const std::size_t next = first ? 0 : current_ + 1;
  if (next == chunks_.size() || chunks_[next].capacity < count) {
    const std::size_t below = first ? kFirstChunkSlots / 2 : chunks_[current_].capacity;
    // A spare chunk too small for the window is given back before the
    // budget is asked for its replacement.
    if (next < chunks_.size()) chunks_[next] = Chunk{};
    Chunk chunk;
    chunk.capacity = std::max(count, below * 2);
    // Near the budget the doubling gives way to just the room asked for.
    if (!script_memory_fits(chunk.capacity * sizeof(Value))) chunk.capacity = count;
    if (count > kMostSlots || !script_memory_fits(chunk.capacity * sizeof(Value))) {
      throw ScriptMemoryExhausted{};
    }
    chunk.bytes = std::make_unique_for_overwrite<unsigned char[]>(chunk.capacity * sizeof(Value));
    chunk.charge.count(static_cast<std::int64_t>(chunk.capacity * sizeof(Value)));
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
  // The chunk left stays as the spare for the next growth. Those above it
  // go back to the budget once the chunks hold more than ordinary call
  // chains need, so that a deep recursion that has ended keeps little of
  // it; below that, they stay for the next time the stack grows.
  std::size_t slots = 0;
  for (const Chunk& chunk : chunks_) slots += chunk.capacity;
  if (slots > kKeptSlots) chunks_.resize(current_ + 1);
  --current_;
  const Chunk& chunk = chunks_[current_];
  base_ = chunk.values();
  limit_ = base_ + chunk.capacity;
}

}  // namespace qv7::script
