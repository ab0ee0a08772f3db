// Teleporting: the free-spot search in its three ways, test_only, riders
// and the base, and dropping a walking pawn onto the floor.

#include "world/physics/teleport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "script/vm.h"
#include "world/lib/property_access.h"
#include "world/physics/physics_world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;

// Places an actor, asks far_move_actor or drop_to_floor to relocate it, and checks where it ends
// up, what was written and which events were sent. The first four tests use the block level with
// its ground and wall; the last swaps in a bare triangle floor. The two flags of far_move_actor
// are, in order, test only and keep the base. From this start a pawn of the default size is clear
// of both ground and wall, so a refused move shows as an unchanged location.
const Vec3 kTeleportStart{100, 0, 100};

// Near the wall the centre is at 240 and the cylinder reaches 265, 9 units too far, so it ends at
// 256 - 25 - 1/16 = 230.9375. Sunk by 10, the centre rises from 34 to 46.0625. The static actor is
// refused although its spot is free and it ignores the world.
TEST(FarMoveActor, WhereTheActorLands) {
  const struct {
    const char* what;
    Vec3 destination;
    bool collide_world;
    bool is_static;
    bool moved;
    Vec3 end;
  } cases[] = {
      {"a free spot, taken exactly", {120.5f, -3.25f, 77.125f}, true, false, true, {120.5f, -3.25f, 77.125f}},
      {"inside the wall, not colliding with it", {300, 0, 100}, false, false, true, {300, 0, 100}},
      // The footprint fits at the centre's height; the floor found below
      // puts the box's bottom 2 (and the trace's skin) above it.
      {"feet sunk 10", {100, 0, kPawnHeight - 10}, true, false, true, {100, 0, kPawnHeight + 2 + kBspSkin}},
      // Centre 16 from the wall: the two free corners lead away from it,
      // then the sweep back stops at the wall.
      {"centre near the wall", {kWallX - 16, 0, 100}, true, false, true, {kWallX - kPawnRadius - kBspSkin, 0, 100}},
      {"deep in the wall", {kWallX + 100, 0, 100}, true, false, false, kTeleportStart},
      {"a static actor", {120, 0, 100}, false, true, false, kTeleportStart},
  };
  for (const auto& c : cases) {
    PhysicsWorld p;
    const ObjId pawn = p.pawn("P", kTeleportStart);
    p.w.set(pawn, "bCollideWorld", Value::of_bool(c.collide_world));
    p.w.set(pawn, "bStatic", Value::of_bool(c.is_static));

    EXPECT_EQ(far_move_actor(p.vm(), pawn, c.destination, false, false), c.moved) << c.what;
    const Vec3 end = p.location(pawn);
    // The tolerance is far below the 1/16 skin, so an end position that leaves the skin out still
    // fails.
    EXPECT_NEAR(end.x, c.end.x, 1e-3) << c.what;
    EXPECT_NEAR(end.y, c.end.y, 1e-3) << c.what;
    EXPECT_NEAR(end.z, c.end.z, 1e-3) << c.what;
    // The flag follows the result: a refused move must not mark the actor as teleported.
    EXPECT_EQ(script::arg_bool(p.w.get(pawn, "bJustTeleported")), c.moved) << c.what;
  }
}

// The last two rows differ by one unit of x: at its own location the pawn gets a yes even inside
// the wall, while one unit further the search runs and finds no room.
TEST(FarMoveActor, TestOnlyAnswersAndWritesNothing) {
  const struct {
    const char* what;
    Vec3 at;
    Vec3 destination;
    bool answer;
  } cases[] = {
      {"a spot that had to move", kTeleportStart, {kWallX - 16, 0, 100}, true},
      // Already there: the answer comes before any search, which would fail.
      {"deep in the wall, already there", {kWallX + 100, 0, 100}, {kWallX + 100, 0, 100}, true},
      {"deep in the wall, elsewhere", {kWallX + 100, 0, 100}, {kWallX + 101, 0, 100}, false},
  };
  for (const auto& c : cases) {
    PhysicsWorld p;
    const ObjId pawn = p.pawn("P", c.at);
    const ObjId base = p.pawn("Base", {0, 0, 0}, "Thing");
    p.w.set(pawn, "Base", Value::of_object(base));
    // Drops whatever the setup sent, so that the empty list below speaks for the call alone.
    p.w.clear_events();
    EXPECT_EQ(far_move_actor(p.vm(), pawn, c.destination, true, false), c.answer) << c.what;
    EXPECT_EQ(p.location(pawn), c.at) << c.what;
    EXPECT_TRUE(p.w.get(pawn, "bJustTeleported").is(script::ValueTag::Bool)) << c.what;
    EXPECT_FALSE(script::arg_bool(p.w.get(pawn, "bJustTeleported"))) << c.what;
    // Keeping the base was not asked for, yet a test must not detach the pawn.
    EXPECT_EQ(script::arg_object(p.w.get(pawn, "Base")), base) << c.what;
    EXPECT_TRUE(p.w.event_lines().empty()) << c.what;
  }
}

