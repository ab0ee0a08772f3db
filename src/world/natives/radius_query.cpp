/*
 * Answers the four spatial iterators with one query that is steered by flags. query_from_args
 * turns a native's arguments into a RadiusQuery, radius_query gathers candidates and filters them,
 * and query_rows makes one argument row per actor kept. Candidates come from a grid stored in the
 * World, or from the whole actor list when there is no distance limit. The grid only narrows the
 * search: each candidate's current Location decides.
 */
#include "world/natives/radius_query.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "script/native_args.h"
#include "script/object_table.h"
#include "script/vm.h"
#include "world/collision/collision_grid.h"
#include "world/collision/collision_trace.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/actor_iterators.h"

namespace qv7::world {
namespace {

using script::IteratorResult;
using script::IteratorRows;
using script::ObjId;
using script::Value;
using script::ValueTag;

constexpr std::size_t kRadiusArg = 2;
constexpr std::size_t kOriginArg = 3;
constexpr std::size_t kIgnoreHiddenArg = 4;
constexpr std::size_t kOutActorArg = 1;

// A Location counts only when it is a struct of at least three members.
std::optional<core::Vec3> readable_location(script::Vm& vm, ObjId actor, PropertySlot slot) {
  // The slot is found once, on the caller's class, and then read on other actors, so the value's
  // shape is checked before it is taken as a vector.
  constexpr std::size_t kVectorMembers = 3;
  const Value& value = property_slot_ref(vm, actor, slot);
  if (!value.is(ValueTag::Struct) || value.member_count() < kVectorMembers) return std::nullopt;
  return script::arg_vector(value);
}

void grow_rect(CellRect& rect, GridCell cell) {
  // An empty rectangle has no bounds worth keeping, so the first cell is taken whole rather than
  // merged by min and max.
  if (cell_rect_empty(rect)) {
    rect = {cell.x, cell.y, cell.x, cell.y};
    return;
  }
  rect.x0 = std::min(rect.x0, cell.x);
  rect.y0 = std::min(rect.y0, cell.y);
  rect.x1 = std::max(rect.x1, cell.x);
  rect.y1 = std::max(rect.y1, cell.y);
}

// The reference leads to the grid stored in the World and holds until the next rebuild replaces
// it.
const QueryGrid& current_grid(script::Vm& vm, PropertySlot location) {
  World& world = world_of(vm);
  if (world.query_grid && world.query_grid->frame_count == world.frame_count &&
      world.query_grid->actor_count == world.actors.size()) {
    return *world.query_grid;
  }
  QueryGrid grid;
  grid.frame_count = world.frame_count;
  grid.actor_count = world.actors.size();
  for (ObjId actor : world.actors) {
    const std::optional<core::Vec3> at = readable_location(vm, actor, location);
    // An actor without a readable Location enters no cell, so a query with a distance limit cannot
    // find it.
    if (!at) continue;
    // Cells divide only x and y; height counts first in the distance test of radius_query.
    const GridCell cell{query_cell(at->x), query_cell(at->y)};
    grid.cells[cell].push_back(actor);
    grow_rect(grid.occupied, cell);
  }
  world.query_grid = std::move(grid);
  return *world.query_grid;
}

// The actors of the grid cells within the radius plus the margin, in
// ascending ObjId. The range is first cut to the occupied cells, so a huge
// radius costs no more than a walk over the grid.
std::vector<ObjId> grid_candidates(const QueryGrid& grid, const RadiusQuery& query) {
  // With the origin at 0, 0 and a radius of 100 the reach is 612, which touches cells -1 and 0 on
  // each axis, four cells in all.
  const float reach = query.radius + kQueryMargin;
  CellRect range{query_cell(query.origin.x - reach), query_cell(query.origin.y - reach),
                 query_cell(query.origin.x + reach), query_cell(query.origin.y + reach)};
  std::vector<ObjId> found;
  // A radius below minus the margin turns the corners round: -600 gives a reach of -88 and a range
  // from cell 0 to cell -1, which holds nothing.
  if (cell_rect_empty(range) || cell_rect_empty(grid.occupied)) return found;
  range.x0 = std::max(range.x0, grid.occupied.x0);
  range.y0 = std::max(range.y0, grid.occupied.y0);
  range.x1 = std::min(range.x1, grid.occupied.x1);
  range.y1 = std::min(range.y1, grid.occupied.y1);
  if (cell_rect_empty(range)) return found;

  const auto append = [&](const std::vector<ObjId>& list) {
    found.insert(found.end(), list.begin(), list.end());
  };
  // Takes the shorter way. A range of 9 cells against 40 stored ones costs 9 lookups; against 5
  // stored ones it is cheaper to walk those 5 and test each.
  if (grid.cells.size() >= cell_rect_count(range)) {
    // Counts in 64 bits because a saturated cell can be the largest i32, which an i32 counter
    // could not step past.
    for (std::int64_t x = range.x0; x <= range.x1; ++x) {
      for (std::int64_t y = range.y0; y <= range.y1; ++y) {
        const auto hit = grid.cells.find(
            GridCell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        if (hit != grid.cells.end()) append(hit->second);
      }
    }
  } else {
    for (const auto& [cell, list] : grid.cells) {
      if (cell.x >= range.x0 && cell.x <= range.x1 && cell.y >= range.y0 && cell.y <= range.y1) {
        append(list);
      }
    }
  }
  // The two branches may meet the cells in different orders; sorting makes the answer independent
  // of which one ran.
  std::sort(found.begin(), found.end());
  return found;
}

// Whether a line from the origin to the candidate stops on nothing, on the
// candidate itself or on the caller.
bool line_reaches(const World& world, core::Vec3 from, core::Vec3 to, ObjId candidate,
                  ObjId caller) {
  const TraceHit hit = collision_trace(world.collision, from, to, core::Vec3{}, std::nullopt, false);
  if (hit.kind == kHitNothing) return true;
  return hit.kind == kHitActor && (hit.actor == candidate || hit.actor == caller);
}

// One value per native; query_from_args turns it into the flags, and nothing further down sees it.
enum class QueryKind : std::uint8_t { Radius, Visible, Colliding, VisibleColliding };

// The options each native's arguments give.
RadiusQuery query_from_args(script::Vm& vm, ObjId self, std::span<const Value> args,
                            QueryKind kind) {
  RadiusQuery query;
  query.radius = script::float_arg(args, kRadiusArg);
  const Value& origin = script::native_arg(args, kOriginArg);
  // Without an origin argument the query is centred on the caller's own Location.
  query.origin = origin.is(ValueTag::Empty) ? get_float_vector_property(vm, self, "Location")
                                            : script::arg_vector(origin);
  query.class_filter = script::class_arg(vm, args, 0);
  switch (kind) {
    case QueryKind::Radius: query.widen = true; break;
    case QueryKind::Visible:
      query.visible = true;
      query.hidden_test = true;
      // A radius of 0, which is also what an omitted one is expected to mean, lifts the limit for
      // this kind alone. For the others, 0 leaves just the candidate's CollisionRadius as reach.
      query.no_distance_limit = query.radius == 0.0f;
      break;
    case QueryKind::Colliding:
      query.colliding = true;
      query.widen = true;
      break;
    case QueryKind::VisibleColliding:
      query.visible = true;
      query.colliding = true;
      // Here the script chooses whether hidden actors are dropped; the plain visible query drops
      // them in any case, and the other two never look.
      query.hidden_test = script::bool_arg(args, kIgnoreHiddenArg);
      query.widen = true;
      break;
  }
  return query;
}

// The shared body of the four natives: one row per actor found, a copy of
// the arguments with the actor at the out position.
IteratorResult query_rows(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args,
                          QueryKind kind) {
  QV7_TRY_VOID(require_world(vm));
  IteratorRows rows;
  if (!self) return rows;
  const RadiusQuery query = query_from_args(vm, *self, args, kind);
  // At least two values, so that the out position exists even when the script passed fewer
  // arguments.
  const std::size_t width = std::max<std::size_t>(args.size(), kOutActorArg + 1);
  for (ObjId actor : radius_query(vm, *self, query)) {
    std::vector<Value> row(width);
    for (std::size_t i = 0; i < args.size(); ++i) row[i] = clone_value(args[i]);
    // Written after the copying loop, which would otherwise put the script's old argument back
    // over the actor.
    row[kOutActorArg] = Value::of_object(actor);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::int32_t query_cell(float v) {
  // Rounds down before converting, so that both sides of zero get cells of their own: 100 falls in
  // cell 0, -100 in cell -1 and 2048 in cell 2. Cutting off the fraction would put 100 and -100
  // together.
  return core::float_to_int_saturating(std::floor(v / kQueryCellSize));
}

std::vector<ObjId> radius_query(script::Vm& vm, ObjId caller, const RadiusQuery& query) {
  std::vector<ObjId> kept;
  const PropertySlot location = find_property(vm, caller, "Location");
  if (!location.found) return kept;

  std::vector<ObjId> candidates;
  if (query.no_distance_limit) {
    // Works on a copy, since the World's own list must not be reordered by the sort.
    candidates = world_of(vm).actors;
    std::sort(candidates.begin(), candidates.end());
  } else {
    candidates = grid_candidates(current_grid(vm, location), query);
  }

  const PropertySlot radius_slot = actor_property_slot(vm, "CollisionRadius");
  const PropertySlot collide_slot = actor_property_slot(vm, "bCollideActors");
  const PropertySlot hidden_slot = actor_property_slot(vm, "bHidden");
  for (ObjId candidate : candidates) {
    // The grid can be older than this call, so an actor destroyed since it was built may still be
    // listed in it.
    if (vm.db.objects.at(candidate).destroyed) continue;
    // Reads the Location again rather than trusting the cell: an actor that moved within the frame
    // is judged by where it is now.
    const std::optional<core::Vec3> at = readable_location(vm, candidate, location);
    if (!at) continue;
    if (!query.no_distance_limit) {
      float reach = query.radius;
      if (query.widen) reach += script::arg_float(property_slot_ref(vm, candidate, radius_slot));
      const core::Vec3 d = *at - query.origin;
      // Compares squares, which saves a root. With radius 100, CollisionRadius 20 and a distance
      // of 110, 12100 is below 14400 and the actor stays; without widening the bound is 10000 and
      // it goes. An actor exactly at the reach is out, and the negated form also drops a NaN.
      if (!(core::vec_dot(d, d) < reach * reach)) continue;
    }
    if (!passes_class_filter(vm, candidate, query.class_filter)) continue;
    if (query.colliding && !script::arg_bool(property_slot_ref(vm, candidate, collide_slot))) {
      continue;
    }
    if (query.hidden_test && script::arg_bool(property_slot_ref(vm, candidate, hidden_slot))) {
      continue;
    }
    // The trace comes last, so it runs only for candidates that passed all the other tests. It
    // aims at the actor's Location, not at its outline.
    if (query.visible && !line_reaches(world_of(vm), query.origin, *at, candidate, caller)) {
      continue;
    }
    kept.push_back(candidate);
  }
  return kept;
}

IteratorResult native_radius_actors(script::Vm& vm, std::optional<ObjId> self,
                                    std::span<Value> args) {
  return query_rows(vm, self, args, QueryKind::Radius);
}

IteratorResult native_visible_actors(script::Vm& vm, std::optional<ObjId> self,
                                     std::span<Value> args) {
  return query_rows(vm, self, args, QueryKind::Visible);
}

IteratorResult native_colliding_actors(script::Vm& vm, std::optional<ObjId> self,
                                       std::span<Value> args) {
  return query_rows(vm, self, args, QueryKind::Colliding);
}

IteratorResult native_visible_colliding_actors(script::Vm& vm, std::optional<ObjId> self,
                                               std::span<Value> args) {
  return query_rows(vm, self, args, QueryKind::VisibleColliding);
}

}  // namespace qv7::world
