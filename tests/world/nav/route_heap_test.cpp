// The open list's sift rules decide which of several equally cheap entries
// comes out first; each case pins the order and the array left behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/nav/route_heap.h"

namespace qv7::world {
namespace {

struct HeapCase {
  const char* name;
  std::vector<float> pushes;      // node i costs pushes[i]
  std::size_t pops_before_check;  // pops whose array is then compared
  std::vector<std::size_t> array_after;
  std::vector<std::size_t> pop_order;  // of every entry
};

TEST(RouteHeap, SiftOrderTable) {
  const std::vector<HeapCase> cases = {
      // Equal costs never move up; the sink follows the right child on ties.
      {"all equal", {1, 1, 1, 1}, 1, {2, 1, 3}, {0, 2, 1, 3}},
      {"pairs of ties", {2, 1, 2, 1}, 1, {3, 0, 2}, {1, 3, 0, 2}},
      {"deep ties", {1, 5, 2, 5, 5, 3, 3}, 1, {2, 1, 5, 3, 4, 6}, {0, 2, 5, 6, 4, 1, 3}},
      // The moved entry sinks to a leaf and then rises past a dearer parent.
      {"sink then rise", {0, 1, 5, 2, 1.5f}, 1, {1, 4, 2, 3}, {0, 1, 4, 3, 2}},
      // Total order: -0 comes before +0.
      {"signed zeros", {0.0f, -0.0f}, 0, {1, 0}, {1, 0}},
  };
  for (const HeapCase& c : cases) {
    SCOPED_TRACE(c.name);
    RouteHeap heap;
    for (std::size_t i = 0; i < c.pushes.size(); ++i) heap.push({i, c.pushes[i]});
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < c.pops_before_check; ++i) order.push_back(heap.pop().node);
    std::vector<std::size_t> array;
    for (const HeapEntry& e : heap.entries()) array.push_back(e.node);
    EXPECT_EQ(array, c.array_after);
    while (!heap.empty()) order.push_back(heap.pop().node);
    EXPECT_EQ(order, c.pop_order);
  }
}

TEST(RouteHeap, TotalOrderKeys) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> ascending = {-nan, -inf, -1.0f, -0.0f, 0.0f, 1e-45f, 1.0f, inf, nan};
  for (std::size_t i = 1; i < ascending.size(); ++i) {
    EXPECT_LT(total_order_key(ascending[i - 1]), total_order_key(ascending[i])) << i;
  }
}

}  // namespace
}  // namespace qv7::world