// The rider's destination, (150, 0, 150), is exactly where the witness stands, so its arrival
// sends a Touch in the middle of the move. The plain rider lands 20 to the side, beyond the 12 at
// which two cylinders of radius 6 meet, and leaves the witness alone.
TEST(FarMoveActor, StandingRidersMoveFirstAndBoneRidersStay) {
  PhysicsWorld p;
  const ObjId carrier = p.pawn("Carrier", kTeleportStart, "Thing", 6, 10);
  // Without world collision the carrier takes its destination as given, so the riders' expected
  // offsets are exact.
  p.w.set(carrier, "bCollideWorld", Value::of_bool(false));
  const ObjId rider = p.pawn("Rider", kTeleportStart + Vec3{0, 0, 50}, "Thing", 6, 10);
  const ObjId hung = p.pawn("Hung", kTeleportStart + Vec3{0, 0, -50}, "Thing", 6, 10);
  const ObjId witness = p.pawn("Witness", kTeleportStart + Vec3{50, 0, 50}, "Thing", 6, 10);
  const ObjId no_bone_text = p.pawn("Plain", kTeleportStart + Vec3{0, 20, 50}, "Thing", 6, 10);
  for (const ObjId a : {rider, hung, no_bone_text}) p.w.set(a, "Base", Value::of_object(carrier));
  p.w.set(hung, "AttachmentBone", Value::of_name(p.vm().db.intern_name("Hand")));
  p.w.set(no_bone_text, "AttachmentBone", Value::of_name(p.vm().db.intern_name("")));
  (void)witness;

  // Where the carrier stands when its rider arrives at the witness.
  std::optional<Vec3> carrier_then;
  // The handler hears every actor's Touch, hence the filter on the witness. Had the carrier moved
  // first, it would be seen 50 further along x.
  p.w.on("Actor.Touch", {.run = [&](script::Vm&, std::optional<ObjId> self, std::span<Value>) -> script::NativeResult {
           if (self == witness) carrier_then = p.location(carrier);
           return Value();
         }});
  ASSERT_TRUE(far_move_actor(p.vm(), carrier, kTeleportStart + Vec3{50, 0, 0}, false, true));

  EXPECT_EQ(p.location(carrier), (kTeleportStart + Vec3{50, 0, 0}));
  EXPECT_EQ(p.location(rider), (kTeleportStart + Vec3{50, 0, 50}));
  EXPECT_EQ(p.location(no_bone_text), (kTeleportStart + Vec3{50, 20, 50}));
  EXPECT_EQ(p.location(hung), (kTeleportStart + Vec3{0, 0, -50}));
  // Stops the test if no Touch came, since the next line dereferences the optional.
  ASSERT_TRUE(carrier_then.has_value());
  EXPECT_EQ(*carrier_then, kTeleportStart);
}

// Leaving a base clears the property and tells the base before the pawn; with the base kept,
// neither hears anything.
TEST(FarMoveActor, LeavesItsBaseUnlessKeptThere) {
  for (const bool keep_base : {false, true}) {
    PhysicsWorld p;
    const ObjId pawn = p.pawn("P", kTeleportStart);
    const ObjId base = p.pawn("Base", {0, 0, 0}, "Thing");
    p.w.set(pawn, "Base", Value::of_object(base));
    p.w.clear_events();
    ASSERT_TRUE(far_move_actor(p.vm(), pawn, kTeleportStart + Vec3{10, 0, 0}, false, keep_base));
    EXPECT_EQ(script::arg_object(p.w.get(pawn, "Base")), keep_base ? std::optional<ObjId>(base) : std::nullopt);
    const Lines expected = keep_base ? Lines{} : Lines{"Base.Detach(P)", "P.BaseChange()"};
    EXPECT_EQ(p.w.event_lines(), expected) << keep_base;
  }
}

// Sunk by 3, the pawn goes from 41 up to 45 and then down to rest 1/32 above the floor. The pawn
// at 200 finds no floor in reach and must return to 200, not stay lifted. One already standing 1
// above the floor is not pulled closer.
TEST(DropToFloor, LiftsASunkPawnOntoTheFloorOrPutsItBack) {
  const struct {
    const char* what;
    float z;
    std::uint8_t physics;
    bool controller;
    float end_z;
  } cases[] = {
      // Sunk 3, the floor's triangles do not stop a sweep that starts
      // through them; 4 up the floor is found within 6.
      {"sunk 3", kPawnHeight - 3, 1, true, kPawnHeight + 1.0f / 32},
      {"hanging far above", 200, 1, true, 200},
      {"standing on the floor", kPawnHeight + 1, 1, true, kPawnHeight + 1},
      {"sunk 3, falling", kPawnHeight - 3, 2, true, kPawnHeight - 3},
      {"sunk 3, no controller", kPawnHeight - 3, 1, false, kPawnHeight - 3},
  };
  for (const auto& c : cases) {
    PhysicsWorld p;
    // Replaces the block level, whose solid ground would answer a sunk cylinder differently from a
    // floor of bare triangles.
    p.collision() = new_collision_world(nullptr);
    testing::add_triangles(p.collision(), testing::floor_triangles(-512, -512, 512, 512, 0));
    const ObjId pawn = p.pawn("P", {100, 0, c.z});
    p.w.set(pawn, "Physics", Value::of_byte(c.physics));
    // A plain Controller is enough; the pawn need not be the player's.
    if (c.controller) p.w.set(pawn, "Controller", Value::of_object(p.w.add_actor("Controller", "AI")));

    drop_to_floor(p.vm(), pawn);
    EXPECT_EQ(p.location(pawn), (Vec3{100, 0, c.end_z})) << c.what;
  }
}

}  // namespace
}  // namespace qv7::world
