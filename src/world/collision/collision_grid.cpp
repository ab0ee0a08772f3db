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

std::optional<RowRange> SweepCells::rows_of_column(std::int64_t x) const {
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
    if (t_lo > t_hi) return std::nullopt;
  } else if (!(sx_ >= lo && sx_ <= hi)) {
    return std::nullopt;
  }
  const float dy = ey_ - sy_;
  const float y0 = sy_ + dy * t_lo;
  const float y1 = sy_ + dy * t_hi;
  const RowRange rows{collision_cell(std::min(y0, y1) - ry_), collision_cell(std::max(y0, y1) + ry_)};
  if (rows.y1 < rows.y0) return std::nullopt;
  return rows;
}

bool SweepCells::visits(GridCell cell) const {
  if (cell.x < x0_ || cell.x > x1_) return false;
  const auto rows = rows_of_column(cell.x);
  return rows && cell.y >= rows->y0 && cell.y <= rows->y1;
}

std::uint64_t SweepCells::walk_cost() const {
  const std::uint64_t columns = grid_inclusive_count(x0_, x1_);
  const std::uint64_t cells = grid_saturating_product(columns, grid_inclusive_count(y0_, y1_));
  return cells > std::numeric_limits<std::uint64_t>::max() - columns ? std::numeric_limits<std::uint64_t>::max()
                                                                       : cells + columns;
}

CellRect SweepCells::bounds() const {
  return {x0_, grid_step_saturating(y0_, -1), x1_, grid_step_saturating(y1_, 1)};
}

std::vector<GridCell> grid_cells_along_sweep(float start_x, float start_y, float end_x, float end_y,
                                             float radius_x, float radius_y) {
  std::vector<GridCell> cells;
  SweepCells(start_x, start_y, end_x, end_y, radius_x, radius_y).for_each([&](GridCell c) { cells.push_back(c); });
  return cells;
}

std::vector<const std::vector<std::uint32_t>*>& sweep_lists_scratch() {
  thread_local std::vector<const std::vector<std::uint32_t>*> lists;
  return lists;
}

std::uint64_t cell_rect_count(const CellRect& rect) {
  return grid_saturating_product(grid_inclusive_count(rect.x0, rect.x1), grid_inclusive_count(rect.y0, rect.y1));
}

void grid_lists_along_sweep(const CollisionGrid& grid, const SweepCells& sweep,
                            std::vector<const std::vector<std::uint32_t>*>& out) {
  out.clear();
  if (grid.empty()) return;
  if (sweep.walk_cost() <= grid.size()) {
    sweep.for_each([&](GridCell c) {
      const auto it = grid.find(c);
      if (it != grid.end()) out.push_back(&it->second);
    });
    return;
  }
  // Fewer occupied cells than the walk would take steps: take those the
  // sweep visits and put them into walk order.
  thread_local std::vector<std::pair<GridCell, const std::vector<std::uint32_t>*>> occupied;
  occupied.clear();
  for (const auto& [cell, ids] : grid) {
    if (sweep.visits(cell)) occupied.emplace_back(cell, &ids);
  }
  std::sort(occupied.begin(), occupied.end(), [](const auto& a, const auto& b) {
    return a.first.x != b.first.x ? a.first.x < b.first.x : a.first.y < b.first.y;
  });
  for (const auto& entry : occupied) out.push_back(entry.second);
}

}  // namespace qv7::world
