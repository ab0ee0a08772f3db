#pragma once
// The spatial iterator natives (RadiusActors, VisibleActors,
// CollidingActors, VisibleCollidingActors): one query over the World's
// coarse query grid, answering in ascending ObjId.
//
// Each row is a copy of the arguments with position 1 replaced by the actor
// (padded with Empty to two values). The caller itself is part of the
// answer when it passes the tests.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/vec3.h"
#include "script/ids.h"
#include "script/property_type.h"
#include "script/value.h"
#include "world/natives/native_support.h"

namespace qv7::world {

// The query grid's cell size; candidates are looked up within the radius
// plus kQueryMargin, so an actor whose collision radius is larger than the
// margin can be missed near the edge.
inline constexpr float kQueryCellSize = 1024.0f;
inline constexpr float kQueryMargin = 512.0f;

// The query grid's cell of a coordinate: floor(v / 1024), saturated to the
// i32 range, NaN giving 0.
std::int32_t query_cell(float v);

struct RadiusQuery {
  float radius = 0.0f;
  core::Vec3 origin;
  std::optional<script::EntryIndex> class_filter;
  bool visible = false;          // keep only actors a line from the origin reaches
  bool colliding = false;        // keep only actors with bCollideActors
  bool hidden_test = false;      // drop actors with bHidden
  bool no_distance_limit = false;
  bool widen = false;            // add each candidate's CollisionRadius to the radius
};

// The actors that pass the query, in ascending ObjId. `caller` gives the
// Location slot (found once, on its class) and counts as seen by the
// visibility line. Builds or reuses the World's query grid: it is rebuilt
// when the frame counter or the length of the actor list changed since it
// was built, so within one frame an actor that moved keeps its old cell.
std::vector<script::ObjId> radius_query(script::Vm& vm, script::ObjId caller,
                                        const RadiusQuery& query);

// RadiusActors(class, out actor, radius, origin).
QV7_WORLD_ITERATOR(native_radius_actors);
// VisibleActors(class, out actor, radius, origin): radius 0 means anywhere.
QV7_WORLD_ITERATOR(native_visible_actors);
// CollidingActors(class, out actor, radius, origin).
QV7_WORLD_ITERATOR(native_colliding_actors);
// VisibleCollidingActors(class, out actor, radius, origin, ignore hidden).
QV7_WORLD_ITERATOR(native_visible_colliding_actors);

}  // namespace qv7::world
