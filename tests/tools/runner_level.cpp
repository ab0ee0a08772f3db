/*
 * Builds a small level and runs chosen steps of the level driver on it, so that a test can read
 * the text those steps print. runner_kit declares the script members and writes the maps Room and
 * Hall, KitRoomLevel turns a kit into a world, and RunnerLevel adds a player whose pawn stands at
 * a known place. Answers to script calls are set before load_room, and the pawn is looked up only
 * after it. kept_steps picks driver steps by number and run_room_steps runs them into a string.
 * DemoLevelRun instead runs the whole level command on the demo game.
 */
#include "runner_level.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

#include "run/setup_probes.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "support/collision_geometry.h"
#include "support/world_kit/anim_kit.h"
#include "world/level/level_load.h"
#include "world/lib/name_match.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;
using testing::ObjRef;
using T = testing::PropertyType;

// The floor's top face as a polygon (node 4 of the box chain), and a node
// whose vertex entries lie past the vertex list (node 0).
assets::BspModel floor_model() {
  assets::BspModel model = testing::bsp_box({-1000, -1000, -100}, {1000, 1000, 0});
  model.points = {{-1000, -1000, 0}, {1000, -1000, 0}, {1000, 1000, 0}, {-1000, 1000, 0}};
  // The first number of an entry is an index into points. Entries 0 to 3 go round the four corners
  // of the top face, and entry 4 names point 7, which does not exist.
  model.verts = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {7, 0}};
  model.nodes[4].index_a = 0;
  model.nodes[4].vertex_count = 4;
  model.surfaces[4].flags = 0x400000;
  model.surfaces[4].index_f = 7;
  // One entry names a point past the list, the others lie past the entries.
  model.nodes[0].index_a = 4;
  // This asks for entries 4, 5 and 6 of a list that ends at 4, so code reading the polygon has to
  // check the entry index as well as the point index.
  model.nodes[0].vertex_count = 3;
  return model;
}

