// The demo level live in a World: the touch pad in front of the player
// start, a pawn spawned there, and the physics volumes it walks through.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "package/set.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "support/demo_game.h"
#include "support/world_kit/actor_kit.h"
#include "support/world_kit/world_kit.h"
#include "world/actors/actor_shapes.h"
#include "world/actors/spawn.h"
#include "world/actors/touching.h"
#include "world/collision/collision_switch_scope.h"
#include "world/collision/level_collision.h"
#include "world/lib/level_objects.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/physics_volumes.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;

const Vec3 kDemoPlayerStart{-440, -340, 90};

// A World over the demo map: its actors live, its level info set and its
// collision world built, as the level load leaves them.
class DemoLevelTest : public ::testing::Test {
 protected:
  // The World is attached before the map's objects are made, and the collision world comes last
  // because it is built from the model and the actors that `instantiate_map_objects` returns. A
  // constructor cannot use the ASSERT macros, so a failed load is recorded with ADD_FAILURE and
  // the rest is skipped.
  DemoLevelTest() : demo_(testing::memory_vm(testing::shared_demo_game_files())) {
    auto world = std::make_unique<World>();
    world->actor_class = *vm().db.find_class_by_name("Actor");
    attach_world(vm(), std::move(world));
    auto map = package::package_set_load(*demo_.packages, testing::kDemoMapPackage);
    if (!map.ok()) {
      ADD_FAILURE() << map.error().text();
      return;
    }
    const LevelObjects objects = instantiate_map_objects(vm(), *map);
    World& w = world_of(vm());
    w.actors = objects.actors;
    w.level_info = objects.level_info;
    w.collision = build_level_collision(vm(), *map, objects.model, objects.actors);
  }

  script::Vm& vm() { return *demo_.vm; }

  // Compares the object's bare name, without its outer objects. A missing name fails the test but
  // does not stop it: the caller goes on with an empty id.
  ObjId actor(std::string_view name) {
    for (const ObjId a : world_of(vm()).actors) {
      if (vm().db.name_text_or_bad(vm().db.objects.at(a).name) == name) return a;
    }
    ADD_FAILURE() << "no actor " << name;
    return {};
  }
  std::string name_of(std::optional<ObjId> id) { return id ? script::object_name(vm().db, *id) : "None"; }
  // Takes an index and not an iterator, since the log is a vector and an iterator saved earlier
  // could be invalidated when it grows.
  Lines log_since(std::size_t start) {
    return {vm().script_log.begin() + static_cast<std::ptrdiff_t>(start), vm().script_log.end()};
  }
  void place(ObjId a, Vec3 at) { set_property(vm(), a, "Location", Value::vector(at.x, at.y, at.z)); }
  Vec3 location(ObjId a) { return script::arg_vector(property_ref(vm(), a, "Location")); }

  ObjId spawn_pawn(Vec3 at) {
    // The arguments are positional: the class comes first and the location fourth, so the two
    // between them are filled with none values to keep the location in its place.
    std::vector<Value> args = {
        Value::of_object(vm().db.entry(*vm().db.find_class_by_name("DemoPawn")).class_object), Value::none_object(),
        Value::of_name(script::kNoneName), Value::vector(at.x, at.y, at.z)};
    auto made = spawn_actor(vm(), std::nullopt, args);
    EXPECT_TRUE(made.ok());
    // Two things can go wrong: the call itself can fail, or it can succeed without returning an
    // object. Both give an empty id here, but only the first is reported by the EXPECT above.
    return made.ok() && script::arg_object(*made) ? *script::arg_object(*made) : ObjId{};
  }

  testing::MemoryVm demo_;
  // Declared after `demo_`, so it is already alive when the constructor's body loads the level,
  // and it is destroyed before the VM.
  CollisionSwitchScope switches_;
};

