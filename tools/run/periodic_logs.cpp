/*
 * Prints readings of the running level as text lines. Three tick steps each ask period_due whether
 * their log's turn has come and then call its print function, while the class listing runs once
 * after the loop and is steered by its own switches. The print functions ignore the periods, so
 * they can also be called directly for a single tick. The pawn and status logs both start from the
 * World's player controller and reach the pawn through it; the state hash and the listing walk the
 * World's actor list instead.
 */
#include "run/periodic_logs.h"

#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/numeric.h"
#include "core/siphash.h"
#include "core/switch_text.h"
#include "core/vec3_text.h"
#include "run/runner_names.h"
#include "run/scenario_values.h"
#include "script/objects.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/collision/actor_readings.h"
#include "world/gui/gui_mouse.h"
#include "world/lib/placement.h"
#include "world/lib/property_access.h"
#include "world/lib/service_routines.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;

// The period switches, tested on every tick and read once (core/env.h).
constinit core::CachedSwitch state_hash_switch{kStateHashSwitch};
constinit core::CachedSwitch pawn_log_switch{kPawnLogSwitch};
constinit core::CachedSwitch status_log_switch{kStatusLogSwitch};

// 2π as the f32 the velocity heading is scaled by.
constexpr float kTwoPiF32 = 6.2831855f;
constexpr float kRotatorUnitsPerTurn = 65536.0f;

// Used when QV7_LIST_PROPS is unset. A property that an actor does not have is left out of its
// line, so one list can serve classes with different properties.
constexpr std::string_view kDefaultListProps =
    "Tag,Event,Location,CollisionRadius,CollisionHeight,bCollideActors,TriggerType,"
    "bTriggerOnceOnly,CutName,bInitiallyActive";

constexpr std::string_view kEmitterProps[] = {
    "MaxParticles",      "InitialParticlesPerSecond", "ParticlesPerSecond",
    "AutomaticInitialSpawning", "StartLocationShape", "SphereRadiusRange",
    "StartLocationRange", "LifetimeRange",            "StartLocationPolarRange",
    "ColorScale",        "ColorMultiplierRange",      "FadeOutStartTime",
    "FadeInEndTime",     "StartSizeRange",            "Opacity",
    "RespawnDeadParticles", "Disabled",               "UseCollision",
    "SecondsBeforeInactive", "ParticleLifeTime",
};

// Keeping the low 16 bits folds whole turns away: a yaw of 65636 reads as 100, and -1 reads as
// 65535.
std::uint16_t rotator_yaw(const Value& rotator) {
  return static_cast<std::uint16_t>(core::low_16_bits(script::arg_rotator(rotator).yaw));
}

// A missing controller and a controller without a pawn both give none, so a caller that gets a
// pawn may dereference the controller without a check of its own.
std::optional<ObjId> player_pawn_of(script::Vm& vm, std::optional<ObjId> controller) {
  if (!controller) return std::nullopt;
  return world::property_object(vm, *controller, "Pawn");
}

// The heading of a horizontal velocity in rotator units: below zero wraps
// to 32768..65535.
std::uint16_t velocity_yaw(core::Vec3 velocity) {
  // For a velocity of (0, 100) the angle is a quarter turn and gives 16384; for (0, -100) it gives
  // -16384, which the next line turns into 49152. The product is taken before the division, and
  // the other order can round differently in floats.
  const float units = std::atan2(velocity.y, velocity.x) * kRotatorUnitsPerTurn / kTwoPiF32;
  return static_cast<std::uint16_t>(core::low_16_bits(core::float_round_to_int_saturating(units)));
}

// Due on tick t when the switch holds a period n above zero and t is a
// multiple of it.
bool period_due(const core::CachedSwitch& period_switch, std::uint32_t t) {
  // The test against zero must come before the remainder, which would otherwise divide by zero.
  // Tick 0 is due for every period above zero: a period of 50 picks 0, 50, 100 and so on.
  const std::optional<std::uint32_t> period = period_switch.u32();
  return period && *period != 0 && t % *period == 0;
}

// A listed property's text: a name's text, a referenced object's name, or
// the value's debug form; none for a missing property.
std::optional<std::string> listed_value_text(script::Vm& vm, ObjId actor, std::string_view name) {
  const Value& value = world::property_ref(vm, actor, name);
  if (value.is(script::ValueTag::Empty)) return std::nullopt;
  if (value.is(script::ValueTag::Name)) return std::string(vm.db.name_text_or_bad(value.as_name()));
  // A value that yields no object here falls through to the debug form, so the property is still
  // listed.
  if (const std::optional<ObjId> object = script::arg_object(value)) {
    return script::object_name(vm.db, *object);
  }
  return script::debug_text(value);
}

