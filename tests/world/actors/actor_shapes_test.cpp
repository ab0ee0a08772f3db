/*
 * Checks how the collision properties of actors become the list of shapes in the world's collision
 * state, and how a rotator value becomes a direction. Most checks start from blocking_actor, which
 * is known to get a cylinder, change some properties, call rebuild_actor_shapes and read the list.
 * The rebuild reads the properties at the time of the call, so changes must come before it. The
 * direction test needs no world, since it passes plain values.
 */
#include "world/actors/actor_shapes.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/world_kit/actor_kit.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;

// `kind` and `half_extent` are compared just for cases with has_shape, so a case without a shape
// can leave them out.
struct ShapeCase {
  const char* what;
  const char* cls;
  std::function<void(KitWorld&, ObjId)> change;
  bool has_shape;
  std::uint32_t kind = kShapeCylinder;
  // Half sizes along X, Y and Z. A cylinder repeats its radius in X and Y, so radius 40 and height
  // 20 give {40, 40, 20}.
  std::array<float, 3> half_extent{};
};

// A colliding actor that blocks actors, radius 40, height 20, at (1, 2, 3).
ObjId blocking_actor(KitWorld& w, const char* cls) {
  const ObjId a = w.add_actor(cls, "A");
  testing::place_cylinder(w, a, {1, 2, 3}, 40, 20);
  // Without a blocking flag the actor would get no shape, and the cases that switch one thing off
  // would prove nothing.
  w.set(a, "bBlockActors", Value::of_bool(true));
  return a;
}

TEST(ActorShapes, WhoGetsWhichShape) {
  auto set = [](const char* property, Value value) {
    return [property, value](KitWorld& w, ObjId a) { w.set(a, property, value); };
  };
  // The digable class caps a cylinder's radius at 30: 40 becomes 30 and 25 stays, while its box
  // keeps 40. CollideType is read as a byte, so 257 - 256 = 1 is a box, and 2 is still a cylinder.
  // A height must be a number: Int 7 works, the text "20" gives no shape.
  const ShapeCase cases[] = {
      {"plain cylinder", "Thing", [](KitWorld&, ObjId) {}, true, kShapeCylinder, {40, 40, 20}},
      {"no blocking flag", "Thing", set("bBlockActors", Value::of_bool(false)), false},
      {"blocks players only", "Thing",
       [](KitWorld& w, ObjId a) {
         w.set(a, "bBlockActors", Value::of_bool(false));
         // One of the two blocking flags is enough for a shape.
         w.set(a, "bBlockPlayers", Value::of_bool(true));
       },
       true, kShapeCylinder, {40, 40, 20}},
      {"not colliding", "Thing", set("bCollideActors", Value::of_bool(false)), false},
      {"static mesh", "Thing", [](KitWorld& w, ObjId a) {
         // Any object in StaticMesh removes the shape, even this plain Object; a null reference
         // does not.
         w.set(a, "StaticMesh", Value::of_object(w.add_object("Object", "Mesh")));
       }, false},
      {"static mesh None", "Thing", set("StaticMesh", Value::of_object(std::nullopt)), true,
       kShapeCylinder, {40, 40, 20}},
      {"radius 0", "Thing", set("CollisionRadius", Value::of_float(0)), false},
      {"height 0", "Thing", set("CollisionHeight", Value::of_float(0)), false},
      {"height Str", "Thing", set("CollisionHeight", Value::of_str("20")), false},
      {"height Int", "Thing", set("CollisionHeight", Value::of_int(7)), true, kShapeCylinder,
       {40, 40, 7}},
      {"digable capped", "HopletDigableObject", [](KitWorld&, ObjId) {}, true, kShapeCylinder,
       {30, 30, 20}},
      {"digable small", "HopletDigableObject", set("CollisionRadius", Value::of_float(25)), true,
       kShapeCylinder, {25, 25, 20}},
      {"digable box", "HopletDigableObject", set("CollideType", Value::of_byte(1)), true, kShapeBox,
       {40, 40, 20}},
      {"CollideType Int 257", "Thing", set("CollideType", Value::of_int(257)), true, kShapeBox,
       {40, 40, 20}},
      {"CollideType 2", "Thing", set("CollideType", Value::of_byte(2)), true, kShapeCylinder,
       {40, 40, 20}},
      {"box width", "Thing",
       [](KitWorld& w, ObjId a) {
         w.set(a, "CollideType", Value::of_byte(1));
         // Replaces the Y half size alone. A box with no width set takes the radius there, as the
         // digable box shows.
         w.set(a, "CollisionWidth", Value::of_float(5));
       },
       true, kShapeBox, {40, 5, 20}},
  };
  for (const ShapeCase& c : cases) {
    // A fresh world per case, so no actor or property carries over.
    KitWorld w = testing::actor_kit();
    const ObjId a = blocking_actor(w, c.cls);
    c.change(w, a);
    rebuild_actor_shapes(w.vm());
    const auto& shapes = w.world().collision.actor_shapes;
    // Stops the test on a mismatch, because shapes[0] is read next.
    ASSERT_EQ(shapes.size(), c.has_shape ? 1u : 0u) << c.what;
    if (!c.has_shape) continue;
    EXPECT_EQ(shapes[0].kind, c.kind) << c.what;
    EXPECT_EQ(shapes[0].half_extent, c.half_extent) << c.what;
    EXPECT_EQ(shapes[0].location, (core::Vec3{1, 2, 3})) << c.what;
    EXPECT_EQ(shapes[0].actor, a) << c.what;
  }
}

