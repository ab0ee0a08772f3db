// Every physics mode through the physics dispatcher, in two small fixed
// worlds: ground and a wall with a lift (a mover with keys and a collision
// model) carrying a rider, a spinning platform with a pawn on it, the
// player's pawn, an AI pawn, a projectile, a flyer and a trailer; and an
// interpolation manager moving a rider along three points. The actors'
// properties (Physics, the mover's keys, progress and rate, rotators and
// rates among them) and each step's length come from the input: any kind
// of value, NaN, infinities and huge numbers included. No step may fault,
// hit undefined behaviour or hang, whatever it does to the actors.
//
// The input is a world byte, then a run of steps: an actor byte, the
// step's length as raw float bytes, a count byte, then that many (property
// byte, value) pairs written to that actor before its step. A property
// byte past the list writes one element of the mover's key arrays instead.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz_seeds.h"
#include "fuzz_values.h"
#include "script/vm.h"
#include "support/world_kit/movers_kit.h"
#include "support/world_kit/nav_kit.h"
#include "world/actors/actor_shapes.h"
#include "world/actors/bases.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/physics/physics_dispatch.h"
#include "world/physics/physics_world.h"

using namespace qv7;
using fuzzing::decode_value;
using fuzzing::InputReader;
using script::ObjId;
using script::Value;

namespace {

constexpr int kInputsPerWorld = 128;
constexpr std::size_t kMaxStepsPerInput = 8;
constexpr std::size_t kMaxWritesPerStep = 8;

// What the modes, the dispatch's turning and climb end, based movement and
// encroachment read of an actor (and of a pawn's controller).
constexpr std::array<std::string_view, 52> kModeProperties = {
    "Physics",          "bStatic",          "Location",         "Rotation",           "Velocity",
    "Acceleration",     "DesiredRotation",  "RotationRate",     "bRotateToDesired",   "bRollToDesired",
    "Controller",       "EnemyTurnSpeed",   "AirSpeed",         "Mass",               "Base",
    "Owner",            "PrePivot",         "bHardAttach",      "bTrailerSameRotation", "bTrailerPrePivot",
    "bTrailerAllowRotation", "bInterpolating", "PhysAlpha",     "PhysRate",           "MoverGlideType",
    "KeyNum",           "OldPos",           "BasePos",          "OldRot",             "BaseRot",
    "bUseShortestRotation", "CollisionRadius", "CollisionHeight", "bCollideWorld",     "bCollideActors",
    "bBlockActors",     "bBlockPlayers",    "bBounce",          "GroundSpeed",        "AccelRate",
    "MaxMountHeight",   "StepHeight",       "PhysicsVolume",    "Dest",               "PauseNum",
    "RemainingPause",   "bInstantMove",     "TurnRateX",        "TurnRateZ",          "Next",
    "Prev",             "Pawn"};

// A lift with two keys, its rider, a spinning platform with a pawn on it,
// the player's pawn, an AI pawn, a projectile, a flyer and a trailer
// following the player's pawn.
struct MoversWorld {
  world::PhysicsWorld p{testing::movers_kit()};
  std::vector<ObjId> actors;

