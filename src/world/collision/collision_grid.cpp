#include "world/collision/collision_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/numeric.h"

namespace qv7::world {
namespace {

// Below this much x motion a sweep counts as standing still in x.
constexpr float kGridMinMotionX = 1e-6f;

std::uint64_t grid_saturating_product(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

std::uint64_t grid_inclusive_count(std::int32_t lo, std::int32_t hi) {
  return hi < lo ? 0 : static_cast<std::uint64_t>(std::int64_t{hi} - lo + 1);
}

std::int32_t grid_step_saturating(std::int32_t v, std::int32_t step) {
  const std::int64_t moved = std::int64_t{v} + step;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(moved, core::kIntMin, core::kIntMax));
}

}  // namespace

std::int32_t collision_cell(float v) { return core::float_to_int_saturating(std::floor(v / kCollisionCellSize)); }

SweepCells::SweepCells(float start_x, float start_y, float end_x, float end_y, float radius_x, float radius_y)
    : sx_(start_x), sy_(start_y), ex_(end_x), ey_(end_y), rx_(radius_x), ry_(radius_y) {
  x0_ = collision_cell(std::min(sx_, ex_) - rx_);
  x1_ = collision_cell(std::max(sx_, ex_) + rx_);
  y0_ = collision_cell(std::min(sy_, ey_) - ry_);
  y1_ = collision_cell(std::max(sy_, ey_) + ry_);
}

RowRange SweepCells::column_rows(std::int64_t x, bool& missed) const {
  const float lo = kCollisionCellSize * static_cast<float>(x) - rx_;
  const float hi = kCollisionCellSize * static_cast<float>(x + 1) + rx_;
  float t_lo = 0;
  float t_hi = 1;
  const float dx = ex_ - sx_;
  if (std::fabs(dx) > kGridMinMotionX) {
    const float ta = (lo - sx_) / dx;
    const float tb = (hi - sx_) / dx;
    t_lo = std::max(std::min(ta, tb), 0.0f);
    t_hi = std::min(std::max(ta, tb), 1.0f);
    missed = t_lo > t_hi;
    // Only a missed column's parameters can leave [0, 1]; held inside it,
    // they keep its rows finite and in step with its neighbours'.
    t_lo = std::min(t_lo, 1.0f);
    t_hi = std::max(t_hi, 0.0f);
  } else {
    missed = !(sx_ >= lo && sx_ <= hi);
  }
  const float dy = ey_ - sy_;
  const float y0 = sy_ + dy * t_lo;
  const float y1 = sy_ + dy * t_hi;
  const RowRange rows{collision_cell(std::min(y0, y1) - ry_), collision_cell(std::max(y0, y1) + ry_)};
  missed = missed || rows.y1 < rows.y0;
  return rows;
}

std::optional<RowRange> SweepCells::rows_of_column(std::int64_t x) const {
  bool missed = false;
  const RowRange rows = column_rows(x, missed);
  if (missed) return std::nullopt;
  return rows;
}

bool SweepCells::visits(GridCell cell) const {
  if (cell.x < x0_ || cell.x > x1_) return false;
  const auto rows = rows_of_column(cell.x);
  return rows && cell.y >= rows->y0 && cell.y <= rows->y1;
}

std::uint64_t SweepCells::walk_cost() const {
  // A column's rows come from the segment's y at the column's slab, which
  // can leave the rows of the end points: by rounding, or without bound
  // when a value is not finite (an infinite start gives rows from the i32
  // minimum up to a NaN's row 0). reach() holds them all.
  const CellRect rows = reach();
  const std::uint64_t columns = grid_inclusive_count(x0_, x1_);
  const std::uint64_t cells = grid_saturating_product(columns, grid_inclusive_count(rows.y0, rows.y1));
  return cells > std::numeric_limits<std::uint64_t>::max() - columns ? std::numeric_limits<std::uint64_t>::max()
                                                                       : cells + columns;
}

CellRect SweepCells::bounds() const {
  return {x0_, grid_step_saturating(y0_, -1), x1_, grid_step_saturating(y1_, 1)};
}

bool SweepCells::finite() const {
  return std::isfinite(sx_) && std::isfinite(sy_) && std::isfinite(ex_) && std::isfinite(ey_) && std::isfinite(rx_) &&
         std::isfinite(ry_) && std::isfinite(ex_ - sx_) && std::isfinite(ey_ - sy_);
}

CellRect SweepCells::reach() const {
  CellRect rect = bounds();
  if (!finite()) {
    // A parameter can come out NaN, and its rows then lie anywhere.
    rect.y0 = core::kIntMin;
    rect.y1 = core::kIntMax;
    return rect;
  }
  // With finite inputs every parameter of a visited column lies in [0, 1],
  // so each y computed lies between sy and sy + dy (rounded additions and
  // products are monotone), and so do the rows once widened by ry.
  const float far_y = sy_ + (ey_ - sy_);
  rect.y0 = std::min(rect.y0, collision_cell(std::min(sy_, far_y) - ry_));
  rect.y1 = std::max(rect.y1, collision_cell(std::max(sy_, far_y) + ry_));
  return rect;
}

std::optional<GridCell> SweepCells::first_cell_in(const CellRect& rect) const {
  std::int64_t from = std::max(rect.x0, x0_);
  const std::int64_t to = std::min(rect.x1, x1_);
  if (from > to) return std::nullopt;
  bool missed = false;
  const bool finite_sweep = finite();
  if (finite_sweep) {
    // With finite inputs both row ends of column_rows move monotonically
    // with x, the same way: the columns whose rows meet the rectangle's form
    // one run, whose start a binary search finds. (Every rounded step of the
    // computation is monotone, and the parameters stay in [0, 1].)
    const float dx = ex_ - sx_;
    const bool rising = !(std::fabs(dx) > kGridMinMotionX) || (dx > 0) == (ey_ - sy_ >= 0);
    std::int64_t lo = from;
    std::int64_t hi = to + 1;
    while (lo < hi) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      const RowRange rows = column_rows(mid, missed);
      if (rising ? rows.y1 >= rect.y0 : rows.y0 <= rect.y1) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    from = lo;
  }
  // The first column of the run that the sweep does not miss; the run ends
  // where the rows leave the rectangle.
  for (std::int64_t x = from; x <= to; ++x) {
    const RowRange rows = column_rows(x, missed);
    const bool meets = rows.y0 <= rect.y1 && rows.y1 >= rect.y0;
    if (meets && !missed) return GridCell{static_cast<std::int32_t>(x), std::max(rows.y0, rect.y0)};
    if (!meets && finite_sweep) break;
  }
  return std::nullopt;
}

std::vector<GridCell> grid_cells_along_sweep(float start_x, float start_y, float end_x, float end_y,
                                             float radius_x, float radius_y) {
  std::vector<GridCell> cells;
  SweepCells(start_x, start_y, end_x, end_y, radius_x, radius_y).for_each([&](GridCell c) { cells.push_back(c); });
  return cells;
}

SweepScratch& sweep_scratch() {
  thread_local SweepScratch scratch;
  return scratch;
}

std::uint64_t cell_rect_count(const CellRect& rect) {
  return grid_saturating_product(grid_inclusive_count(rect.x0, rect.x1), grid_inclusive_count(rect.y0, rect.y1));
}

void grid_lists_along_sweep(const CellLists& grid, const SweepCells& sweep, std::vector<WalkedCell>& out) {
  out.clear();
  if (grid.empty()) return;
  if (sweep.walk_cost() <= grid.size()) {
    sweep.for_each([&](GridCell c) {
      const auto it = grid.find(c);
      if (it != grid.end()) out.push_back({c, &it->second});
    });
    return;
  }
  // Fewer occupied cells than the walk would take steps: take those the
  // sweep visits and put them into walk order.
  for (const auto& [cell, ids] : grid) {
    if (sweep.visits(cell)) out.push_back({cell, &ids});
  }
  std::sort(out.begin(), out.end(),
            [](const WalkedCell& a, const WalkedCell& b) { return walk_order_before(a.cell, b.cell); });
}

namespace {

// Level k >= 1 of a grid has cells of 2^(k * kGridLevelShift) 64-unit cells.
constexpr int kGridLevelShift = 3;

std::int32_t grid_coarse(std::int32_t cell, int shift) { return static_cast<std::int32_t>(cell >> shift); }

CellRect grid_coarse_rect(const CellRect& rect, int shift) {
  return {grid_coarse(rect.x0, shift), grid_coarse(rect.y0, shift), grid_coarse(rect.x1, shift),
          grid_coarse(rect.y1, shift)};
}

bool grid_fits_level(const CellRect& rect, int shift) {
  const CellRect coarse = grid_coarse_rect(rect, shift);
  return std::int64_t{coarse.x1} - coarse.x0 < kGridEntrySpan && std::int64_t{coarse.y1} - coarse.y0 < kGridEntrySpan;
}

// Appends `value` to the list of every cell of the rectangle, x outer and y
// inner.
void list_in_cells(CellLists& lists, const CellRect& rect, std::uint32_t value) {
  for (std::int64_t x = rect.x0; x <= rect.x1; ++x) {
    for (std::int64_t y = rect.y0; y <= rect.y1; ++y) {
      lists[GridCell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}].push_back(value);
    }
  }
}

// The entry indices listed in the cells of one level that meet `rect`:
// the cells of the rectangle are looked up one by one, or, when there are
// fewer occupied cells than that, the occupied cells are filtered.
void gather_level(const CellLists& level, const CellRect& rect, std::vector<std::uint32_t>& out) {
  if (level.empty() || cell_rect_empty(rect)) return;
  auto take = [&](const std::vector<std::uint32_t>& indices) { out.insert(out.end(), indices.begin(), indices.end()); };
  if (cell_rect_count(rect) <= level.size()) {
    for (std::int64_t x = rect.x0; x <= rect.x1; ++x) {
      for (std::int64_t y = rect.y0; y <= rect.y1; ++y) {
        const auto it = level.find(GridCell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        if (it != level.end()) take(it->second);
      }
    }
    return;
  }
  for (const auto& [cell, indices] : level) {
    if (cell.x >= rect.x0 && cell.x <= rect.x1 && cell.y >= rect.y0 && cell.y <= rect.y1) take(indices);
  }
}

}  // namespace

int collision_grid_level(const CellRect& footprint) {
  for (int level = 0; level <= kCoarseGridLevels; ++level) {
    if (grid_fits_level(footprint, level * kGridLevelShift)) return level;
  }
  return kCoarseGridLevels;  // not reached: the last level spans the i32 range in 4 cells
}

void register_grid_entry(CollisionGrid& grid, std::uint32_t id, const CellRect& footprint) {
  if (cell_rect_empty(footprint)) return;
  const int level = collision_grid_level(footprint);
  if (level == 0) {
    list_in_cells(grid.cells, footprint, id);
    return;
  }
  const auto index = static_cast<std::uint32_t>(grid.entries.size());
  grid.entries.push_back({id, footprint, cell_rect_count(footprint) > kMaxCellsPerEntry});
  list_in_cells(grid.levels[static_cast<std::size_t>(level - 1)], grid_coarse_rect(footprint, level * kGridLevelShift),
                index);
}

void coarse_entries_along_sweep(const CollisionGrid& grid, const SweepCells& sweep, std::vector<KeyedEntry>& keyed,
                                std::vector<std::uint32_t>& wide) {
  keyed.clear();
  wide.clear();
  if (grid.entries.empty()) return;
  thread_local std::vector<std::uint32_t> found;
  found.clear();
  const CellRect reach = sweep.reach();
  for (int level = 1; level <= kCoarseGridLevels; ++level) {
    gather_level(grid.levels[static_cast<std::size_t>(level - 1)], grid_coarse_rect(reach, level * kGridLevelShift),
                 found);
  }
  if (found.empty()) return;
  // An entry sits in up to kGridEntrySpan^2 cells of its level.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  const CellRect bounds = sweep.bounds();
  for (const std::uint32_t index : found) {  // ascending index: ascending id
    const GridEntry& entry = grid.entries[index];
    if (entry.wide) {
      if (cell_rects_meet(entry.cells, bounds)) wide.push_back(entry.id);
    } else if (const auto cell = sweep.first_cell_in(entry.cells)) {
      keyed.push_back({*cell, entry.id});
    }
  }
  std::sort(keyed.begin(), keyed.end(), [](const KeyedEntry& a, const KeyedEntry& b) {
    return a.cell == b.cell ? a.id < b.id : walk_order_before(a.cell, b.cell);
  });
}

}  // namespace qv7::world