testing::LevelKit runner_kit() {
  testing::LevelKit level = testing::level_kit_parts();
  // A reference into level, so everything added through it is part of the kit returned at the end.
  testing::WorldKit& kit = level.parts.kit;
  const ObjRef actor = kit.actor;
  kit.add_property(actor, testing::kit_field("Event", T::Name));
  kit.add_property(actor, testing::kit_field("DrawType", T::Byte));
  for (const char* vector : {"Velocity", "Acceleration"}) {
    kit.add_property(actor, testing::kit_field(vector, T::Struct, kit.vector));
  }
  kit.add_property(actor, testing::kit_field("DesiredRotation", T::Struct, kit.rotator));
  kit.add_property(actor, testing::kit_field("AnimSequence", T::Name));
  kit.add_property(actor, testing::kit_field("AnimFrame", T::Float));
  kit.add_property(actor, testing::kit_field("AnimRate", T::Float));
  // Holds the Stick mesh that Figure0 imports by name further down.
  testing::add_sticks_package(kit);
  kit.add_event(actor, "Trigger",
                {testing::param("Other", T::Object, actor), testing::param("EventInstigator", T::Object, actor)});
  kit.add_event(actor, "SavePersistentData");

  const ObjRef pawn = level.parts.pawn;
  kit.add_property(pawn, testing::kit_field("AirSpeed", T::Float));
  // Only declared here; RunnerLevel supplies the number it returns.
  kit.add_event(pawn, "GetInventoryCount", {testing::param("ItemName", T::Name)}, testing::ret(T::Int));
  kit.add_event(pawn, "Falling");

  const ObjRef controller = level.player_controller;
  kit.add_property(controller, testing::kit_field("iSaveSlotID", T::Int));
  kit.add_property(controller, testing::kit_field("bQueuedToSaveGame", T::Bool));
  kit.add_event(controller, "GiveBeans", {testing::param("Count", T::Int)});
  for (const char* state : {"PlayerWalking", "PlayerFlying"}) kit.add_state(controller, {.name = state});

  const ObjRef level_info = kit.class_ref("LevelInfo");
  kit.add_property(level_info, testing::kit_field("bNextItems", T::Bool));
  kit.add_property(level_info, testing::kit_field("NextURL", T::Str));
  kit.add_property(level_info, testing::kit_field("NextSwitchCountdown", T::Float));

  const ObjRef gauge = kit.add_class({.name = "Gauge"});
  // An array of three beside the single Reading, so that both shapes of property exist on one
  // actor.
  kit.add_property(gauge, {.name = "Marks", .type = T::Float, .array_dim = 3});
  kit.add_property(gauge, testing::kit_field("Reading", T::Int));

  testing::CollisionMapWriter map("Room");
  map.level_model(map.model("FloorModel", floor_model()));
  const ObjRef slab = map.static_mesh("Slab", testing::box_mesh({-50, -50, 0}, {50, 50, 10}));
  const ObjRef lift = map.static_mesh("LiftMesh", testing::box_mesh({-32, -32, 0}, {32, 32, 8}));
  const auto at = [&](core::Vec3 v) { return map.vector_tag("Location", v); };
  const auto on = [&](const char* flag) { return map.bool_tag(flag, true); };
  // The kit's actors default to a zero DrawScale3D, which a mesh actor takes as written.
  const auto unscaled = map.vector_tag("DrawScale3D", {1, 1, 1});
  map.actor("LevelInfo", "LevelInfo0", {});
  // The slab mesh is 10 units thick, so the two slabs fill heights 100 to 110 and 200 to 210 above
  // kSlabSpot and leave a gap of 90 between them. A vertical line through the spot meets both.
  map.actor("StaticMeshActor", "SlabLow",
            {on("bCollideActors"), on("bBlockActors"), on("bBlockPlayers"), map.object_tag("StaticMesh", slab),
             unscaled, at(kSlabSpot + core::Vec3{0, 0, 100})});
  map.actor("StaticMeshActor", "SlabHigh",
            {on("bCollideActors"), on("bBlockActors"), on("bBlockPlayers"), map.object_tag("StaticMesh", slab),
             unscaled, at(kSlabSpot + core::Vec3{0, 0, 200})});
  map.actor("Mover", "Lift0",
            {on("bCollideActors"), on("bBlockActors"), on("bBlockPlayers"), map.object_tag("StaticMesh", lift),
             map.name_tag("Tag", "Lift"), at(kLiftSpot)});
  // Shares the tag of Lift0 on purpose of the lookup: the tag Lift stands for two actors of
  // different classes, while Crate stands for one.
  map.actor("Gauge", "Gauge0", {map.name_tag("Tag", "Lift")});
  const ObjRef stick = map.writer().import_object(testing::kSticksPackage, "Engine", "SkeletalMesh", "Stick");
  map.actor("Pawn", "Figure0", {map.object_tag("Mesh", stick), unscaled, at(kFigureSpot)});
  map.actor("Thing", "Crate0", {map.name_tag("Tag", "Crate")});
  kit.add_file(map.file_path(), map.build());
  // A second map with nothing but its LevelInfo, enough to be loaded by name in place of Room.
  testing::CollisionMapWriter hall("Hall");
  hall.actor("LevelInfo", "LevelInfo0", {});
  kit.add_file(hall.file_path(), hall.build());
  return level;
}

// RunnerSwitches passes these names to ScopedEnvs along with the values a test wants. A new switch
// of the runner belongs in this list, or a value left in the environment could change what a
// test's run prints.
constexpr const char* kRunnerSwitches[] = {
    "QV7_POLYS",        "QV7_PROBE_GRID",   "QV7_PROBE_NONPLAYER", "QV7_PROBE_PAWN", "QV7_PROBE_Y",
    "QV7_BONES",        "QV7_PROBE_GATE",   "QV7_PROBE_Z",         "QV7_PROBE_X",    "QV7_DUMP_MOVER",
    "QV7_PROBE_EXT",    "QV7_HOLD",         "QV7_TRIGGER_AT",      "QV7_TRACE_FROM", "QV7_WALKABOUT",
    "QV7_TRIGGER",      "QV7_WATCH",        "QV7_WATCH_DRAWN",     "QV7_WATCH_PROPS", "QV7_SAVE",
    "QV7_LOAD",         "QV7_CHANNELS",     "QV7_TRIGGERS",        "QV7_SET",        "QV7_WALK",
    "QV7_UNCOLLIDE",    "QV7_TELEPORT",     "QV7_TELEPORT_YAW",    "QV7_TRAVEL",     "QV7_GIVE_BEANS",
    "QV7_BEANS_WATCH",  "QV7_HOLD2",        "QV7_DEBUG_MODE",      "QV7_MOUSE",      "QV7_TICK_DT",
    "QV7_TRAVEL_DEBUG", "QV7_TICK_PROFILE", "QV7_CALC_VIEW",       "QV7_SAVELOAD"};

}  // namespace

RunnerSwitches::RunnerSwitches(const Pairs& set) : ScopedEnvs(kRunnerSwitches, set) {}

