// Which actors a mover's model overlaps.

#include "world/physics/mover_encroach.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "script/objects.h"
#include "world/actors/actor_shapes.h"
#include "world/actors/bases.h"
#include "support/world_kit/movers_kit.h"
#include "world/physics/physics_world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

std::vector<std::string> names(script::Vm& vm, const std::vector<ObjId>& ids) {
  std::vector<std::string> out;
  for (const ObjId id : ids) out.push_back(script::object_name(vm.db, id));
  return out;
}

// Fills in only the owner, the centre and the half extent, which is what the sphere test here
// varies.
ActorShape sphere_shape(ObjId actor, Vec3 at, float half) {
  ActorShape shape;
  shape.actor = actor;
  shape.location = at;
  shape.half_extent = {half, half, half};
  return shape;
}

TEST(OverlappingSpheres, TheBoundaryCountsAndEveryShapeIsListed) {
  // |half extent| of (3, 3, 3) is sqrt(27); with radius 10 the reach is
  // sqrt(27) + 10 from the point.
  const float reach = std::sqrt(27.0f) + 10.0f;
  // The reach is about 15.196. The first shape lies exactly on it and counts; the second is 0.01
  // further out and does not. The third belongs to the first actor again, so that actor is listed
  // twice: repeats are not removed.
  const std::vector<ActorShape> shapes = {
      sphere_shape(ObjId{1}, {reach, 0, 0}, 3),
      sphere_shape(ObjId{2}, {reach + 0.01f, 0, 0}, 3),
      sphere_shape(ObjId{1}, {0, 0, 0}, 3),  // a second shape of the first actor
  };
  EXPECT_EQ(collect_overlapping_spheres(shapes, {0, 0, 0}, 10), (std::vector<ObjId>{ObjId{1}, ObjId{1}}));
}

// A lift box of half size 50 at (0, 0, 100) among pawns of the usual size.
struct EncroachScene {
  PhysicsWorld p{testing::movers_kit()};
  // The initializer uses `p`, so `p` has to be declared before it.
  ObjId lift = p.mover("Lift", {0, 0, 100}, {50, 50, 50});
  ObjId pawn(const char* name, Vec3 at) { return p.pawn(name, at); }
  std::vector<std::string> listed() {
    rebuild_actor_shapes(p.vm());
    return names(p.vm(), mover_encroach(p.vm(), lift));
  }
};

// Pawns have a radius of 25, so at x = 70 a cylinder begins at 45, inside the face at 50, and at x
// = 75 it only meets it. Most of the other actors reach into the box too, and each is left out for
// a reason of its own.
TEST(MoverEncroach, OnlyBlockingActorsReachingIntoTheModelAreListed) {
  EncroachScene s;
  s.pawn("Inside", {0, 0, 100});
  s.pawn("ReachingIn", {70, 0, 100});  // its cylinder reaches 5 into the box
  s.pawn("Touching", {75, 0, 100});    // its cylinder meets the face from outside
  s.pawn("Away", {0, 200, 100});
  // The link is tried in both directions: the rider stands on the lift, and the lift itself is
  // based on the carrier. Both cylinders reach into the box, yet neither may be listed.
  const ObjId rider = s.pawn("Rider", {0, 0, 150});
  set_actor_base(s.p.vm(), rider, s.lift, false);
  const ObjId carrier = s.pawn("Carrier", {0, 0, 20});
  set_actor_base(s.p.vm(), s.lift, carrier, false);
  s.p.w.set(s.pawn("NotBlocking", {0, 0, 100}), "bBlockActors", Value::of_bool(false));
  s.p.w.set(s.pawn("NotColliding", {0, 0, 100}), "bCollideActors", Value::of_bool(false));
  const ObjId info = s.p.pawn("Info", {0, 0, 100}, "LevelInfo");
  s.p.w.world().level_info = info;
  s.p.pawn("Mesh", {0, 0, 100}, "StaticMeshActor");
  const ObjId other = s.p.mover("OtherLift", {0, 0, 100}, {10, 10, 10});
  // The other lift gets a cylinder and the blocking flag, so that it is not left out merely for
  // lacking them.
  testing::place_cylinder(s.p.w, other, {0, 0, 100}, 10, 10);
  s.p.w.set(other, "bBlockActors", Value::of_bool(true));
  const ObjId gone = s.pawn("Gone", {0, 0, 100});
  // The order matters: the shapes are built while "Gone" still exists, and it is marked destroyed
  // afterwards. Its shape is then still in the list, so `mover_encroach` has to notice the flag by
  // itself.
  rebuild_actor_shapes(s.p.vm());
  s.p.vm().db.objects.at(gone).destroyed = true;
  EXPECT_EQ(names(s.p.vm(), mover_encroach(s.p.vm(), s.lift)), (std::vector<std::string>{"Inside", "ReachingIn"}));
}

TEST(MoverEncroach, AMoverWithoutAModelEncroachesOnNobody) {
  PhysicsWorld p{testing::movers_kit()};
  const ObjId door = p.w.add_actor("Mover", "Door");
  p.w.set(door, "Location", testing::vector_value({0, 0, 100}));
  p.pawn("Inside", {0, 0, 100});
  // The pawn stands at the door's own position and its shape is built, so the empty result comes
  // from the missing model and not from a lack of candidates.
  rebuild_actor_shapes(p.vm());
  EXPECT_TRUE(mover_encroach(p.vm(), door).empty());
}

}  // namespace
}  // namespace qv7::world