// Writes straight to the stream, one line per emitter and a second one with the longer property
// list when its switch is present. An actor whose Emitters is not an array adds nothing.
void list_emitters(script::Vm& vm, ObjId actor, std::ostream& out) {
  const Value emitters = world::get_property(vm, actor, "Emitters");
  if (!emitters.is(script::ValueTag::Array)) return;
  const bool with_props = core::env_present(kListEmitterPropsSwitch);
  const std::vector<Value>& elements = emitters.as_array();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::optional<ObjId> emitter = script::arg_object(elements[i]);
    // An element without an object is skipped but still counted, so the printed number is the
    // position in the array.
    if (!emitter) continue;
    std::optional<std::string> texture;
    if (const std::optional<ObjId> tex = world::property_object(vm, *emitter, "Texture")) {
      texture = fmt::format("{} ({})", script::object_name(vm.db, *tex),
                            world::class_name_text(vm, *tex));
    }
    out << fmt::format("      emitter {}: texture {} blend {}\n", i, core::debug_string(texture),
                       property_debug_text(vm, *emitter, "ColorMultiplierRange"));
    if (!with_props) continue;
    std::string text;
    for (const std::string_view prop : kEmitterProps) {
      text += fmt::format(" {}={}", prop, property_debug_text(vm, *emitter, prop));
    }
    out << fmt::format("        {}\n", text);
  }
}

}  // namespace

// Takes any object that carries the property: the pawn log passes the controller's camera, not the
// controller.
std::uint16_t controller_view_yaw(script::Vm& vm, ObjId object) {
  return rotator_yaw(world::property_ref(vm, object, "rCurrRotation"));
}

// The records are fed in the order given, so the same actors in another order hash differently.
// Coordinates go in as bits, not as rounded values: a change in the last bit of one float changes
// the input, and 0.0 and -0.0 count as different. Two actors make 32 bytes.
std::uint64_t position_hash(std::span<const ActorPosition> positions) {
  core::SipHasher hasher = core::sip_hasher_1_3();
  for (const ActorPosition& p : positions) {
    hasher.write_u32_le(p.index);
    hasher.write_u32_le(std::bit_cast<std::uint32_t>(p.at.x));
    hasher.write_u32_le(std::bit_cast<std::uint32_t>(p.at.y));
    hasher.write_u32_le(std::bit_cast<std::uint32_t>(p.at.z));
  }
  return hasher.finish();
}

std::uint64_t actor_state_hash(script::Vm& vm) {
  // A copy of the list, so the loop does not depend on the World's own vector staying unchanged
  // while properties are read.
  const std::vector<ObjId> actors = world::world_of(vm).actors;
  std::vector<ActorPosition> positions;
  positions.reserve(actors.size());
  for (const ObjId actor : actors) {
    if (vm.db.objects.at(actor).destroyed) continue;
    // The index goes in with the place, so two actors that trade places change the hash input
    // although the set of places is the same.
    positions.push_back({actor.index, world::actor_vector(vm, actor, "Location")});
  }
  return position_hash(positions);
}

void print_state_hash(script::Vm& vm, std::uint32_t t, std::ostream& out) {
  // Padded to sixteen digits with leading zeros, so the lines of two runs can be compared as plain
  // text.
  out << fmt::format("statehash {}: {:016x}\n", t, actor_state_hash(vm));
}

// Prints two lines for the tick, or nothing at all without a pawn, unlike the status log, which
// prints its line in either case.
void print_pawn_log(script::Vm& vm, std::uint32_t t, std::ostream& out) {
  const std::optional<ObjId> controller = world::world_of(vm).player_controller;
  const std::optional<ObjId> pawn = player_pawn_of(vm, controller);
  if (!pawn) return;
  const std::uint16_t pawn_yaw = rotator_yaw(world::property_ref(vm, *pawn, "Rotation"));
  // The view yaw is the controller's Rotation, while the camera yaw below comes from the camera
  // object's rCurrRotation, so the two columns can differ.
  const std::uint16_t view_yaw = rotator_yaw(world::property_ref(vm, *controller, "Rotation"));
  const core::Vec3 velocity = world::actor_vector(vm, *pawn, "Velocity");
  const std::uint8_t physics = script::arg_byte(world::property_ref(vm, *pawn, "Physics"));
  const std::string anim(
      vm.db.name_text_or_bad(script::arg_name(world::property_ref(vm, *pawn, "AnimSequence"))));
  // Without a camera these zeros are printed as they are, and the line looks the same as for a
  // camera at the origin with yaw 0.
  std::uint16_t camera_yaw = 0;
  core::Vec3 camera_at{};
  if (const std::optional<ObjId> camera = world::property_object(vm, *controller, "Camera")) {
    camera_yaw = controller_view_yaw(vm, *camera);
    camera_at = world::actor_vector(vm, *camera, "Location");
  }
  const core::Vec3 accel = world::actor_vector(vm, *pawn, "Acceleration");
  const core::Vec3 at = world::actor_vector(vm, *pawn, "Location");
  const float accel_length = std::sqrt(accel.x * accel.x + accel.y * accel.y + accel.z * accel.z);
  // Only the horizontal part counts, unlike the acceleration above, which uses all three axes: a
  // velocity of (3, 4, -500) prints speed 5, and a pawn falling straight down prints 0.
  const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
  out << fmt::format("pawnpos {}: at ({}, {}, {}) accel {} camera ({}, {}, {})\n", t,
                     core::float_fixed(at.x, 1), core::float_fixed(at.y, 1), core::float_fixed(at.z, 1),
                     core::float_fixed(accel_length, 0), core::float_fixed(camera_at.x, 1),
                     core::float_fixed(camera_at.y, 1), core::float_fixed(camera_at.z, 1));
  out << fmt::format(
      "pawnlog {}: phys {} pawn yaw {} vel yaw {} speed {} view yaw {} camera yaw {} anim {}\n", t,
      physics, pawn_yaw, velocity_yaw(velocity), core::float_fixed(speed, 0), view_yaw, camera_yaw,
      anim);
}