TEST_F(DemoLevelTest, StepsOnAndOffTheTouchPad) {
  const ObjId pad = actor("DemoTrigger0");
  const ObjId walker = script::new_object(vm().db, *vm().db.find_class_by_name("Actor"), vm().db.intern_name("Walker"));
  world_of(vm()).actors.push_back(walker);
  set_property(vm(), walker, "CollisionRadius", Value::of_float(25));
  set_property(vm(), walker, "CollisionHeight", Value::of_float(44));
  set_property(vm(), walker, "bCollideActors", Value::of_bool(true));
  place(walker, kDemoPlayerStart);
  // Run once at the start position before the log index is taken, so that anything logged by this
  // first placement is not counted below.
  move_actor_and_touch(vm(), walker);
  const std::size_t start = vm().script_log.size();

  // `place` only writes the Location property; the touch is found by the `move_actor_and_touch`
  // call that follows, so the two belong together in this order.
  place(walker, {-330, -250, 44});
  move_actor_and_touch(vm(), walker);
  EXPECT_EQ(log_since(start), (Lines{"ScriptLog: " + name_of(pad) + " touched by Walker"}));
  EXPECT_EQ(script::arg_int(property_ref(vm(), pad, "TouchCount")), 1);
  // Each one's Touching names the other.
  Value walker_touching = get_property(vm(), walker, "Touching");
  Value pad_touching = get_property(vm(), pad, "Touching");
  ASSERT_TRUE(walker_touching.is(script::ValueTag::Array) && pad_touching.is(script::ValueTag::Array));
  ASSERT_EQ(walker_touching.as_array().size(), 1u);
  ASSERT_EQ(pad_touching.as_array().size(), 1u);
  EXPECT_EQ(script::arg_object(walker_touching.as_array()[0]), pad);
  EXPECT_EQ(script::arg_object(pad_touching.as_array()[0]), walker);

  // Back at the start the pad is left again. The log is still read from the same index, so the
  // expected list holds both lines, and both Touching arrays must be empty, not just the pad's.
  place(walker, kDemoPlayerStart);
  move_actor_and_touch(vm(), walker);
  EXPECT_EQ(log_since(start), (Lines{"ScriptLog: " + name_of(pad) + " touched by Walker", "ScriptLog: " + name_of(pad) + " left by Walker"}));
  EXPECT_TRUE(get_property(vm(), pad, "Touching").as_array().empty());
  EXPECT_TRUE(get_property(vm(), walker, "Touching").as_array().empty());
  // A full pass with nobody on the pad must change nothing: the log stays at two lines and
  // TouchCount at 1.
  touch_pass(vm());
  EXPECT_EQ(log_since(start).size(), 2u);
  EXPECT_EQ(script::arg_int(property_ref(vm(), pad, "TouchCount")), 1);
}

// Of the map's actors only the lift's rider and the walking pawn collide by
// a cylinder of their own; everything else is level geometry, meshes,
// brushes or passes through.
TEST_F(DemoLevelTest, OnlyTheRiderAndTheWalkerHaveACollisionShapeOfTheirOwn) {
  // The shapes are rebuilt from the current actors first. The comparison below also fixes their
  // order in the list.
  rebuild_actor_shapes(vm());
  std::vector<std::string> owners;
  for (const ActorShape& shape : world_of(vm()).collision.actor_shapes) owners.push_back(name_of(shape.actor));
  EXPECT_EQ(owners, (Lines{"Demo.TheLevel.DemoRider0", "Demo.TheLevel.DemoWalker0"}));
}

TEST_F(DemoLevelTest, APawnSpawnedAtThePlayerStartBeginsPlayThere) {
  // Taken before the spawn because the "begins play" line is written while `spawn_actor` runs.
  const std::size_t start = vm().script_log.size();
  const ObjId pawn = spawn_pawn(kDemoPlayerStart);
  // The name is the class name followed by a number. The volume test below relies on the same
  // numbering, where the next object made gets 1001.
  EXPECT_EQ(name_of(pawn), "DemoPawn1000");
  const Vec3 at = location(pawn);
  // Compared exactly: the spawn must leave the pawn at the requested point, without nudging it.
  EXPECT_EQ(at.x, kDemoPlayerStart.x);
  EXPECT_EQ(at.y, kDemoPlayerStart.y);
  EXPECT_EQ(at.z, kDemoPlayerStart.z);
  EXPECT_EQ(log_since(start), (Lines{"ScriptLog: DemoPawn1000 begins play"}));
}

TEST_F(DemoLevelTest, ThePawnMovesFromTheDefaultVolumeIntoTheCornerVolume) {
  const ObjId pawn = spawn_pawn(kDemoPlayerStart);
  const std::size_t start = vm().script_log.size();
  // At the player start the pawn falls to the default volume. Its number, 1001, follows the pawn's
  // 1000, so the volume was made after the pawn.
  update_physics_volume(vm(), pawn);
  const std::optional<ObjId> default_volume = script::arg_object(property_ref(vm(), pawn, "PhysicsVolume"));
  // Stops the test here because the id is dereferenced below.
  ASSERT_TRUE(default_volume);
  EXPECT_EQ(name_of(default_volume), "DefaultPhysicsVolume1001");
  EXPECT_TRUE(script::entry_is_a(vm().db, *vm().db.find_class_by_name("DefaultPhysicsVolume"),
                                 *vm().db.objects.at(*default_volume).class_entry));

  // Where a sweep along y = -340 stops at the east wall.
  place(pawn, {512 - 25 - 1.0f / 16, -340, 90});
  // Placing the pawn does not change its PhysicsVolume; this call looks up the volume at the new
  // point. Each of the two changes logs one line, which the check on the whole log confirms.
  update_physics_volume(vm(), pawn);
  const ObjId corner = actor("PhysicsVolume0");
  EXPECT_EQ(script::arg_object(property_ref(vm(), pawn, "PhysicsVolume")), corner);
  EXPECT_EQ(log_since(start), (Lines{"ScriptLog: DemoPawn1000 is now in DefaultPhysicsVolume1001",
                                     "ScriptLog: DemoPawn1000 is now in " + name_of(corner)}));
}

}  // namespace
}  // namespace qv7::world