std::string DemoLevelRun::run_demo(std::uint32_t ticks) {
  const testing::ToolOutcome o = testing::run_runner({"level", game().string(), "Demo", std::to_string(ticks)});
  // A failed run is recorded and its text still returned; an ASSERT would not compile in a
  // function that returns a string.
  EXPECT_EQ(o.code, 0) << o.err;
  // Which tick was slowest varies with the timing, so its number is masked too: "slowest tick 3.2
  // ms (tick 41)" becomes "slowest tick <time> (tick <t>)".
  static const std::regex slowest(R"(slowest tick [0-9]+\.[0-9] ms \(tick [0-9]+\))");
  return std::regex_replace(testing::masked_durations(o.out), slowest, "slowest tick <time> (tick <t>)");
}

KitRoomLevel::KitRoomLevel(testing::LevelKit level) : level_(std::move(level)) {
  // Built from the member, because the parameter has already been moved from.
  w_.emplace(level_.parts.kit.build());
}

// Kept out of the constructor so that a derived class can set its script answers first. A failed
// load marks the test as failed but does not stop it.
void KitRoomLevel::load_room() {
  const auto loaded =
      world::load_world(vm(), testing::kit_map(w(), "Room"), testing::level_config({"DefaultGame=Engine.GameInfo"}));
  if (!loaded.ok()) ADD_FAILURE() << loaded.error().text();
}

LevelSteps kept_steps(std::initializer_list<std::size_t> tick_steps, std::initializer_list<std::size_t> setup_steps,
                      std::initializer_list<std::size_t> after_loop_steps) {
  const LevelSteps all = driver_steps();
  LevelSteps kept;
  // Step numbers count from 1 and the vectors from 0, so step 3 is read from index 2. A step keeps
  // its own number in the result. Number 0 or one past the end makes at() throw.
  for (const std::size_t n : setup_steps) kept.setup_step(n) = all.setup.at(n - 1);
  for (const std::size_t n : tick_steps) kept.tick_step(n) = all.tick.at(n - 1);
  for (const std::size_t n : after_loop_steps) kept.after_loop_step(n) = all.after_loop.at(n - 1);
  return kept;
}

std::string run_room_steps(script::Vm& vm, std::uint32_t ticks, const LevelSteps& steps, ActionRunState* actions) {
  std::ostringstream out;
  // The map name is fixed, so the level passed in is expected to have started in Room.
  LevelRun run{.vm = vm, .out = out, .map = "Room", .ticks = ticks};
  EXPECT_EQ(run_level_steps(run, steps), std::nullopt);
  // Copied out after the run because run ends with this function; callers without interest in the
  // actions pass null.
  if (actions) *actions = run.actions;
  return out.str();
}

// The order matters: the login answer has to exist before the load, and pawn() works only once the
// player has been logged in. The events are cleared last, so a test sees only those of its own
// steps and none from the load.
RunnerLevel::RunnerLevel() : KitRoomLevel(runner_kit()) {
  testing::answer_login_with_pawn(w());
  w().on("Pawn.GetInventoryCount", {.result = Value::of_int(kStartBeans)});
  load_room();
  w().set(pawn(), "Location", script::vector_value(kPawnStart));
  w().set(pawn(), "CollisionRadius", Value::of_float(25));
  w().set(pawn(), "CollisionHeight", Value::of_float(44));
  w().clear_events();
}

// Read from the controller on each call, so it follows a change of pawn. The dereference requires
// the field to hold an object.
ObjId RunnerLevel::pawn() { return *script::arg_object(w().get(player(), "Pawn")); }

// The first match in the world's actor order wins. With no match the test is marked failed and an
// empty id comes back, so the caller goes on with an id that names no actor.
ObjId RunnerLevel::actor(std::string_view name) {
  for (const ObjId a : world().actors) {
    if (world::name_ends_with_dot_and(name, vm(), a)) return a;
  }
  ADD_FAILURE() << "no actor " << name;
  return {};
}

// Runs the setup probes alone, without any tick or driver step.
std::string RunnerLevel::probes() {
  std::ostringstream out;
  run_setup_probes(vm(), out);
  return out.str();
}

std::string RunnerLevel::run(std::uint32_t ticks, std::initializer_list<std::size_t> tick_steps,
                             std::initializer_list<std::size_t> setup_steps) {
  // After-loop step 1 is kept in every run, whatever steps the caller picks. The action state
  // replaces that of the run before.
  return run_room_steps(vm(), ticks, kept_steps(tick_steps, setup_steps, {1}), &last_actions_);
}

}  // namespace qv7::run
