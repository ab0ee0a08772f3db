/*
 * Steers one optional branch of the cast scenario, a tick at a time. While plan.flame_trigger is
 * unset, before_fire works through a chain of waits: the dragon's state, the powerup, a pause,
 * then steady player control. Its last step places the dragon, presses the key and sets
 * flame_trigger, and from that same tick on after_fire reports. FlameStep is rebuilt for each
 * call, so progress lives in the CastTestPlan fields. The environment switches are read as the
 * steps run, not stored in the plan.
 */
#include "run/cast_flame.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/number_parse.h"
#include "core/numeric.h"
#include "core/vec3_text.h"
#include "run/cast_reports.h"
#include "run/player_report.h"
#include "run/scenario_values.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/collision/actor_readings.h"
#include "world/input/input_bindings.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

using core::Vec3;
using script::ObjId;

constexpr std::string_view kDragonActiveState = "StateActive";
constexpr std::string_view kFirePowerupClass = "EmbrixcastFirePowerup";
constexpr std::string_view kFireSpellClass = "EmbrixcastFireSpell";
constexpr std::string_view kFlameFireKey = "LeftMouse";
constexpr std::uint32_t kFlameActiveFrom = 60;
constexpr std::uint32_t kFlameWaitEvery = 120;
constexpr std::uint32_t kAfterPickup = 30;
constexpr std::uint32_t kReadyTicks = 90;
constexpr float kDefaultFlameDistance = 90.0f;
constexpr float kQuarterTurnRadians = 1.5707964f;
constexpr std::int32_t kQuarterTurnUnits = 16384;
constexpr std::uint32_t kDragonReportCloseUntil = 60;
constexpr std::uint32_t kDragonReportCloseEvery = 4;
constexpr std::uint32_t kDragonReportFirst = 5;
constexpr std::uint32_t kDragonReportLateEvery = 120;
constexpr std::uint32_t kFlameSpellReportTo = 89;
constexpr std::uint32_t kFlameSpellReportEvery = 3;

class FlameStep {
 public:
  FlameStep(script::Vm& vm, CastTestPlan& plan, std::uint32_t r, ObjId pc, ObjId dragon, std::ostream& out)
      : vm_(vm), plan_(plan), r_(r), pc_(pc), dragon_(dragon), out_(out) {}

  // Returns no code while it waits or after it fires, and 5 to end the run. The checks run from
  // the top on each tick, so a dragon that leaves its active state holds up the later steps too.
  LevelExitCode before_fire(std::uint64_t index) {
    if (r_ < kFlameActiveFrom || state_name_text(vm_, dragon_) != kDragonActiveState) {
      if (r_ % kFlameWaitEvery == 0) {
        out_ << fmt::format("cast: flame: waiting for {} (state {}, controller {})\n", object_slot_name(vm_, dragon_),
                            state_and_controller_text(vm_, dragon_), state_name_text(vm_, pc_));
      }
      return std::nullopt;
    }
    const std::vector<ObjId> actors = world::world_of(vm_).actors;
    const std::vector<ObjId> burnable = filter_spell_vulnerable(vm_, actors);
    // The index counts from 0 in the list as it stands on this tick, so the actor it picks may
    // differ between ticks until fire() fixes it in the plan.
    if (index >= burnable.size()) {
      out_ << fmt::format("cast: flame: no trigger #{} ({} burn)\n", index, burnable.size());
      return 5;
    }
    const ObjId trigger = burnable[index];
    // Zero can mean "not handled yet" because r is at least 60 by the time pick_up stores it.
    if (plan_.flame_pickup == 0) {
      pick_up();
      return std::nullopt;
    }
    // 64-bit sum: a pickup near the top of the range never wraps round.
    if (std::uint64_t{r_} < std::uint64_t{plan_.flame_pickup} + kAfterPickup) {
      plan_.flame_ready_ticks = 0;
      return std::nullopt;
    }
    // A controller with no pawn counts as not controlling the dragon. Either case sets the count
    // back to 0.
    if (world::actor_object(vm_, pc_, "Pawn") != dragon_) {
      plan_.flame_ready_ticks = 0;
      return std::nullopt;
    }
    // Fires on the 90th counted tick. With the pickup at r=60 the pause lasts to r=89, counting
    // starts at r=90, and the earliest shot is at r=179 when r grows by one per call.
    if (++plan_.flame_ready_ticks < kReadyTicks) return std::nullopt;
    fire(trigger);
    return std::nullopt;
  }

