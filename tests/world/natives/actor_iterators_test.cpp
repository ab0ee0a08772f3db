#include "world/natives/actor_iterators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/vm.h"
#include "support/collision_geometry.h"
#include "support/world_kit/natives_kit.h"
#include "world/lib/destroy.h"
#include "world/lib/world.h"
#include "world/natives/radius_query.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using Rows = std::vector<std::string>;

// Each row as its values, shown and joined: "None, Pawn0, 'None'".
Rows shown_rows(KitWorld& w, const script::IteratorResult& result) {
  Rows rows;
  if (!result.ok()) return {"error: " + result.error().text()};
  for (const std::vector<Value>& row : result.value()) {
    std::string line;
    for (const Value& v : row) {
      if (!line.empty()) line += ", ";
      line += testing::show_value(w.vm(), v);
    }
    rows.push_back(line);
  }
  return rows;
}

Value class_value(KitWorld& w, const char* name) {
  return Value::of_object(w.vm().db.entry(w.cls(name)).class_object);
}

script::IteratorResult call(KitWorld& w, script::IteratorNativeFn native,
                            std::optional<ObjId> self, std::vector<Value> args) {
  return native(w.vm(), self, args);
}

TEST(ActorIterators, AllActorsFiltersByClassAndTag) {
  KitWorld w = testing::natives_kit();
  const script::Name red = w.vm().db.intern_name("Red");
  const ObjId pawn = w.add_actor("HopletPawn", "Hop");
  const ObjId thing = w.add_actor("Thing", "Box");
  const ObjId gone = w.add_actor("Pawn", "Gone");
  w.set(pawn, "Tag", Value::of_name(red));
  w.set(thing, "Tag", Value::of_str("Red"));  // a Tag that is not a Name never matches
  ASSERT_TRUE(destroy_actor(w.vm(), gone));

  EXPECT_EQ(shown_rows(w, call(w, native_all_actors, thing, {Value::none_object()})),
            (Rows{"Object(None), LevelInfo0, 'None'", "Object(None), Hop, 'None'",
                  "Object(None), Box, 'None'"}));
  // A MatchTag of None is no tag filter; the class filter reaches subclasses.
  EXPECT_EQ(shown_rows(w, call(w, native_all_actors, thing,
                               {class_value(w, "Pawn"), Value::none_object(),
                                Value::of_name(script::kNoneName)})),
            (Rows{"Pawn, Hop, 'None'"}));
  EXPECT_EQ(shown_rows(w, call(w, native_all_actors, thing,
                               {Value::none_object(), Value::none_object(), Value::of_name(red)})),
            (Rows{"Object(None), Hop, 'Red'"}));
  // Short lists still give rows of three.
  EXPECT_EQ(shown_rows(w, call(w, native_all_actors, std::nullopt, {})).size(), 3u);
  EXPECT_EQ(shown_rows(w, call(w, native_all_actors, std::nullopt, {})).front(),
            "Empty, LevelInfo0, 'None'");
}

TEST(ActorIterators, DynamicActorsKeepsActorsWithoutAStaticFlag) {
  testing::ActorKit parts = testing::natives_kit_parts();
  // A class whose objects hold no values past Actor's first slots cannot be
  // made in the kit; an actor with bStatic Empty stands for a missing one.
  KitWorld w = testing::build_natives_world(parts);
  const ObjId fixed = w.add_actor("Thing", "Fixed");
  const ObjId loose = w.add_actor("Thing", "Loose");
  w.set(fixed, "bStatic", Value::of_bool(true));
  w.set(loose, "bStatic", Value());
  EXPECT_EQ(shown_rows(w, call(w, native_dynamic_actors, std::nullopt,
                               {class_value(w, "Thing")})),
            (Rows{"Thing, Loose, 'None'"}));
}

TEST(ActorIterators, ChildAndBasedActorsFollowTheCaller) {
  KitWorld w = testing::natives_kit();
  const ObjId boss = w.add_actor("Thing", "Boss");
  const ObjId owned = w.add_actor("Thing", "Owned");
  const ObjId rider = w.add_actor("Pawn", "Rider");
  w.set(owned, "Owner", Value::of_object(boss));
  w.set(rider, "Owner", Value::of_object(boss));
  w.set(rider, "Base", Value::of_object(boss));
  EXPECT_EQ(shown_rows(w, call(w, native_child_actors, boss, {Value::none_object()})),
            (Rows{"Object(None), Owned", "Object(None), Rider"}));
  EXPECT_EQ(shown_rows(w, call(w, native_child_actors, boss, {class_value(w, "Pawn")})),
            (Rows{"Pawn, Rider"}));
  EXPECT_EQ(shown_rows(w, call(w, native_based_actors, boss, {})), (Rows{"Empty, Rider"}));
  EXPECT_EQ(shown_rows(w, call(w, native_based_actors, std::nullopt, {})), Rows{});
}

