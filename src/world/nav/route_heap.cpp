/*
 * Keeps the heap in one array, where the children of index i sit at 2i + 1 and 2i + 2. Both push
 * and pop finish with sift_up, which restores the order along a single path to the root.
 */
#include "world/nav/route_heap.h"

#include <bit>
#include <utility>

namespace qv7::world {

// The sign shift yields 0x7FFFFFFF for negatives and 0 otherwise: -1.0f (0xBF800000) becomes
// 0xC07FFFFF, above -2.0f's 0xBFFFFFFF.
std::int32_t total_order_key(float value) {
  const auto bits = std::bit_cast<std::int32_t>(value);
  // Negative floats order backwards as integers: flip their magnitude bits.
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

namespace {

bool heap_cost_greater(const HeapEntry& a, const HeapEntry& b) {
  return total_order_key(a.cost) > total_order_key(b.cost);
}

}  // namespace

void RouteHeap::push(HeapEntry entry) {
  entries_.push_back(entry);
  sift_up(entries_.size() - 1);
}

HeapEntry RouteHeap::pop() {
  const HeapEntry root = entries_.front();
  const HeapEntry last = entries_.back();
  entries_.pop_back();
  if (entries_.empty()) return root;
  entries_.front() = last;
  std::size_t at = 0;
  const std::size_t count = entries_.size();
  while (true) {
    const std::size_t left = 2 * at + 1;
    if (left >= count) break;
    const std::size_t right = left + 1;
    std::size_t child = left;
    if (right < count && !heap_cost_greater(entries_[right], entries_[left])) child = right;
    std::swap(entries_[at], entries_[child]);
    at = child;
  }
  // The entry sank without being compared, so it may be cheaper than its new ancestors.
  sift_up(at);
  return root;
}

void RouteHeap::sift_up(std::size_t index) {
  while (index > 0) {
    const std::size_t parent = (index - 1) / 2;
    if (!heap_cost_greater(entries_[parent], entries_[index])) break;
    std::swap(entries_[parent], entries_[index]);
    index = parent;
  }
}

}  // namespace qv7::world
