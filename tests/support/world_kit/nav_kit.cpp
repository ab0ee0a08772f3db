/*
 * Declares the classes that path finding and interpolation read, and sets up small graphs and
 * chains of them in a built world. Work falls into two phases: nav_kit_parts adds classes and
 * fields to the natives kit, then the helpers that take a KitWorld create objects and set those
 * fields by name, so the names in both have to agree. In a graph, a point's PathList holds
 * ReachSpec objects, and each of these leads on to another point through End. In a chain, Prev and
 * Next tie the points together.
 */
#include "support/world_kit/nav_kit.h"

#include <fmt/format.h>

#include <algorithm>

#include "script/objects.h"
#include "script/value_readers.h"
#include "world/lib/static_array.h"

namespace qv7::testing {

using script::ObjId;
using script::Value;
using T = PropertyType;

namespace {

PropertySpec fixed_field(std::string name, PropertyType type, std::uint16_t dim, ObjRef ref = 0) {
  PropertySpec field = kit_field(std::move(name), type, ref);
  field.array_dim = dim;
  return field;
}

// Adds the route fields in a fixed order. RouteNext, when asked for, goes straight behind the
// cache, so on ShortController it is the field that follows element 3.
void add_route_fields(WorldKit& kit, ObjRef controller, std::uint16_t cache_dim, bool next_field) {
  kit.add_property(controller, fixed_field("RouteCache", T::Object, cache_dim, kit.actor));
  if (next_field) kit.add_property(controller, kit_field("RouteNext", T::Int));
  kit.add_property(controller, kit_field("RouteGoal", T::Object, kit.actor));
  kit.add_property(controller, kit_field("RouteDist", T::Float));
}

void add_navigation(NavKit& nav) {
  WorldKit& kit = nav.parts.kit;
  // ReachSpec.End needs NavigationPoint and PathList needs ReachSpec, so both classes are added
  // before either gets its fields.
  const ObjRef reach_spec = kit.add_class({.name = "ReachSpec", .super = kit.object});
  nav.navigation_point = kit.add_class({.name = "NavigationPoint"});
  kit.add_property(reach_spec, kit_field("End", T::Object, nav.navigation_point));
  kit.add_property(reach_spec, kit_field("Distance", T::Int));
  // A growing array, unlike those from fixed_field: the inner property gives the type of its
  // elements, here a reference to a ReachSpec.
  kit.add_property(nav.navigation_point,
                   {.name = "PathList", .type = T::Array, .inner = {kit_field("PathList", T::Object, reach_spec)}});
  kit.add_property(nav.navigation_point, kit_field("cost", T::Int));
  kit.add_property(nav.navigation_point, kit_field("ExtraCost", T::Int));
  kit.add_property(nav.navigation_point, kit_field("bBlocked", T::Bool));
  kit.add_class({.name = "PathNode", .super = nav.navigation_point});

  add_route_fields(kit, nav.parts.controller, kRouteCacheDim, false);
  kit.add_class({.name = "AIController", .super = nav.parts.controller});
  // Does not sit below Controller, so it declares a Pawn field and a set of route fields of its
  // own.
  const ObjRef short_controller = kit.add_class({.name = "ShortController"});
  kit.add_property(short_controller, kit_field("Pawn", T::Object, kit.actor));
  add_route_fields(kit, short_controller, kShortRouteCacheDim, true);
}

void add_interpolation(NavKit& nav) {
  WorldKit& kit = nav.parts.kit;
  kit.add_property(kit.actor, kit_field("IPSpeed", T::Float));
  nav.interpolation_point = kit.add_class({.name = "InterpolationPoint"});
  const ObjRef point = nav.interpolation_point;
  kit.add_property(point, kit_field("Prev", T::Object, point));
  kit.add_property(point, kit_field("Next", T::Object, point));
  for (const char* number : {"DesiredSpeed", "PathDist", "Smoothing"}) {
    kit.add_property(point, kit_field(number, T::Float));
  }
  for (const char* vector : {"StartControlPoint", "EndControlPoint"}) {
    kit.add_property(point, kit_field(vector, T::Struct, kit.vector));
  }
  for (const char* flag : {"bConstantSpeed", "bInstantNextPath", "bFaceMoveDirection",
                           "bNewRotationSmoothing", "bTurnChange"}) {
    kit.add_property(point, kit_field(flag, T::Bool));
  }
  kit.add_property(point, fixed_field("Pause", T::Float, kPauseSlots));
  kit.add_property(point, fixed_field("ViewTargetTag", T::Name, kPauseSlots));
  kit.add_property(point, fixed_field("ViewTarget", T::Object, kPauseSlots, kit.actor));
  // The manager class is already in the kit and is looked up, while the point class is new. Both
  // refs are needed before the events and Dest are declared, since each class names the other.
  nav.manager = kit.class_ref("InterpolationManager");
  kit.add_event(point, "InterpolateEnd",
                {param("Manager", T::Object, nav.manager), param("bForward", T::Bool)});

  const ObjRef manager = nav.manager;
  for (const char* number : {"PhysRate", "PhysAlpha", "RemainingPause", "StartPause"}) {
    kit.add_property(manager, kit_field(number, T::Float));
  }
  kit.add_property(manager, kit_field("Dest", T::Object, point));
  kit.add_property(manager, kit_field("PauseNum", T::Int));
  kit.add_property(manager, kit_field("bInstantMove", T::Bool));
  for (const char* vector : {"OldDesiredX", "OldDesiredZ", "TurnRateX", "TurnRateZ"}) {
    kit.add_property(manager, kit_field(vector, T::Struct, kit.vector));
  }
  kit.add_event(manager, "UpdateCamera", {param("Progress", T::Float)});
  kit.add_event(manager, "FinishedInterpolation", {param("Point", T::Object, point)});
}

}  // namespace

NavKit nav_kit_parts() {
  NavKit nav{.parts = natives_kit_parts()};
  add_navigation(nav);
  add_interpolation(nav);
  return nav;
}

KitWorld nav_kit() { return build_natives_world(nav_kit_parts().parts); }

ObjId nav_point(KitWorld& w, std::string_view name, core::Vec3 at, std::string_view cls) {
  const ObjId point = w.add_actor(cls, name);
  w.set(point, "Location", vector_value(at));
  // Starts as an empty array for link to append to, so a point without links still holds an array.
  w.set(point, "PathList", Value::of_array({}));
  return point;
}

// Makes a one-way edge, named after both ends: linking A to B gives "AToB". Taking the distance as
// a Value lets a test store something other than an int.
ObjId link(KitWorld& w, ObjId a, ObjId b, Value distance) {
  const std::string name = fmt::format("{}To{}", script::object_name(w.vm().db, a),
                                       script::object_name(w.vm().db, b));
  const ObjId reach = w.add_object("ReachSpec", name);
  w.set(reach, "End", Value::of_object(b));
  w.set(reach, "Distance", std::move(distance));
  append_object(w, a, "PathList", reach);
  return reach;
}

ObjId link(KitWorld& w, ObjId a, ObjId b, std::int32_t distance) {
  return link(w, a, b, Value::of_int(distance));
}

// Two separate ReachSpecs, since each leads one way; changing one later leaves the other as it
// was.
void link_both(KitWorld& w, ObjId a, ObjId b) {
  link(w, a, b, 0);
  link(w, b, a, 0);
}

// Places all the points first and links them in a second pass. For 3 columns and 2 rows, nodes
// holds N0_0, N1_0, N2_0, N0_1, N1_1, N2_1, so at(1, 1) is nodes[1 * 3 + 1], which is N1_1.
// Without walls, 4 pairs lie along the rows and 3 along the columns, which makes 14 ReachSpecs.
// Zero columns or rows give an empty grid.
GridGraph grid_graph(KitWorld& w, std::int32_t columns, std::int32_t rows, float spacing,
                     core::Vec3 origin, const WallTest& walled) {
  GridGraph grid;
  grid.columns = columns;
  for (std::int32_t row = 0; row < rows; ++row) {
    for (std::int32_t column = 0; column < columns; ++column) {
      const core::Vec3 at{origin.x + static_cast<float>(column) * spacing,
                          origin.y + static_cast<float>(row) * spacing, origin.z};
      grid.nodes.push_back(nav_point(w, fmt::format("N{}_{}", column, row), at));
    }
  }
  const auto join = [&](ObjId a, ObjId b) {
    // An empty WallTest converts to false and is not called, as calling it would throw. A wall
    // drops both directions at once, and the test is asked once for a pair, with the lower column
    // or row first.
    if (walled && walled(script::arg_vector(w.get(a, "Location")), script::arg_vector(w.get(b, "Location")))) {
      return;
    }
    link_both(w, a, b);
  };
  for (std::int32_t row = 0; row < rows; ++row) {
    for (std::int32_t column = 0; column < columns; ++column) {
      // Looking just to the next column and the next row meets each neighbouring pair once;
      // looking back as well would link the pairs twice.
      if (column + 1 < columns) join(grid.at(column, row), grid.at(column + 1, row));
      if (row + 1 < rows) join(grid.at(column, row), grid.at(column, row + 1));
    }
  }
  return grid;
}

AiPair ai_pair(KitWorld& w, std::string_view name, core::Vec3 at, std::string_view cls) {
  // A braced list is evaluated left to right, so the controller is added to the world before the
  // pawn.
  const AiPair pair{w.add_actor(cls, fmt::format("{}Controller", name)),
                    w.add_actor("Pawn", name)};
  pair_controller_and_pawn(w, pair.controller, pair.pawn, at);
  return pair;
}

ObjId interp_point(KitWorld& w, std::string_view name, core::Vec3 at) {
  const ObjId point = w.add_actor("InterpolationPoint", name);
  w.set(point, "Location", vector_value(at));
  return point;
}

InterpChain interp_chain(KitWorld& w, const std::vector<core::Vec3>& at) {
  InterpChain chain;
  for (std::size_t i = 0; i < at.size(); ++i) {
    chain.points.push_back(interp_point(w, fmt::format("I{}", i), at[i]));
    // Links are set from the second point on, when both ends exist. The first point's Prev and the
    // last one's Next are left unset.
    if (i > 0) {
      w.set(chain.points[i], "Prev", Value::of_object(chain.points[i - 1]));
      w.set(chain.points[i - 1], "Next", Value::of_object(chain.points[i]));
    }
  }
  chain.rider = w.add_actor("Thing", "Rider");
  // front() on an empty vector is undefined, so with no locations the rider goes to the default
  // Vec3.
  w.set(chain.rider, "Location", vector_value(at.empty() ? core::Vec3{} : at.front()));
  w.set(chain.rider, "bInterpolating", Value::of_bool(true));
  chain.manager = w.add_actor("InterpolationManager", "Manager");
  w.set(chain.manager, "Owner", Value::of_object(chain.rider));
  w.set(chain.manager, "Physics", Value::of_byte(7));
  w.set(chain.manager, "PhysRate", Value::of_float(1.0f));
  // The index is 0 for one point and 1 for two or more. Without this check an empty chain would
  // wrap size - 1 round to a huge number, pick index 1 and read past the end.
  if (!chain.points.empty()) {
    w.set(chain.manager, "Dest", Value::of_object(chain.points[std::min<std::size_t>(1, chain.points.size() - 1)]));
  }
  return chain;
}

// Walks the whole array, unset elements included, so the result has one string for each slot and
// its position is the slot's index.
std::vector<std::string> route_cache_names(KitWorld& w, ObjId controller) {
  const world::StaticArraySlot cache = world::find_static_array(w.vm(), controller, "RouteCache");
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < cache.count; ++i) {
    names.push_back(show_value(
        w.vm(), world::static_array_element(w.vm(), controller, cache, static_cast<std::int64_t>(i))));
  }
  return names;
}

}  // namespace qv7::testing