TEST(ActorShapes, FillsFlagsOwnerAndBoxAxesAndReplacesTheList) {
  KitWorld w = testing::actor_kit();
  // Never made blocking, so it gets no shape itself and the list below holds two entries, not
  // three.
  const ObjId owner = w.add_actor("Thing", "Owner");
  const ObjId pawn = blocking_actor(w, "VadariDoderid");
  w.set(pawn, "Owner", Value::of_object(owner));
  w.set(pawn, "bBlockPlayers", Value::of_bool(true));
  const ObjId box = blocking_actor(w, "Thing");
  w.set(box, "Owner", Value::of_object(std::nullopt));
  w.set(box, "CollideType", Value::of_byte(1));
  w.set(box, "Rotation", Value::of_struct({Value::of_int(0), Value::of_int(16384), Value::of_int(0)}));
  // Five blank entries: ending up with two shapes proves that the rebuild replaces the list
  // instead of adding to it.
  w.world().collision.actor_shapes.resize(5);  // last tick's list goes

  rebuild_actor_shapes(w.vm());
  const auto& shapes = w.world().collision.actor_shapes;
  ASSERT_EQ(shapes.size(), 2u);
  // Shapes follow the order in which the actors were added, so the pawn comes first and the box
  // second.
  EXPECT_EQ(shapes[0].actor, pawn);
  EXPECT_EQ(shapes[0].owner, owner);
  EXPECT_TRUE(shapes[0].is_pawn);
  EXPECT_TRUE(shapes[0].blocks_actors && shapes[0].blocks_players);
  EXPECT_EQ(shapes[1].owner, std::nullopt);
  EXPECT_FALSE(shapes[1].is_pawn);
  EXPECT_FALSE(shapes[1].blocks_players);
  // Yaw a quarter turn: X points along +Y, Y along -X.
  EXPECT_NEAR(shapes[1].axes[0].y, 1.0f, 1e-6f);
  EXPECT_NEAR(shapes[1].axes[1].x, -1.0f, 1e-6f);
  EXPECT_NEAR(shapes[1].axes[2].z, 1.0f, 1e-6f);
}

TEST(ActorShapes, RotatorValueDirection) {
  // Members are pitch, yaw and roll, with 16384 a quarter turn. Pitch 16384 points up and yaw
  // -16384 along -Y, whatever the roll. Missing members count as 0, and a value that is no struct
  // gives the unturned +X.
  const struct {
    Value rotation;
    core::Vec3 direction;
  } cases[] = {
      {Value::of_struct({Value::of_int(16384), Value::of_int(0), Value::of_int(0)}), {0, 0, 1}},
      {Value::of_struct({Value::of_int(0), Value::of_int(-16384), Value::of_int(999)}), {0, -1, 0}},
      {Value::of_struct({Value::of_float(0.0f), Value::of_byte(0)}), {1, 0, 0}},
      {Value::of_int(16384), {1, 0, 0}},
  };
  for (const auto& c : cases) {
    const core::Vec3 d = rotator_value_direction(c.rotation);
    EXPECT_NEAR(d.x, c.direction.x, 1e-6f);
    EXPECT_NEAR(d.y, c.direction.y, 1e-6f);
    EXPECT_NEAR(d.z, c.direction.z, 1e-6f);
  }
}

}  // namespace
}  // namespace qv7::world
