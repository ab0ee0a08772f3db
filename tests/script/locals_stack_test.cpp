#include "script/locals_stack.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "script/memory_budget.h"
#include "script/value.h"
#include "support/scoped_memory_budget.h"

namespace qv7::script::test {
namespace {

struct Window {
  Value* data;
  std::size_t size;
};

Window take(LocalsStack& stack, std::size_t size, int mark) {
  Value* data = stack.push(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Owned storage in every other slot, so that a slot destroyed twice or
    // never shows under the sanitizers.
    if (i % 2 == 0) {
      new (data + i) Value(Value::of_int(mark));
    } else {
      new (data + i) Value(Value::of_str(std::string(40, static_cast<char>('a' + mark % 26))));
    }
  }
  return {data, size};
}

bool intact(const Window& w, int mark) {
  for (std::size_t i = 0; i < w.size; ++i) {
    const Value& v = w.data[i];
    const bool ok = i % 2 == 0 ? v.is(ValueTag::Int) && v.as_int() == mark
                               : v.is(ValueTag::Str) && v.as_str().size() == 40 &&
                                     v.as_str()[0] == static_cast<char>('a' + mark % 26);
    if (!ok) return false;
  }
  return true;
}

// Windows of every size, small ones and ones larger than a whole chunk,
// nested deeper than any one chunk holds: each keeps its place and its
// values while deeper ones come and go, and popping back to a depth gives
// the same addresses again.
TEST(LocalsStack, WindowsStayPutAcrossChunks) {
  const std::vector<std::size_t> sizes = {0, 1, 3, 200, 0, 57, 1000, 2, 255, 256, 4096, 0, 7, 1};
  LocalsStack stack;
  std::vector<Window> open;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<Value*> addresses;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      open.push_back(take(stack, sizes[k], static_cast<int>(k)));
      addresses.push_back(open.back().data);
      for (std::size_t j = 0; j < open.size(); ++j) {
        ASSERT_TRUE(intact(open[j], static_cast<int>(j))) << "window " << j;
      }
    }
    // Half way down and up again: the same places.
    for (std::size_t k = sizes.size(); k-- > sizes.size() / 2;) {
      stack.pop(open[k].data, open[k].size);
      open.pop_back();
    }
    for (std::size_t k = sizes.size() / 2; k < sizes.size(); ++k) {
      open.push_back(take(stack, sizes[k], static_cast<int>(k)));
      if (sizes[k] > 0) {
        EXPECT_EQ(open.back().data, addresses[k]) << "window " << k;
      }
    }
    for (std::size_t k = open.size(); k-- > 0;) {
      ASSERT_TRUE(intact(open[k], static_cast<int>(k)));
      stack.pop(open[k].data, open[k].size);
    }
    open.clear();
  }
  // Each round reuses the chunks the first one made.
  const std::size_t chunks = stack.chunk_count();
  Window again = take(stack, 4096, 1);
  EXPECT_EQ(stack.chunk_count(), chunks);
  stack.pop(again.data, again.size);
}

// Recursion as deep as the call limit, each frame a few slots: every frame
// still reads its own values once the deepest returns.
TEST(LocalsStack, DeepNestingKeepsEveryFrame) {
  LocalsStack stack;
  std::vector<Window> open;
  for (int depth = 0; depth < 251; ++depth) open.push_back(take(stack, 1 + depth % 5, depth));
  for (std::size_t k = open.size(); k-- > 0;) {
    ASSERT_TRUE(intact(open[k], static_cast<int>(k))) << "depth " << k;
    stack.pop(open[k].data, open[k].size);
  }
}

// A stack moved from (as a Vm is when it is returned) starts again empty
// and takes room of its own, while the one moved to keeps the windows.
TEST(LocalsStack, AStackMovedFromStartsAgain) {
  LocalsStack first;
  const Window kept = take(first, 6, 3);
  LocalsStack second(std::move(first));
  const Window fresh = take(first, 6, 4);
  EXPECT_TRUE(intact(kept, 3));
  EXPECT_TRUE(fresh.data < kept.data || fresh.data >= kept.data + 256);
  first.pop(fresh.data, fresh.size);
  second.pop(kept.data, kept.size);
  LocalsStack third;
  third = std::move(second);
  const Window again = take(third, 2, 5);
  EXPECT_EQ(again.data, kept.data);
  third.pop(again.data, again.size);
}

// Room for `size` Empty slots.
Value* take_empty(LocalsStack& stack, std::size_t size) {
  Value* data = stack.push(size);
  for (std::size_t i = 0; i < size; ++i) new (data + i) Value();
  return data;
}

// The chunks count against the script memory budget: a window the budget
// has no room for is refused with nothing taken and the windows below keep
// their values; near the budget a chunk is made no larger than its window;
// a stack that shrinks back gives the chunks above its spare back, and a
// stack destroyed gives back the rest.
TEST(LocalsStack, ChunksCountAgainstTheMemoryBudget) {
  const std::int64_t base = script_memory_used();
  constexpr std::int64_t kRoom = std::int64_t{4} << 20;
  const testing::ScopedMemoryBudget budget(base + kRoom);
  constexpr std::size_t kRoomSlots = kRoom / sizeof(Value);
  constexpr std::size_t kTenth = kRoomSlots / 10;
  {
    LocalsStack stack;
    const Window low = take(stack, 10, 1);
    const std::int64_t first_chunk = script_memory_used() - base;
    EXPECT_THROW(stack.push(kRoomSlots), ScriptMemoryExhausted);
    Value* big = take_empty(stack, 4 * kTenth);
    // Twice its window would pass the budget: this chunk is just the window.
    Value* next = take_empty(stack, 4 * kTenth);
    EXPECT_EQ(script_memory_used() - base,
              first_chunk + static_cast<std::int64_t>(8 * kTenth * sizeof(Value)));
    EXPECT_THROW(stack.push(2 * kTenth), ScriptMemoryExhausted);
    EXPECT_EQ(stack.chunk_count(), 3u);
    stack.pop(next, 4 * kTenth);
    stack.pop(big, 4 * kTenth);
    EXPECT_EQ(stack.chunk_count(), 2u);
    EXPECT_EQ(script_memory_used() - base,
              first_chunk + static_cast<std::int64_t>(4 * kTenth * sizeof(Value)));
    EXPECT_TRUE(intact(low, 1));
    const Window again = take(stack, 3, 3);
    EXPECT_EQ(again.data, low.data + low.size);
    stack.pop(again.data, again.size);
    stack.pop(low.data, low.size);
  }
  EXPECT_EQ(script_memory_used(), base);
}

}  // namespace
}  // namespace qv7::script::test
