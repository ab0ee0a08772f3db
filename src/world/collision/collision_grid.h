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

// Walk order of cells: column by column (x ascending), rows ascending.
inline bool walk_order_before(GridCell a, GridCell b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }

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
  // The most steps an enumeration of the range takes: every column, and in
  // each at most the rows of reach() (saturating at the u64 maximum).
  std::uint64_t walk_cost() const;
  // The sweep's columns and its rows widened by one cell (against rounding in
  // the row ends); wide entries are tested when they meet it.
  CellRect bounds() const;
  // A rectangle that holds every cell the sweep visits and all of bounds(),
  // whatever the rounding; the coarse levels gather candidates from it.
  CellRect reach() const;
  // The first cell in walk order that the sweep visits inside the
  // rectangle, if any: a binary search over the columns, then a step per
  // column the sweep misses (there are such columns only at the segment's
  // ends or with negative radii). A sweep with a value that is not finite
  // steps through every column.
  std::optional<GridCell> first_cell_in(const CellRect& rect) const;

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
  // The rows of column x as computed for every column, and whether the
  // sweep misses it (outside the segment's slab, or rows reversed by a
  // negative radius).
  RowRange column_rows(std::int64_t x, bool& missed) const;
  // Whether every input and both motions are finite.
  bool finite() const;

  float sx_, sy_, ex_, ey_, rx_, ry_;
  std::int32_t x0_, x1_;  // columns
  std::int32_t y0_, y1_;  // rows of the whole sweep
};

// The level that holds a footprint: 0 for the 64-unit cells, else the first
// coarse level on which it spans at most kGridEntrySpan cells a side.
int collision_grid_level(const CellRect& footprint);

// Adds the id of a footprint (x outer, y inner on its level); an empty
// rectangle (only possible with saturated values) registers nothing.
void register_grid_entry(CollisionGrid& grid, std::uint32_t id, const CellRect& footprint);

// One occupied cell of a sweep's walk and its id list.
struct WalkedCell {
  GridCell cell;
  const std::vector<std::uint32_t>* ids = nullptr;
};

// The id lists of the cells of `grid` that the sweep visits, in walk order;
// cells without entries are left out. When walking the sweep's range would
// take more steps than there are occupied cells, the occupied cells are
// filtered and sorted instead; the result is the same.
void grid_lists_along_sweep(const CellLists& grid, const SweepCells& sweep, std::vector<WalkedCell>& out);

// A coarse-level entry the sweep meets, keyed by the first cell of the walk
// inside its footprint: the cell walk would have reached it there.
struct KeyedEntry {
  GridCell cell;
  std::uint32_t id = 0;
};

// The coarse-level entries of `grid` that the sweep meets: `keyed` those it
// visits a cell of, in walk order of that cell and then by id; `wide` the
// wide entries that meet the sweep's bounds(), by id.
void coarse_entries_along_sweep(const CollisionGrid& grid, const SweepCells& sweep, std::vector<KeyedEntry>& keyed,
                                std::vector<std::uint32_t>& wide);

// Cells of the rectangle, counted in 64 bits (saturating at the u64 maximum).
std::uint64_t cell_rect_count(const CellRect& rect);

// The calling thread's buffers for the walks below.
struct SweepScratch {
  std::vector<WalkedCell> lists;
  std::vector<KeyedEntry> keyed;
  std::vector<std::uint32_t> wide;
};
SweepScratch& sweep_scratch();

inline bool cell_rect_empty(const CellRect& r) { return r.x1 < r.x0 || r.y1 < r.y0; }

inline bool cell_rects_meet(const CellRect& a, const CellRect& b) {
  return !cell_rect_empty(a) && !cell_rect_empty(b) && a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 &&
         b.y0 <= a.y1;
}

// Calls visit(id) for every entry of the grid the sweep meets, in the order
// of a walk of 64-unit cells: cell by cell in walk order, each cell's ids
// ascending (an entry of a coarse level comes up at the first walked cell
// inside its footprint), then the wide entries whose cells meet the sweep's
// rectangle, in id order. An id held by several cells may come more than
// once; visit returns true to stop the walk, and the result says whether it
// stopped. `visit` must not start another walk on the same thread.
template <class Visit>
bool visit_entries_along_sweep(const CollisionGrid& grid, const SweepCells& sweep, Visit&& visit) {
  SweepScratch& scratch = sweep_scratch();
  grid_lists_along_sweep(grid.cells, sweep, scratch.lists);
  coarse_entries_along_sweep(grid, sweep, scratch.keyed, scratch.wide);
  const std::vector<KeyedEntry>& keyed = scratch.keyed;
  std::size_t next = 0;  // the first coarse entry not yet visited
  for (const WalkedCell& walked : scratch.lists) {
    for (; next < keyed.size() && walk_order_before(keyed[next].cell, walked.cell); ++next) {
      if (visit(keyed[next].id)) return true;
    }
    if (next == keyed.size() || !(keyed[next].cell == walked.cell)) {
      for (const std::uint32_t id : *walked.ids) {
        if (visit(id)) return true;
      }
      continue;
    }
    // Coarse entries first reached in this cell go among its ids by id.
    for (const std::uint32_t id : *walked.ids) {
      for (; next < keyed.size() && keyed[next].cell == walked.cell && keyed[next].id < id; ++next) {
        if (visit(keyed[next].id)) return true;
      }
      if (visit(id)) return true;
    }
  }
  for (; next < keyed.size(); ++next) {
    if (visit(keyed[next].id)) return true;
  }
  for (const std::uint32_t id : scratch.wide) {
    if (visit(id)) return true;
  }
  return false;
}

}  // namespace qv7::world
