/*
 * Checks how a pawn's PhysicsVolume is chosen from the volumes around it, which events a change
 * sends, and how brush triangles are placed in the world. VolumeWorld writes its brushes into a
 * map package, builds the kit world from it and hands out volume actors that refer to those
 * brushes. Most tests place volumes and a pawn, call update_physics_volume, and read back the
 * volume's name or the recorded events. Setting a pawn's location does not update its volume, so
 * each move needs its own call. The last test calls transform_triangles directly, without a world.
 */
#include "world/physics/physics_volumes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "package/set.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "support/collision_geometry.h"
#include "support/world_kit/actor_kit.h"
#include "support/world_kit/collision_map.h"
#include "world/lib/destroy.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::ObjRef;
using Lines = std::vector<std::string>;

// A kit world whose map package holds the brushes the volumes are shaped
// by: a unit-scale box and a box with one corner that is not a number.
class VolumeWorld {
 public:
  // Relies on the order of the members: map_, boxes_ and nan_brush_ are declared before w_, so the
  // box brushes are already in the map when build() turns it into a file.
  VolumeWorld() : w_(build(map_)) {}

  KitWorld& kit() { return w_; }
  script::Vm& vm() { return w_.vm(); }

  // A PhysicsVolume (or subclass) whose brush is the box lo..hi in its own
  // frame, placed at `at` turned by `yaw`.
  ObjId volume(std::string_view name, Vec3 lo, Vec3 hi, std::int32_t priority = 0, Vec3 at = {0, 0, 0},
               std::int32_t yaw = 0, std::string_view cls = "PhysicsVolume") {
    const ObjId v = w_.add_actor(cls, name);
    w_.set(v, "Brush", Value::of_object(brush_object(lo, hi)));
    w_.set(v, "Location", testing::vector_value(at));
    // Yaw counts 65536 to a full turn, so 16384 is a quarter.
    w_.set(v, "Rotation", Value::rotator(0, yaw, 0));
    w_.set(v, "Priority", Value::of_int(priority));
    return v;
  }
  ObjId volume_with_nan_corner(std::string_view name) {
    const ObjId v = w_.add_actor("PhysicsVolume", name);
    // No location is set: the box stays at the origin, where the test expects it to span 0 to 100
    // on each axis.
    w_.set(v, "Brush", Value::of_object(export_object(nan_brush_)));
    return v;
  }

  ObjId pawn_at(std::string_view name, Vec3 at) {
    const ObjId p = w_.add_actor("Pawn", name);
    move(p, at);
    return p;
  }
  void move(ObjId pawn, Vec3 at) { w_.set(pawn, "Location", testing::vector_value(at)); }
  std::string volume_of(ObjId pawn) {
    const std::optional<ObjId> v = script::arg_object(w_.get(pawn, "PhysicsVolume"));
    // "None" stands for a pawn whose volume is unset, which differs from one that is in the
    // default volume.
    return v ? script::object_name(vm().db, *v) : "None";
  }

  // The recorded events of the volume change, the spawn events of a
  // default volume left out.
  Lines volume_events() {
    Lines lines;
    for (const std::string& line : w_.event_lines()) {
      // The opening bracket ties the match to the event's name: a line that merely mentions
      // DefaultPhysicsVolume1000 has digits before any bracket and does not match.
      if (line.find("Volume(") != std::string::npos || line.find("VolumeChange(") != std::string::npos) {
        lines.push_back(line);
      }
    }
    // Clears the filtered-out events as well, so each call reports only what happened since the
    // one before. Tests also call it just to drop events of their setup.
    w_.clear_events();
    return lines;
  }

 private:
  static constexpr std::string_view kMap = "VolumeMap";

