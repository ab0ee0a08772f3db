#pragma once
// The 64-unit XY cells a sweep touches, and the walks of the collision
// grids along them. A sweep's cells go column by column (x ascending), rows
// ascending within a column; each column's rows cover the part of the
// segment, widened by the radii, that lies within the column's slab.

#include <cstdint>
#include <optional>
#include <vector>

#include "world/collision/collision_world.h"

namespace qv7::world {

// The grid cell of a coordinate: floor(v / 64), saturated to the i32 range,
// NaN giving 0.
std::int32_t collision_cell(float v);

// The cells of the segment (start, end) widened by the radii, in walk order.
// Meant for small ranges: the result holds every cell of the range.
std::vector<GridCell> grid_cells_along_sweep(float start_x, float start_y, float end_x, float end_y,
                                             float radius_x, float radius_y);

struct RowRange {
  std::int32_t y0 = 0;
  std::int32_t y1 = -1;  // inclusive; empty when below y0
};

// The geometry of one sweep over the grid. Loop counters are 64-bit, so a
// range that ends at the i32 maximum terminates.
class SweepCells {
 public:
  SweepCells(float start_x, float start_y, float end_x, float end_y, float radius_x, float radius_y);

  std::int32_t first_column() const { return x0_; }
  std::int32_t last_column() const { return x1_; }
  // The rows of column x, or nothing when the segment misses its slab.
  std::optional<RowRange> rows_of_column(std::int64_t x) const;
  bool visits(GridCell cell) const;
  // The steps an enumeration of the range takes: every column, and in each
  // at most the rows of the whole sweep (saturating at the u64 maximum).
  std::uint64_t walk_cost() const;
  // Every cell the sweep visits lies in this rectangle (one cell of margin
  // against rounding in the row ends).
  CellRect bounds() const;

  // Calls visit(cell) for every cell in walk order.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (std::int64_t x = x0_; x <= x1_; ++x) {
      const auto rows = rows_of_column(x);
      if (!rows) continue;
      for (std::int64_t y = rows->y0; y <= rows->y1; ++y) {
        visit(GridCell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
      }
    }
  }

 private:
  float sx_, sy_, ex_, ey_, rx_, ry_;
  std::int32_t x0_, x1_;  // columns
  std::int32_t y0_, y1_;  // rows of the whole sweep
};

// The id lists of the cells of `grid` that the sweep visits, in walk order;
// cells without entries are left out. When walking the sweep's range would
// take more steps than there are occupied cells, the occupied cells are
// filtered and sorted instead; the result is the same.
void grid_lists_along_sweep(const CollisionGrid& grid, const SweepCells& sweep,
                            std::vector<const std::vector<std::uint32_t>*>& out);

// Cells of the rectangle, counted in 64 bits (saturating at the u64 maximum).
std::uint64_t cell_rect_count(const CellRect& rect);

// The calling thread's list buffer for the walks below.
std::vector<const std::vector<std::uint32_t>*>& sweep_lists_scratch();

inline bool cell_rect_empty(const CellRect& r) { return r.x1 < r.x0 || r.y1 < r.y0; }

inline bool cell_rects_meet(const CellRect& a, const CellRect& b) {
  return !cell_rect_empty(a) && !cell_rect_empty(b) && a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 &&
         b.y0 <= a.y1;
}

// Calls visit(id) for the ids of the grid's cells along the sweep, cell by
// cell in walk order, then for the wide entries whose cells meet the
// sweep's rectangle, in id order. An id may come more than once; visit
// returns true to stop the walk, and the result says whether it stopped.
// `visit` must not start another walk on the same thread.
template <class Visit>
bool visit_entries_along_sweep(const CollisionGrid& grid, const std::vector<WideEntry>& wide, const SweepCells& sweep,
                               Visit&& visit) {
  std::vector<const std::vector<std::uint32_t>*>& lists = sweep_lists_scratch();
  grid_lists_along_sweep(grid, sweep, lists);
  for (const std::vector<std::uint32_t>* ids : lists) {
    for (const std::uint32_t id : *ids) {
      if (visit(id)) return true;
    }
  }
  if (wide.empty()) return false;
  const CellRect reach = sweep.bounds();
  for (const WideEntry& entry : wide) {
    if (cell_rects_meet(entry.cells, reach) && visit(entry.id)) return true;
  }
  return false;
}

}  // namespace qv7::world
