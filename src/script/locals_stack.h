#pragma once
// The locals of every running function body, as windows on one stack that
// the Vm owns. A call takes the window above the caller's and gives it back
// when it returns, so a call costs a pointer bump instead of an array of its
// own. Windows nest strictly: the one given back is always the latest taken.
//
// The stack grows in chunks that never move, so a frame's pointer into its
// window stays valid while deeper calls take windows of their own. A window
// always lies within one chunk; one that does not fit in what is left of the
// current chunk starts the next.
//
//   Value* window = stack.push(3);  // three slots, not yet constructed
//   ...construct them, run the body...
//   stack.pop(window, 3);           // destroys them
//
// The chunks' bytes count against the script memory budget
// (script/memory_budget.h): a chunk the budget has no room for is not made,
// and push throws ScriptMemoryExhausted instead, which fails the call that
// needed the room as any script past the budget fails. The call depth alone
// would let a few hundred frames of large static arrays take gigabytes.
// Once the stack shrinks back out of a chunk, the chunks above that one are
// given back when they hold more than ordinary call chains need, so a deep
// recursion that has ended holds little of the budget beyond one spare
// chunk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "script/memory_budget.h"
#include "script/value.h"

namespace qv7::script {

// A function frame's view of its window: the slots by index.
class FrameLocals {
 public:
  FrameLocals() = default;
  FrameLocals(Value* data, std::size_t size) : data_(data), size_(static_cast<std::uint32_t>(size)) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Value* data() { return data_; }
  const Value* data() const { return data_; }
  Value& operator[](std::size_t i) { return data_[i]; }
  const Value& operator[](std::size_t i) const { return data_[i]; }
  Value* begin() { return data_; }
  Value* end() { return data_ + size_; }
  const Value* begin() const { return data_; }
  const Value* end() const { return data_ + size_; }

 private:
  Value* data_ = nullptr;
  std::uint32_t size_ = 0;
};

class LocalsStack {
 public:
  LocalsStack() = default;
  // A stack moved from is left empty, as a new one: it must not go on
  // handing out room in chunks that now belong to another.
  LocalsStack(LocalsStack&& other) noexcept { take(other); }
  LocalsStack& operator=(LocalsStack&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }
  LocalsStack(const LocalsStack&) = delete;
  LocalsStack& operator=(const LocalsStack&) = delete;

  // Room for `count` slots above the latest window, left unconstructed: the
  // caller constructs every one of them before anything reads the window.
  [[gnu::always_inline]] Value* push(std::size_t count) {
    // In addresses: a count of slots between two pointers would take a
    // division by the size of a Value.
    if (reinterpret_cast<std::uintptr_t>(top_) + count * sizeof(Value) >
        reinterpret_cast<std::uintptr_t>(limit_)) [[unlikely]] {
      return push_in_next_chunk(count);
    }
    Value* window = top_;
    top_ += count;
    return window;
  }

  // Gives back the latest window, destroying its slots.
  [[gnu::always_inline]] void pop(Value* window, std::size_t count) {
    // An empty window took nothing (and may have been taken before the
    // first chunk existed, at no address).
    if (count == 0) return;
    for (std::size_t i = 0; i < count; ++i) window[i].~Value();
    top_ = window;
    // The first window of a later chunk: the chunk below becomes current
    // again. A chunk is only made current for a window of at least one slot,
    // so an empty window never sits at a later chunk's base.
    if (top_ == base_ && current_ > 0) [[unlikely]] return_to_previous_chunk();
  }

  // Chunks made so far; for tests.
  std::size_t chunk_count() const { return chunks_.size(); }

 private:
  struct Chunk {
    // Raw storage: slots are constructed when a window takes them.
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t capacity = 0;
    // Where the chunk below stood when this one became current.
    Value* below_top = nullptr;
    // The chunk's bytes, counted against the script memory budget.
    ScriptMemoryCharge charge;

    Value* values() const { return reinterpret_cast<Value*>(bytes.get()); }
  };

  void take(LocalsStack& other) noexcept {
    top_ = std::exchange(other.top_, nullptr);
    limit_ = std::exchange(other.limit_, nullptr);
    base_ = std::exchange(other.base_, nullptr);
    current_ = std::exchange(other.current_, 0);
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
  }
  Value* push_in_next_chunk(std::size_t count);
  void return_to_previous_chunk();

  Value* top_ = nullptr;
  Value* limit_ = nullptr;
  Value* base_ = nullptr;
  std::size_t current_ = 0;
  std::vector<Chunk> chunks_;
};

}  // namespace qv7::script