  KitWorld build(testing::CollisionMapWriter& map) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<assets::Poly> polys = testing::box_polys({0, 0, 0}, {100, 100, 100});
    // The bad face is a copy added after the six good ones, so the box is still complete without
    // it.
    assets::Poly bad = polys.front();
    bad.vertices.front() = {nan, 0, 0};
    polys.push_back(bad);
    // Runs while w_ is being initialized. nan_brush_ must be declared before w_, or its own
    // initializer would run later and reset it to 0.
    nan_brush_ = map.brush("NanBox", std::move(polys));
    testing::ActorKit parts = testing::actor_kit_parts();
    // The map has to be finished and added before the kit is built; a brush written after this
    // would not be in the world.
    parts.kit.add_file(map.file_path(), map.build());
    return parts.kit.build();
  }

  ObjId export_object(ObjRef ref) {
    auto package = package::package_set_load(w_.packages(), std::string(kMap));
    if (!package.ok()) ADD_FAILURE() << package.error().text();
    // References to exports count from 1 and the export table from 0, hence the minus one.
    return vm().db.object_for_export(**package, static_cast<std::size_t>(ref - 1));
  }

  // Brushes are written before the kit is built, so every box a test asks
  // for is one of these.
  ObjId brush_object(Vec3 lo, Vec3 hi) {
    for (const auto& [box_lo, box_hi, ref] : boxes_) {
      // Exact comparison is enough because tests pass the same literal corners that boxes_ lists.
      if (box_lo.x == lo.x && box_lo.y == lo.y && box_lo.z == lo.z && box_hi.x == hi.x && box_hi.y == hi.y &&
          box_hi.z == hi.z) {
        return export_object(ref);
      }
    }
    ADD_FAILURE() << "no such box brush";
    // Falls back to the first box after reporting the failure, so the test can run on with a valid
    // brush.
    return export_object(boxes_.front().ref);
  }

  struct Box {
    Vec3 lo, hi;
    ObjRef ref;
  };
  // Declared ahead of boxes_, whose initializer writes the brushes through it.
  testing::CollisionMapWriter map_{std::string(kMap)};
  std::vector<Box> boxes_ = {
      {{0, 0, 0}, {100, 100, 100}, map_.box_brush("Cube", {0, 0, 0}, {100, 100, 100})},
      {{50, 0, 0}, {150, 100, 100}, map_.box_brush("Shifted", {50, 0, 0}, {150, 100, 100})},
      {{0, 0, 0}, {10, 100, 10}, map_.box_brush("Beam", {0, 0, 0}, {10, 100, 10})},
  };
  ObjRef nan_brush_ = 0;
  KitWorld w_;
};

// The two boxes overlap from x = 50 to 100, so x = 75 lies in both and priority decides, with a
// tie going to the volume added later. A priority of -1 still beats the default volume, as x = 120
// shows. A point counts as inside up to 0.5 beyond a face: -0.5 is in, -0.51 is out.
TEST(PhysicsVolumes, TheContainingVolumeOfHighestPriorityLaterWinningTies) {
  const struct {
    const char* what;
    std::int32_t second_priority;
    Vec3 at;
    const char* volume;
  } cases[] = {
      {"only the first", 0, {20, 50, 50}, "First"},
      {"both, equal priority", 0, {75, 50, 50}, "Second"},
      {"both, the second lower", -1, {75, 50, 50}, "First"},
      {"both, the second higher", 1, {75, 50, 50}, "Second"},
      {"only the second", -1, {120, 50, 50}, "Second"},
      {"0.5 outside a face", 0, {-0.5f, 50, 50}, "First"},
      {"0.5 below the floor", 0, {20, 50, -0.5f}, "First"},
      {"just past 0.5 outside", 0, {-0.51f, 50, 50}, "DefaultPhysicsVolume1000"},
  };
  for (const auto& c : cases) {
    VolumeWorld v;
    v.volume("First", {0, 0, 0}, {100, 100, 100});
    v.volume("Second", {50, 0, 0}, {150, 100, 100}, c.second_priority);
    const ObjId pawn = v.pawn_at("P", c.at);
    update_physics_volume(v.vm(), pawn);
    EXPECT_EQ(v.volume_of(pawn), c.volume) << c.what;
  }
}