TEST(ActorIterators, TouchingActorsTakesOneValueOrAnArray) {
  KitWorld w = testing::natives_kit();
  const ObjId self = w.add_actor("Thing", "Self");
  const ObjId a = w.add_actor("Thing", "A");
  const ObjId p = w.add_actor("Pawn", "P");
  const ObjId gone = w.add_actor("Thing", "Gone");
  ASSERT_TRUE(destroy_actor(w.vm(), gone));

  w.set(self, "Touching", Value::of_object(a));
  EXPECT_EQ(shown_rows(w, call(w, native_touching_actors, self, {Value::none_object()})),
            (Rows{"Object(None), A"}));
  w.set(self, "Touching",
        Value::of_array({Value::of_object(a), Value::of_object(p), Value::none_object(),
                         Value::of_object(gone), Value::of_object(a), Value::of_int(3)}));
  EXPECT_EQ(shown_rows(w, call(w, native_touching_actors, self, {Value::none_object()})),
            (Rows{"Object(None), A", "Object(None), P", "Object(None), A"}));
  EXPECT_EQ(shown_rows(w, call(w, native_touching_actors, self, {class_value(w, "Pawn")})),
            (Rows{"Pawn, P"}));
}

TEST(ActorIterators, RowsAreComputedAtTheCall) {
  KitWorld w = testing::natives_kit();
  const ObjId a = w.add_actor("Thing", "A");
  w.add_actor("Thing", "B");
  std::vector<Value> args{class_value(w, "Thing"), Value::none_object(), Value()};
  script::IteratorResult rows = native_all_actors(w.vm(), a, args);
  ASSERT_TRUE(rows.ok());
  // What a loop body would do while walking them.
  w.add_actor("Thing", "C");
  ASSERT_TRUE(destroy_actor(w.vm(), a));
  EXPECT_EQ(shown_rows(w, rows), (Rows{"Thing, A, 'None'", "Thing, B, 'None'"}));
  EXPECT_EQ(shown_rows(w, native_all_actors(w.vm(), std::nullopt, args)),
            (Rows{"Thing, B, 'None'", "Thing, C, 'None'"}));
}

// A world of Things placed for the spatial queries; the LevelInfo has no
// Location struct, so it is never a candidate.
struct SpatialWorld {
  KitWorld w = testing::natives_kit();
  SpatialWorld() { w.set(*w.world().level_info, "Location", Value::of_int(0)); }
  ObjId add(const char* name, core::Vec3 at, float radius = 0.0f) {
    const ObjId a = w.add_actor("Thing", name);
    w.set(a, "Location", testing::vector_value(at));
    w.set(a, "CollisionRadius", Value::of_float(radius));
    return a;
  }
  Rows query(script::IteratorNativeFn native, ObjId self, std::vector<Value> args) {
    return shown_rows(w, native(w.vm(), self, args));
  }
  // Only the out actor of each row.
  Rows found(script::IteratorNativeFn native, ObjId self, std::vector<Value> args) {
    Rows names;
    script::IteratorResult r = native(w.vm(), self, args);
    if (!r.ok()) return {"error: " + r.error().text()};
    for (const auto& row : r.value()) names.push_back(testing::show_value(w.vm(), row.at(1)));
    return names;
  }
};

TEST(RadiusQuery, DistanceTestsAndOrigins) {
  SpatialWorld s;
  const ObjId self = s.add("Self", {0, 0, 0});
  s.add("Near", {100, 0, 0});
  s.add("Exact", {200, 0, 0});
  s.add("Wide", {250, 0, 0}, 60.0f);
  s.add("Far", {5000, 0, 0});
  const Value none = Value::none_object();

  // A candidate exactly at the distance is dropped, one within the radius
  // widened by its CollisionRadius is kept; the caller is found.
  EXPECT_EQ(s.found(native_radius_actors, self, {none, none, Value::of_float(200)}),
            (Rows{"Self", "Near", "Wide"}));
  EXPECT_EQ(s.found(native_radius_actors, self, {none, none, Value::of_float(201)}),
            (Rows{"Self", "Near", "Exact", "Wide"}));
  // Radius 0 still finds an actor within its own CollisionRadius.
  EXPECT_EQ(s.found(native_radius_actors, self, {none, none, Value::of_float(0),
                                                 testing::vector_value({240, 0, 0})}),
            (Rows{"Wide"}));
  // An origin that is not a struct searches around (0, 0, 0).
  EXPECT_EQ(s.found(native_radius_actors, self, {none, none, Value::of_float(150),
                                                 Value::of_int(5000)}),
            (Rows{"Self", "Near"}));
  // Rows copy every argument, the out position replaced.
  EXPECT_EQ(s.query(native_radius_actors, self, {none, Value::of_int(9), Value::of_float(50),
                                                  none, Value::of_str("x")}),
            (Rows{"Object(None), Self, Float(50.0), Object(None), Str(\"x\")"}));
  // A short list pads its rows to two values (radius 0: no distance limit).
  EXPECT_EQ(s.query(native_visible_actors, self, {}).front(), "Empty, Self");
  // A radius far beyond any cell range still answers everything at once.
  EXPECT_EQ(s.found(native_radius_actors, self, {none, none, Value::of_float(1e30f)}).size(),
            5u);
}

