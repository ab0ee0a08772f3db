#pragma once
// The route search's open list: a binary min-heap of (node, cost) ordered by
// cost alone in IEEE total order. Equal costs are not ordered further, so
// which of them comes out first depends on the exact sift rules below, and
// routes between equally cheap paths depend on that; std::priority_queue
// sifts differently, hence this one.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv7::world {

struct HeapEntry {
  std::size_t node = 0;
  float cost = 0;
};

// The cost's place in IEEE total order as a signed integer: -NaN < -inf <
// ... < -0 < +0 < ... < +inf < +NaN.
std::int32_t total_order_key(float value);

class RouteHeap {
 public:
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  void clear() { entries_.clear(); }
  const std::vector<HeapEntry>& entries() const { return entries_; }

  // Appends the entry and moves it up while its parent's cost is strictly
  // greater.
  void push(HeapEntry entry);
  // Removes and returns the root. The last entry goes to the root, sinks to
  // a leaf always along the cheaper child (the right one when both cost the
  // same), then rises while its parent's cost is strictly greater. The heap
  // must not be empty.
  HeapEntry pop();

 private:
  void sift_up(std::size_t index);
  std::vector<HeapEntry> entries_;
};

}  // namespace qv7::world
