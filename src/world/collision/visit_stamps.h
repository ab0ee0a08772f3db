#pragma once
// Per-thread visit marks for the grid walks: one u32 per id and a query
// counter, kept between queries so that marking costs no allocation. An id
// counts as visited in a query when its stamp equals the query's counter.

#include <cstdint>
#include <vector>

namespace qv7::world {

class VisitStamps {
 public:
  // Starts a query over ids below `count`: grows the array with zeros and
  // takes the next counter; when the counter wraps to 0 the whole array is
  // cleared and the counter becomes 1.
  void begin(std::size_t count);
  // Marks the id; false when it was already marked in this query.
  bool first_visit(std::uint32_t id) {
    std::uint32_t& stamp = stamps_[id];
    if (stamp == counter_) return false;
    stamp = counter_;
    return true;
  }
  std::uint32_t counter() const { return counter_; }
  // For tests: the counter the next query starts after.
  void set_counter(std::uint32_t counter) { counter_ = counter; }
  std::uint32_t stamp(std::uint32_t id) const { return stamps_[id]; }

 private:
  std::vector<std::uint32_t> stamps_;
  std::uint32_t counter_ = 0;
};

// The calling thread's marks for triangles and for actor BSP models.
VisitStamps& primitive_visit_stamps();
VisitStamps& model_visit_stamps();

}  // namespace qv7::world