// Prints one line on each call, even with no controller or pawn. What cannot be read stays an
// empty optional, which keeps "no controller" apart from a flag that is false.
void print_status_log(script::Vm& vm, std::uint32_t t, std::ostream& out) {
  const std::optional<ObjId> controller = world::world_of(vm).player_controller;
  const std::optional<ObjId> pawn = player_pawn_of(vm, controller);
  std::optional<std::string> controller_state;
  std::optional<bool> cut_scene;
  std::optional<std::pair<bool, bool>> ignore;
  if (controller) {
    controller_state = object_state_name(vm, *controller);
    cut_scene = world::actor_truth(vm, *controller, "bInCutScene");
    ignore = std::pair(world::actor_truth(vm, *controller, "bIgnoreMoveInput"),
                       world::actor_truth(vm, *controller, "bIgnoreLookInput"));
  }
  const bool menu = world::top_menu_page(vm).has_value();
  std::optional<bool> controlled;
  std::optional<std::string> description;
  if (pawn) {
    // Compares two optionals. A pawn is found only through a controller, so the right side holds a
    // value here, and a pawn whose Controller names no object gives false, not a match of two
    // empties.
    controlled = world::property_object(vm, *pawn, "Controller") == controller;
    const core::Vec3 at = world::actor_vector(vm, *pawn, "Location");
    // The drawn height is the location's own: the log keeps its older form.
    description = fmt::format("{} at ({},{},{}) drawn z {}", script::object_name(vm.db, *pawn),
                              core::float_fixed(at.x, 0), core::float_fixed(at.y, 0),
                              core::float_fixed(at.z, 0), core::float_fixed(at.z, 1));
  }
  out << fmt::format(
      "status {}: {} controlled by the player {}; pawn {} controller state {} menu {} bInCutScene {} "
      "ignore(move,look) {}\n",
      t, core::debug_string(description), core::debug_string(controlled), pawn.has_value(),
      core::debug_string(controller_state), menu, core::debug_string(cut_scene),
      core::debug_string(ignore));
}

// An unset class switch and a class name that is not found both end the listing without a line of
// output.
void list_class_actors(script::Vm& vm, std::ostream& out) {
  const std::optional<std::string> class_name = core::env_text(kListClassSwitch);
  if (!class_name) return;
  const std::optional<script::EntryIndex> cls = vm.db.find_class_by_name(*class_name);
  if (!cls) return;
  const std::string props = core::env_text(kListPropsSwitch).value_or(std::string(kDefaultListProps));
  const std::vector<std::string_view> pieces = core::split_commas(props);
  const bool with_offset = core::env_present(kListOffsetSwitch);
  const std::vector<ObjId> actors = world::world_of(vm).actors;
  for (const ObjId actor : world::filter_actors_of_class(vm, actors, *cls)) {
    std::string text;
    for (const std::string_view piece : pieces) {
      if (const std::optional<std::string> value = listed_value_text(vm, actor, piece)) {
        text += fmt::format(" {}={}", piece, *value);
      }
    }
    if (with_offset) {
      text += fmt::format(" mesh_offset_z={}", core::float_fixed(world::mesh_pivot_offset(vm, actor).z, 2));
    }
    // The actor's own line has to be written before list_emitters runs, since that prints its
    // indented lines directly and they belong below this one.
    out << fmt::format("  {} state {}{}\n", script::object_name(vm.db, actor),
                       core::debug_string(object_state_name(vm, actor)), text);
    list_emitters(vm, actor, out);
  }
}

// The steps capture nothing: the period switches live at file level, and the world, tick and
// stream come in with the run. Each returns no exit code, so none of these steps ends the run.
void add_periodic_log_steps(LevelSteps& steps) {
  steps.tick_step(18) = [](LevelRun& run) -> LevelExitCode {
    if (period_due(state_hash_switch, run.t)) print_state_hash(run.vm, run.t, run.out);
    return std::nullopt;
  };
  steps.tick_step(19) = [](LevelRun& run) -> LevelExitCode {
    if (period_due(pawn_log_switch, run.t)) print_pawn_log(run.vm, run.t, run.out);
    return std::nullopt;
  };
  steps.tick_step(20) = [](LevelRun& run) -> LevelExitCode {
    if (period_due(status_log_switch, run.t)) print_status_log(run.vm, run.t, run.out);
    return std::nullopt;
  };
  // No period applies here; list_class_actors checks its own switch and returns at once when it is
  // unset.
  steps.after_loop_step(3) = [](LevelRun& run) -> LevelExitCode {
    list_class_actors(run.vm, run.out);
    return std::nullopt;
  };
}

}  // namespace qv7::run