TEST(PhysicsVolumes, APlacedVolumeIsTurnedAndMovedByItsActor) {
  // The turn takes local (x, y) to (-y, x), then the location adds 1000 to x, so the beam covers x
  // 900 to 1000 and y 0 to 10. The point (1005, 5, 5) would be inside an unturned beam and is
  // there to catch a missing rotation.
  VolumeWorld v;
  // The beam runs along local +y; turned a quarter it runs along world -x.
  v.volume("Beam", {0, 0, 0}, {10, 100, 10}, 0, {1000, 0, 0}, 16384);
  const struct {
    Vec3 at;
    const char* volume;
  } cases[] = {
      {{950, 5, 5}, "Beam"},
      {{1005, 5, 5}, "DefaultPhysicsVolume1000"},
      {{950, 50, 5}, "DefaultPhysicsVolume1000"},
  };
  for (const auto& c : cases) {
    const ObjId pawn = v.pawn_at("P", c.at);
    update_physics_volume(v.vm(), pawn);
    EXPECT_EQ(v.volume_of(pawn), c.volume) << c.at.x << "," << c.at.y;
  }
}

// The bad face must neither make the whole shape empty nor open it up: the centre of the box is
// still inside, and a point 20 above its top is still outside.
TEST(PhysicsVolumes, ACornerThatIsNotANumberLeavesTheRestOfTheShape) {
  VolumeWorld v;
  v.volume_with_nan_corner("Odd");
  const ObjId inside = v.pawn_at("In", {50, 50, 50});
  const ObjId outside = v.pawn_at("Out", {50, 50, 120});
  update_physics_volume(v.vm(), inside);
  update_physics_volume(v.vm(), outside);
  EXPECT_EQ(v.volume_of(inside), "Odd");
  EXPECT_EQ(v.volume_of(outside), "DefaultPhysicsVolume1000");
}

TEST(PhysicsVolumes, TheDefaultVolumeIsFoundOrSpawnedOnce) {
  VolumeWorld v;
  // Destroyed, yet still listed: it is passed over all the same.
  const ObjId gone = v.kit().add_actor("DefaultPhysicsVolume", "Gone");
  // Sets the flag alone, so the actor is still in the list and the search has to skip it by the
  // flag.
  v.vm().db.objects.at(gone).destroyed = true;
  const ObjId a = v.pawn_at("A", {0, 0, 0});
  const ObjId b = v.pawn_at("B", {500, 0, 0});
  update_physics_volume(v.vm(), a);
  update_physics_volume(v.vm(), b);
  EXPECT_EQ(v.volume_of(a), "DefaultPhysicsVolume1000");
  EXPECT_EQ(v.volume_of(b), "DefaultPhysicsVolume1000");
  // Two pawns needed the default volume but only one was spawned: the second update found the
  // volume made by the first.
  EXPECT_EQ(v.kit().world().spawn_counter, 1u);

  VolumeWorld placed;
  const ObjId level_default = placed.kit().add_actor("DefaultPhysicsVolume", "LevelDefault");
  EXPECT_EQ(default_physics_volume(placed.vm()), level_default);
  // A default volume already in the level is used as it is, and nothing is spawned.
  EXPECT_EQ(placed.kit().world().spawn_counter, 0u);
}