TEST(RadiusQuery, CollidingAndHiddenTests) {
  SpatialWorld s;
  const ObjId self = s.add("Self", {0, 0, 0});
  const ObjId solid = s.add("Solid", {10, 0, 0});
  const ObjId hidden = s.add("Hidden", {20, 0, 0});
  s.w.set(self, "bCollideActors", Value::of_bool(true));
  s.w.set(solid, "bCollideActors", Value::of_bool(true));
  s.w.set(hidden, "bCollideActors", Value::of_bool(true));
  s.w.set(hidden, "bHidden", Value::of_bool(true));
  const Value none = Value::none_object();
  const Value r = Value::of_float(100);
  EXPECT_EQ(s.found(native_colliding_actors, self, {none, none, r}),
            (Rows{"Self", "Solid", "Hidden"}));
  EXPECT_EQ(s.found(native_visible_actors, self, {none, none, r}), (Rows{"Self", "Solid"}));
  EXPECT_EQ(s.found(native_visible_colliding_actors, self, {none, none, r}),
            (Rows{"Self", "Solid", "Hidden"}));
  EXPECT_EQ(s.found(native_visible_colliding_actors, self,
                    {none, none, r, Value(), Value::of_bool(true)}),
            (Rows{"Self", "Solid"}));
}

TEST(RadiusQuery, VisibleActorsWithRadiusZeroLooksEverywhereTheLineReaches) {
  // A solid wall beyond x = 256 hides whatever stands behind it.
  SpatialWorld s;
  s.w.world().collision = new_collision_world(
      testing::share(testing::bsp_block_grid(0, 0, 256, 2, 1, {false, true})));
  const ObjId self = s.add("Self", {100, 100, 100});
  s.add("FarSide", {100, 200, 100000});
  s.add("Behind", {400, 100, 100});
  s.add("Away", {100, 100, 50000});
  const Value none = Value::none_object();
  EXPECT_EQ(s.found(native_visible_actors, self, {none, none, Value::of_float(0)}),
            (Rows{"Self", "FarSide", "Away"}));
}

TEST(RadiusQuery, TheGridIsKeptForTheFrameUntilTheActorCountChanges) {
  SpatialWorld s;
  const ObjId self = s.add("Self", {0, 0, 0});
  const ObjId mover = s.add("Mover", {5000, 0, 0});
  const Value none = Value::none_object();
  const std::vector<Value> args{none, none, Value::of_float(100)};
  EXPECT_EQ(s.found(native_radius_actors, self, args), (Rows{"Self"}));

  // Moved next to the caller within the frame: still looked up in its old cell.
  s.w.set(mover, "Location", testing::vector_value({50, 0, 0}));
  EXPECT_EQ(s.found(native_radius_actors, self, args), (Rows{"Self"}));
  // A spawn changes the count, which rebuilds the grid.
  s.add("Newcomer", {60, 0, 0});
  EXPECT_EQ(s.found(native_radius_actors, self, args), (Rows{"Self", "Mover", "Newcomer"}));
  // So does the next frame.
  s.w.set(mover, "Location", testing::vector_value({5000, 0, 0}));
  s.w.world().frame_count += 1;
  EXPECT_EQ(s.found(native_radius_actors, self, args), (Rows{"Self", "Newcomer"}));
}

TEST(RadiusQuery, ALineStoppingOnTheCandidateOrTheCallerKeepsIt) {
  // From the origin: Target behind its own box, BehindSelf behind a box of
  // the caller's, Hidden behind Blocker's box (Blocker inside it).
  SpatialWorld s;
  const ObjId self = s.add("Self", {0, 0, 0});
  const ObjId target = s.add("Target", {200, 0, 0});
  s.add("BehindSelf", {0, 200, 0});
  const ObjId blocker = s.add("Blocker", {0, -100, 0});
  s.add("Hidden", {0, -200, 0});
  CollisionWorld& collision = s.w.world().collision;
  const auto box = [&](ObjId owner, core::Vec3 lo, core::Vec3 hi) {
    add_actor_bsp_model(collision, owner, testing::share(testing::bsp_box(lo, hi)), false, true,
                        lo, hi);
  };
  box(target, {180, -20, -20}, {220, 20, 20});
  box(self, {-20, 80, -20}, {20, 120, 20});
  box(blocker, {-20, -120, -20}, {20, -80, 20});
  const Value none = Value::none_object();
  EXPECT_EQ(s.found(native_visible_actors, self, {none, none, Value::of_float(1000)}),
            (Rows{"Self", "Target", "BehindSelf", "Blocker"}));
}

}  // namespace
}  // namespace qv7::world