  MoversWorld() {
    const ObjId lift = p.mover("Lift", {0, 150, 50}, {40, 40, 10});
    testing::set_element(p.w, lift, "KeyPos", 1, testing::vector_value({0, 0, 100}));
    testing::set_element(p.w, lift, "KeyRot", 1, Value::rotator(0, 16384, 0));
    p.w.set(lift, "Physics", Value::of_byte(world::kPhysMovingBrush));
    p.w.set(lift, "KeyNum", Value::of_byte(1));
    p.w.set(lift, "PhysRate", Value::of_float(0.5f));
    p.w.set(lift, "bInterpolating", Value::of_bool(true));
    const ObjId rider = p.pawn("Rider", {0, 150, 60 + world::kPawnHeight});
    world::set_actor_base(p.vm(), rider, lift, false);

    const ObjId platform = p.mover("Platform", {-150, -150, 10}, {60, 60, 10});
    p.w.set(platform, "Physics", Value::of_byte(5));
    p.w.set(platform, "RotationRate", Value::rotator(0, 8192, 0));
    const ObjId standing = p.pawn("Standing", {-150, -150, 20 + world::kPawnHeight});
    world::set_actor_base(p.vm(), standing, platform, false);

    const ObjId player = p.pawn("Player", {0, 0, world::kPawnHeight});
    p.w.set(player, "Physics", Value::of_byte(1));
    p.w.set(player, "GroundSpeed", Value::of_float(440));
    p.possess(player);
    const ObjId ai = p.pawn("Bot", {100, -100, world::kPawnHeight});
    const ObjId ai_controller = p.w.add_actor("Controller", "BotController");
    p.w.set(ai_controller, "Pawn", Value::of_object(ai));
    p.w.set(ai, "Controller", Value::of_object(ai_controller));
    p.w.set(ai, "Physics", Value::of_byte(2));

    const ObjId shot = p.pawn("Shot", {-100, 100, 50}, "Actor", 4, 4);
    p.w.set(shot, "Physics", Value::of_byte(6));
    p.w.set(shot, "Velocity", testing::vector_value({600, 0, 0}));
    const ObjId flyer = p.pawn("Flyer", {100, 100, 150}, "Actor", 10, 10);
    p.w.set(flyer, "Physics", Value::of_byte(4));
    p.w.set(flyer, "Acceleration", testing::vector_value({0, 0, 300}));
    const ObjId trailer = p.w.add_actor("Actor", "Trailer");
    p.w.set(trailer, "Physics", Value::of_byte(10));
    p.w.set(trailer, "Owner", Value::of_object(player));

    actors = {lift, rider, platform, standing, player, ai, ai_controller, shot, flyer, trailer};
  }
  script::Vm& vm() { return p.vm(); }
  testing::KitWorld& kit() { return p.w; }
};

// An interpolation manager in mode 7, moving its rider along three points.
struct InterpWorld {
  testing::KitWorld w = testing::nav_kit();
  std::vector<ObjId> actors;

  InterpWorld() {
    const testing::InterpChain chain = testing::interp_chain(w, {{0, 0, 100}, {200, 0, 100}, {200, 200, 150}});
    actors = {chain.manager, chain.rider, chain.points[0], chain.points[1], chain.points[2]};
  }
  script::Vm& vm() { return w.vm(); }
  testing::KitWorld& kit() { return w; }
};

template <class World>
void run_steps(World& world, InputReader& in) {
  script::Vm& vm = world.vm();
  for (std::size_t step = 0; step < kMaxStepsPerInput && !in.done(); ++step) {
    const ObjId actor = world.actors[in.byte() % world.actors.size()];
    const float dt = in.raw<float>();
    const std::size_t writes = in.byte() % (kMaxWritesPerStep + 1);
    for (std::size_t i = 0; i < writes; ++i) {
      const std::size_t pick = in.byte() % (kModeProperties.size() + 2);
      if (pick < kModeProperties.size()) {
        world::set_property(vm, actor, kModeProperties[pick], decode_value(vm, in, 0));
      } else {
        // Any element index, in range or not; the array's own bound decides.
        const std::string_view array = pick == kModeProperties.size() ? "KeyPos" : "KeyRot";
        const std::int64_t index = static_cast<std::int8_t>(in.byte());
        testing::set_element(world.kit(), actor, array, index, decode_value(vm, in, 0));
      }
    }
    world.kit().world().frame_count += 1;
    world::rebuild_actor_shapes(vm);
    world::dispatch_physics(vm, actor, dt);
    world.kit().clear_events();
  }
}

void write_physics_mode_seeds() {
  const auto seeds = fuzzing::seed_folder();
  if (!seeds) return;
  // The lift's step at 1/60 s, then the platform's, then the manager's.
  const std::vector<std::uint8_t> lift = {0, 0, 0x89, 0x88, 0x88, 0x3c, 0, 2, 0x89, 0x88, 0x88, 0x3c, 0};
  fuzzing::write_seed(*seeds, "lift_and_platform", lift);
  const std::vector<std::uint8_t> manager = {1, 0, 0x89, 0x88, 0x88, 0x3c, 0};
  fuzzing::write_seed(*seeds, "interpolation", manager);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  write_physics_mode_seeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::optional<MoversWorld> movers;
  static std::optional<InterpWorld> interp;
  static int inputs = 0;
  if (++inputs % kInputsPerWorld == 0) {
    movers.reset();
    interp.reset();
  }
  InputReader in(data, size);
  if (in.byte() & 1) {
    if (!interp) interp.emplace();
    run_steps(*interp, in);
  } else {
    if (!movers) movers.emplace();
    run_steps(*movers, in);
  }
  return 0;
}