// The order of events is fixed: the old volume is told first, then the new one, then the pawn and
// last its controller. The first update has no old volume and so no leaving event.
TEST(PhysicsVolumes, EventsOnEnteringAndLeavingAndNoneWhileResting) {
  VolumeWorld v;
  KitWorld& w = v.kit();
  const ObjId room = v.volume("Room", {0, 0, 0}, {100, 100, 100});
  const ObjId pawn = v.pawn_at("Hero", {-50, 50, 50});
  const ObjId controller = w.add_actor("PlayerController", "Player");
  w.set(controller, "Pawn", Value::of_object(pawn));
  w.set(pawn, "Controller", Value::of_object(controller));
  // Marks the controller as the player's, which the "the player entered" log lines depend on.
  w.world().player_controller = controller;

  update_physics_volume(v.vm(), pawn);
  EXPECT_EQ(v.volume_events(),
            (Lines{"DefaultPhysicsVolume1000.PawnEnteredVolume(Hero)",
                   "Hero.PhysicsVolumeChange(DefaultPhysicsVolume1000)",
                   "Player.NotifyPhysicsVolumeChange(DefaultPhysicsVolume1000)"}));
  v.move(pawn, {50, 50, 50});
  update_physics_volume(v.vm(), pawn);
  EXPECT_EQ(v.volume_events(),
            (Lines{"DefaultPhysicsVolume1000.PawnLeavingVolume(Hero)", "Room.PawnEnteredVolume(Hero)",
                   "Hero.PhysicsVolumeChange(Room)", "Player.NotifyPhysicsVolumeChange(Room)"}));
  EXPECT_EQ(w.vm().script_log, (Lines{"physics volume: the player entered DefaultPhysicsVolume1000",
                                      "physics volume: the player entered Room"}));

  // Resting, and moving within the volume, send nothing.
  update_physics_volume(v.vm(), pawn);
  v.move(pawn, {60, 50, 50});
  update_physics_volume(v.vm(), pawn);
  EXPECT_EQ(v.volume_events(), Lines{});

  // A script that sets the volume gets it recomputed without any motion.
  w.set(pawn, "PhysicsVolume", Value::none_object());
  update_physics_volume(v.vm(), pawn);
  EXPECT_EQ(v.volume_events(), (Lines{"Room.PawnEnteredVolume(Hero)", "Hero.PhysicsVolumeChange(Room)",
                                      "Player.NotifyPhysicsVolumeChange(Room)"}));
  EXPECT_EQ(v.volume_of(pawn), "Room");
  EXPECT_EQ(w.vm().script_log.size(), 3u);
  (void)room;
}

// At x = 20 the pawn is only in First and at x = 120 only in Second, so priority plays no part.
// The pawn has no controller, which leaves just two events for the change.
TEST(PhysicsVolumes, ADestroyedOldVolumeIsNotToldThePawnLeft) {
  VolumeWorld v;
  const ObjId first = v.volume("First", {0, 0, 0}, {100, 100, 100});
  v.volume("Second", {50, 0, 0}, {150, 100, 100}, -1);
  const ObjId pawn = v.pawn_at("P", {20, 50, 50});
  update_physics_volume(v.vm(), pawn);
  ASSERT_EQ(v.volume_of(pawn), "First");
  // Drops the events of entering First, so that the final check sees the second update alone.
  v.volume_events();
  ASSERT_TRUE(destroy_actor(v.vm(), first));
  v.move(pawn, {120, 50, 50});
  update_physics_volume(v.vm(), pawn);
  EXPECT_EQ(v.volume_events(), (Lines{"Second.PawnEnteredVolume(P)", "P.PhysicsVolumeChange(Second)"}));
}

TEST(PhysicsVolumes, WithoutVolumeClassesNothingChanges) {
  // The bare world kit declares no volume classes at all.
  KitWorld w = testing::WorldKit().build();
  const ObjId pawn = w.add_actor("Actor", "P");
  update_physics_volume(w.vm(), pawn);
  EXPECT_EQ(default_physics_volume(w.vm()), std::nullopt);
  // The list of volumes has been built and is empty, which is not the same as never having been
  // built.
  EXPECT_TRUE(w.world().volumes && w.world().volumes->empty());
  EXPECT_EQ(w.world().spawn_counter, 0u);
}

// Each row of the matrix is where a local axis ends up: x goes to +y and y to -x. The corner (0,
// 2, 0) becomes (-2, 0, 0) and then (8, 20, 30) once moved. Moving before turning would give other
// corners, so the order matters. Small whole numbers are exact in floats, which allows plain
// equality.
TEST(TransformTriangles, CornersAreTurnedThenMoved) {
  const core::Mat3 quarter_yaw = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
  const std::vector<Triangle> local = {{Vec3{1, 0, 0}, Vec3{0, 2, 0}, Vec3{0, 0, 3}}};
  const std::vector<Triangle> placed = transform_triangles(local, quarter_yaw, {10, 20, 30});
  ASSERT_EQ(placed.size(), 1u);
  const Triangle expected = {Vec3{10, 21, 30}, Vec3{8, 20, 30}, Vec3{10, 20, 33}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(placed[0][i].x, expected[i].x);
    EXPECT_EQ(placed[0][i].y, expected[i].y);
    EXPECT_EQ(placed[0][i].z, expected[i].z);
  }
}

}  // namespace
}  // namespace qv7::world
