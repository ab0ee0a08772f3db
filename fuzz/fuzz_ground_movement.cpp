// The walking and falling steps of a pawn in a small fixed level (ground,
// a step, a ramp, a wall, a lift of triangles and another pawn), with the
// pawn's and its controller's properties and the step's length taken from
// the input: any kind of value, NaN, infinities and huge numbers included.
// No step may fault or hang, whatever it does to the pawn.
//
// The input is a run of steps: a mode byte (walking or falling), the step's
// length as raw float bytes, a count byte, then that many (property byte,
// value) pairs written before the step.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz_seeds.h"
#include "fuzz_values.h"
#include "script/vm.h"
#include "support/collision_geometry.h"
#include "support/world_kit/walk_kit.h"
#include "world/collision/collision_world.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/physics/phys_falling.h"
#include "world/physics/phys_walking.h"

using namespace qv7;
using fuzzing::decode_value;
using fuzzing::InputReader;

namespace {

constexpr int kInputsPerWorld = 128;
constexpr std::size_t kMaxStepsPerInput = 8;
constexpr std::size_t kMaxWritesPerStep = 8;

// Everything the two steps (and the climb they offer) read of the pawn.
constexpr std::array<std::string_view, 34> kPawnProperties = {
    "Location",   "Velocity",     "Acceleration",  "Controller",        "PhysicsVolume",     "bIsWalking",
    "bIsCrouched", "WalkingPct",  "CrouchedPct",   "AccelRate",         "GroundSpeed",       "DesiredSpeed",
    "bCanJump",   "bCanWalkOffLedges", "Physics",  "StepHeight",        "StepWidth",         "SavedPrePivot",
    "CollisionRadius", "CollisionHeight", "AirControl", "ConstantAcceleration", "bBounce", "Base",
    "MaxMountHeight", "bUseStaticMeshSizeForMount", "Rotation", "bCollideWorld", "bCollideActors",
    "bBlockActors", "bBlockPlayers", "Owner",      "StaticMesh",        "DrawScale"};
// What they read of the volume and the controller.
constexpr std::array<std::string_view, 4> kOtherProperties = {"GroundFriction", "Gravity", "MoveTimer", "Pawn"};

struct MovementWorld {
  testing::KitWorld w = testing::build_natives_world(testing::walk_kit_parts());
  script::ObjId pawn;
  script::ObjId controller;
  script::ObjId volume;
};

MovementWorld movement_world() {
  MovementWorld m;
  testing::KitWorld& w = m.w;
  const std::vector<std::vector<assets::Plane>> solids = {
      {testing::plane({0, 0, 1}, 0)},
      testing::block_planes({100, -200, -10}, {200, 200, 20}),
      testing::ramp_planes(-200, -200, -1, 100, 400, 0.6f),
      testing::block_planes({300, -400, -10}, {340, 400, 200}),
  };
  w.world().collision = world::new_collision_world(testing::share(testing::bsp_union(solids)));
  const script::ObjId lift = w.add_actor("Mover", "Lift");
  testing::add_triangles(w.world().collision, testing::box_triangles({-100, 100, 0}, {0, 200, 30}), world::kHitActor,
                         lift);
  world::update_owner_collision(w.world().collision, lift,
                                {.collide_actors = true, .block_actors = true, .block_players = true});

  m.pawn = w.add_actor("Pawn", "P");
  testing::place_cylinder(w, m.pawn, {0, 0, 44.5f}, 25, 44);
  w.set(m.pawn, "bCollideWorld", script::Value::of_bool(true));
  w.set(m.pawn, "Physics", script::Value::of_byte(1));
  w.set(m.pawn, "GroundSpeed", script::Value::of_float(440));
  m.controller = w.add_actor("PlayerController", "PC");
  w.set(m.controller, "Pawn", script::Value::of_object(m.pawn));
  w.set(m.pawn, "Controller", script::Value::of_object(m.controller));
  w.world().player_controller = m.controller;
  m.volume = w.add_actor("PhysicsVolume", "Volume");
  w.set(m.pawn, "PhysicsVolume", script::Value::of_object(m.volume));
  const script::ObjId other = w.add_actor("HopletPawn", "Other");
  testing::place_cylinder(w, other, {60, 0, 44.5f}, 20, 30);
  return m;
}

void write_ground_movement_seeds() {
  const auto seeds = fuzzing::seed_folder();
  if (!seeds) return;
  // Walk a 60th of a second with an acceleration along x (float 1000).
  const std::vector<std::uint8_t> walk = {0, 0x89, 0x88, 0x88, 0x3c, 1, 2, 8, 2, 4, 0, 0, 0x7a, 0x44, 4, 0, 0, 0, 0,
                                          4, 0, 0, 0, 0};
  fuzzing::write_seed(*seeds, "walk", walk);
  // Fall for a 10th of a second.
  const std::vector<std::uint8_t> fall = {1, 0xcd, 0xcc, 0xcc, 0x3d, 0};
  fuzzing::write_seed(*seeds, "fall", fall);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  write_ground_movement_seeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::optional<MovementWorld> world;
  static int inputs = 0;
  if (!world || ++inputs % kInputsPerWorld == 0) world.emplace(movement_world());
  script::Vm& vm = world->w.vm();

  InputReader in(data, size);
  for (std::size_t step = 0; step < kMaxStepsPerInput && !in.done(); ++step) {
    const bool falling = in.byte() & 1;
    const float dt = in.raw<float>();
    const std::size_t writes = in.byte() % (kMaxWritesPerStep + 1);
    for (std::size_t i = 0; i < writes; ++i) {
      const std::uint8_t pick = in.byte();
      const std::size_t all = kPawnProperties.size() + kOtherProperties.size();
      const std::size_t index = pick % all;
      script::Value value = decode_value(vm, in, 0);
      if (index < kPawnProperties.size()) {
        world::set_property(vm, world->pawn, kPawnProperties[index], std::move(value));
      } else {
        const std::string_view name = kOtherProperties[index - kPawnProperties.size()];
        const script::ObjId target = name == "MoveTimer" || name == "Pawn" ? world->controller : world->volume;
        world::set_property(vm, target, name, std::move(value));
      }
    }
    world->w.world().frame_count += 1;
    if (falling) {
      world::phys_falling(vm, world->pawn, dt);
    } else {
      world::phys_walking(vm, world->pawn, dt);
    }
    world->w.clear_events();
  }
  return 0;
}