  // Needs flame_trigger to be set. Its first run is on the firing tick itself, where f is 0.
  void after_fire() {
    const ObjId trigger = *plan_.flame_trigger;
    const std::uint32_t f = r_ - plan_.flame_start;
    // True for f = 0, 4, 5, 8, 12 and so on up to 56.
    const bool close = f < kDragonReportCloseUntil && (f == kDragonReportFirst || f % kDragonReportCloseEvery == 0);
    // First true at f = 125, then at 245, 365 and so on.
    const bool late = f >= kDragonReportCloseUntil && f % kDragonReportLateEvery == kDragonReportFirst;
    if (close || late) {
      out_ << fmt::format("cast: flame: r+{} bFire {} dragon state {} physics {} controller {} ammo {} shooting {}\n",
                          f, world::actor_truth(vm_, pc_, "bFire"), state_name_text(vm_, dragon_),
                          property_debug_text(vm_, dragon_, "Physics"),
                          core::debug_string(referenced_slot_name(vm_, dragon_, "Controller")),
                          property_debug_text(vm_, dragon_, "FlameAmmo"),
                          world::actor_truth(vm_, dragon_, "bDoFlameShoot"));
    }
    if (f <= kFlameSpellReportTo && f % kFlameSpellReportEvery == 0) {
      for (const ObjId spell : actors_of_class(vm_, kFireSpellClass)) {
        out_ << fmt::format("cast: flame: spell at {} vel {} phys {} touching {}\n",
                            vector_property_text(vm_, spell, "Location"),
                            vector_property_text(vm_, spell, "Velocity"),
                            property_debug_text(vm_, spell, "Physics"),
                            array_element_count(world::get_property(vm_, spell, "Touching")));
      }
    }
    // Runs on ticks without a report line too, so short-lived states are not lost between them.
    record_state_change(plan_.flame_history, f, state_and_controller_text(vm_, trigger));
  }

 private:
  // The first powerup is brought to the dragon by moving the dragon onto
  // it; without one the step goes on all the same.
  void pick_up() {
    const std::vector<ObjId> powerups = actors_of_class(vm_, kFirePowerupClass);
    if (!powerups.empty()) {
      const ObjId p = powerups.front();
      const Vec3 at = world::actor_vector(vm_, p, "Location");
      out_ << fmt::format("cast: flame: dragon picks up {} at {} (ammo {})\n", object_slot_name(vm_, p),
                          core::vec3_display(at), property_debug_text(vm_, dragon_, "FlameAmmo"));
      (void)world::call_event(vm_, dragon_, "SetLocation", {script::vector_value(at)});
    }
    // Set with or without a powerup: left at 0, the step would come back here on the next tick and
    // not move on.
    plan_.flame_pickup = r_;
  }

  // Poses the dragon first, then presses the key, and stores the trigger and start tick last,
  // which is what switches later ticks to after_fire.
  void fire(ObjId trigger) {
    out_ << fmt::format("cast: flame: ammo {}, the player controls {}\n", property_debug_text(vm_, dragon_, "FlameAmmo"),
                        core::debug_string(referenced_slot_name(vm_, pc_, "Pawn")));
    const Vec3 t = world::actor_vector(vm_, trigger, "Location");
    const std::int32_t side = core::env_i32(kCastFlameSideSwitch).value_or(0);
    const float dist = core::env_f32(kCastFlameDistSwitch).value_or(kDefaultFlameDistance);
    const float a = static_cast<float>(side) * kQuarterTurnRadians;
    // Side 0 gives (t.x - 90, t.y) at the default distance with yaw 0; side 1 gives about (t.x,
    // t.y - 90) with yaw 16384. The offset and the yaw come from the same side number, so the
    // dragon faces the actor from whichever side it stands on.
    const Vec3 at{t.x - dist * std::cos(a), t.y - dist * std::sin(a), t.z};
    world::set_property(vm_, dragon_, "Location", script::vector_value(at));
    world::set_property(vm_, dragon_, "Velocity", script::vector_value({0, 0, 0}));
    // A quarter turn per side step, wrapping like the rotation's own units.
    const std::int32_t yaw = core::wrapping_mul(side, kQuarterTurnUnits);
    world::set_property(vm_, dragon_, "Rotation", script::rotator_value({0, yaw, 0}));
    world::set_property(vm_, pc_, "Rotation", script::rotator_value({0, yaw, 0}));
    out_ << fmt::format(
        "cast: flame: dragon {} to {}, trigger {} at {} (collide {}, projTarget {}, radius {}, height {})\n",
        object_slot_name(vm_, dragon_), core::vec3_display(at), object_slot_name(vm_, trigger), core::vec3_display(t),
        world::actor_truth(vm_, trigger, "bCollideActors"),
        world::actor_truth(vm_, trigger, "bProjTarget"),
        world::actor_number(vm_, trigger, "CollisionRadius"),
        world::actor_number(vm_, trigger, "CollisionHeight"));
    // The key stays held: the dragon breathes for as long as it is down.
    world::press_key(world::world_of(vm_).input, kFlameFireKey);
    plan_.flame_trigger = trigger;
    plan_.flame_start = r_;
  }

  script::Vm& vm_;
  CastTestPlan& plan_;
  std::uint32_t r_;
  ObjId pc_;
  ObjId dragon_;
  std::ostream& out_;
};

}  // namespace

LevelExitCode cast_flame_step(script::Vm& vm, CastTestPlan& plan, std::uint32_t r, ObjId pc, std::ostream& out) {
  const std::optional<std::string> text = core::env_text(kCastFlameSwitch);
  const std::optional<std::uint64_t> index = text ? core::parse_u64(*text) : std::nullopt;
  if (!index) return std::nullopt;
  // Whatever the controller views is taken as the dragon; its class is not tested.
  const std::optional<ObjId> dragon = world::actor_object(vm, pc, "ViewTarget");
  if (!dragon) return std::nullopt;
  FlameStep step(vm, plan, r, pc, *dragon, out);
  if (!plan.flame_trigger) {
    if (const LevelExitCode code = step.before_fire(*index)) return code;
    // Tested again because before_fire may just have fired; if so, the first report follows in
    // this same call.
    if (!plan.flame_trigger) return std::nullopt;
  }
  step.after_fire();
  return std::nullopt;
}

}  // namespace qv7::run
