/*
 * Plays a timed spell cast inside a running level, one tick per call. Each call builds a CastTick,
 * whose run() first waits for player control, then has the target and the caster's spot chosen,
 * optionally waits for the target to become vulnerable, and from then on follows schedule(), a
 * timetable of ticks relative to start_tick. Waiting moves start_tick along with the tick, which
 * holds relative time still so that no step is missed. What must outlast a tick is kept in the
 * CastTestPlan.
 */
#include "run/cast_scenario.h"

#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/numeric.h"
#include "core/switch_text.h"
#include "core/vec3_text.h"
#include "run/cast_flame.h"
#include "run/cast_reports.h"
#include "run/scenario_values.h"
#include "script/class_db.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/actors/spawn.h"
#include "world/collision/actor_readings.h"
#include "world/input/input_bindings.h"
#include "world/lib/property_access.h"
#include "world/lib/rotator_units.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/physics_dispatch.h"

namespace qv7::run {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;

constexpr std::string_view kControlState = "PlayerWalking";
constexpr std::string_view kFireKey = "LeftMouse";

constexpr std::uint32_t kControlWaitEvery = 600;
constexpr std::uint32_t kNoPawnEvery = 120;
constexpr std::uint32_t kVulnerableWaitEvery = 300;
constexpr std::uint32_t kAimFrom = 30;
constexpr std::uint32_t kAimTo = 109;
constexpr float kAimAboveTarget = 10;
constexpr std::uint32_t kPropsFrom = 100;
constexpr std::uint32_t kDefaultPropsEvery = 60;
// The relative timetable: spell choice at 40, gesture at 45, press at 50, cursor report at 90,
// direct cast at 100, release at 110. The spell has to be chosen before the key goes down.
constexpr std::uint32_t kWandTick = 40;
constexpr std::uint32_t kGestureTick = 45;
constexpr std::uint32_t kFirePressTick = 50;
constexpr std::uint32_t kCursorTick = 90;
constexpr std::uint32_t kDirectTick = 100;
constexpr std::uint32_t kReleaseTick = 110;
constexpr std::uint32_t kDefaultTapHold = 6;
constexpr std::uint32_t kStatesFrom = 30;
constexpr std::uint32_t kStatesTo = 600;
constexpr std::uint32_t kStatesEvery = 8;
constexpr std::uint32_t kSpellReportFrom = 100;
constexpr std::uint32_t kSpellReportTo = 200;
constexpr float kDropAboveTop = 130;
constexpr std::uint32_t kDropTraceTicks = 150;
constexpr std::uint32_t kDropTraceEvery = 3;

// A property path's value: "pawn." starts at the pawn, anything else at the
// target; every piece but the last steps to the object it references,
// while it references one.
std::string property_path_text(script::Vm& vm, std::string_view item, ObjId pawn, ObjId target) {
  constexpr std::string_view kPawnPrefix = "pawn.";
  ObjId object = target;
  std::string_view path = item;
  if (path.starts_with(kPawnPrefix)) {
    object = pawn;
    path.remove_prefix(kPawnPrefix.size());
  }
  // "pawn.Weapon.Speed" starts at the pawn, steps to its Weapon and reads Speed there.
  const std::vector<std::string_view> pieces = core::split_list(path, ".");
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const std::optional<ObjId> next = world::actor_object(vm, object, pieces[i]);
    // A broken chain does not give up: the last piece is then read on the object reached so far.
    if (!next) break;
    object = *next;
  }
  const Value value = world::get_property(vm, object, pieces.back());
  if (value.is(script::ValueTag::Float)) return core::float_fixed(value.as_float(), 2);
  if (value.is(script::ValueTag::Struct)) return core::vec3_display(script::arg_vector(value));
  return script::debug_text(value);
}

// Handles a single tick. pc_, r_, pawn_ and target_ are filled by run() on the way, so a helper
// may use only those set before its call: without_pawn, for one, has pc_ and r_ but takes the
// target from the plan.
class CastTick {
 public:
  CastTick(script::Vm& vm, CastTestPlan& plan, std::uint32_t tick, std::ostream& out, const CastTrace& trace)
      : vm_(vm), plan_(plan), tick_(tick), out_(out), trace_(trace) {}

  LevelExitCode run() {
    // Comes before the start check, so the probe runs on tick 1 whatever the start tick is.
    if (tick_ == 1) path_probe();
    if (tick_ < plan_.start_tick) return std::nullopt;
    world::World& world = world::world_of(vm_);
    if (!plan_.target) {
      if (!has_control()) {
        if (tick_ % kControlWaitEvery == 0) {
          out_ << fmt::format("cast: waiting for the player to have control (tick {})\n", tick_);
        }
        // Start and tick advance together, so control is checked again next tick: start 10 on tick
        // 10 becomes 11 for tick 11.
        ++plan_.start_tick;
        return std::nullopt;
      }
      // Makes this tick r = 0, also when the planned start lies behind it.
      plan_.start_tick = tick_;
      out_ << fmt::format("cast: starting at tick {}\n", tick_);
    }
    if (!world.player_controller) return std::nullopt;
    pc_ = *world.player_controller;
    r_ = tick_ - plan_.start_tick;
    if (plan_.target) {
      // Runs once a target exists, ahead of the pawn test, so the flame variant goes on while the
      // controller has no pawn. The condition tests for a code being present, so a code of 0 would
      // end the run as well.
      if (const LevelExitCode code = cast_flame_step(vm_, plan_, r_, pc_, out_)) return code;
    }

    const std::optional<ObjId> pawn = world::actor_object(vm_, pc_, "Pawn");
    if (!pawn) return without_pawn();
    if (!plan_.target) {
      // Must either return a code or fill plan_.target, since the target is dereferenced below
      // without another test. Filling it also makes this a one-time step, and the spawn test with
      // it.
      if (const LevelExitCode code = choose_cast_spot(vm_, plan_, pc_, *pawn, out_, trace_)) return code;
      if (core::env_present(kCastSpawnTestSwitch)) spawn_test();
    }
    pawn_ = *pawn;
    target_ = *plan_.target;
    // A waiting tick skips the timetable, so a step due at this r runs once, when the wait is
    // over.
    if (waiting_for_vulnerability()) return std::nullopt;
    return schedule();
  }

 private:
  void path_probe() {
    const std::optional<std::uint32_t> index = core::env_u32(kPathOfSwitch);
    // An index outside the object table names nothing: it prints nothing.
    if (!index || *index >= vm_.db.objects.size()) return;
    out_ << fmt::format("cast: object {} is {}\n", *index, script::object_name(vm_.db, ObjId{*index}));
  }

  bool has_control() {
    const std::optional<ObjId> pc = world::world_of(vm_).player_controller;
    return pc && world::actor_object(vm_, *pc, "Pawn") && state_name_text(vm_, *pc) == kControlState;
  }

  // Keeps the history and the report going while the pawn is gone, so the run can still end on
  // report_tick. It records the state name alone where schedule() uses the state and controller
  // text, so losing the pawn may add an entry without a state change.
  LevelExitCode without_pawn() {
    if (!plan_.target) return std::nullopt;
    const ObjId target = *plan_.target;
    record_state_change(plan_.state_history, r_, state_name_text(vm_, target));
    if (r_ % kNoPawnEvery == 0) {
      out_ << fmt::format("cast: r={} the player has no pawn (controller state {}, view target {})\n", r_,
                          state_name_text(vm_, pc_), core::debug_string(referenced_slot_name(vm_, pc_, "ViewTarget")));
    }
    if (r_ == plan_.report_tick) return report_cast_result(vm_, plan_, target, out_);
    return std::nullopt;
  }

  // A side check that spawns the spell with nothing but its class, then prints the live Speed and
  // the class default for it. It leaves quietly when the class is unknown or the spawn yields no
  // object.
  void spawn_test() {
    const std::optional<script::EntryIndex> cls = vm_.db.find_class_by_name(plan_.spell_class);
    if (!cls) return;
    std::vector<Value> args = {Value::of_object(vm_.db.entry(*cls).class_object)};
    const script::NativeResult made = world::spawn_actor(vm_, std::nullopt, args);
    const std::optional<ObjId> spawned = made.ok() ? script::arg_object(made.value()) : std::nullopt;
    if (!spawned) return;
    out_ << fmt::format("cast: spawn test {} speed {}\n", object_slot_name(vm_, *spawned),
                        property_debug_text(vm_, *spawned, "Speed"));
    // Taken after the spawn: the script it ran may have grown the class list.
    const script::ClassDbEntry& entry = vm_.db.entry(*cls);
    std::optional<std::uint64_t> slot;
    std::optional<Value> value;
    if (const std::optional<script::Name> speed = vm_.db.find_name("Speed")) {
      if (const script::PropertyRecord* record = vm_.db.entry_property(*cls, *speed)) {
        slot = record->slot;
        value = class_default_value(entry, record->slot);
      }
    }
    out_ << fmt::format("cast: class default slot {} value {} slots {} path {}\n", core::debug_string(slot),
                        core::debug_string(value), entry.slot_count,
                        script::object_name(vm_.db, entry.class_object));
  }

  // A tick spent waiting for the target to become vulnerable: r stays.
  bool waiting_for_vulnerability() {
    // The wait budget is counted over the whole run and not refilled; once it is used up, the
    // scenario goes on with the target as it is.
    if (!core::env_present(kCastWaitSwitch) || plan_.wait_ticks >= kCastMaxWaitTicks) return false;
    // Whichever object is referenced ends the wait; it is not compared with the spell being cast.
    if (world::actor_object(vm_, target_, "vulnerableToClass")) return false;
    ++plan_.wait_ticks;
    const std::string s = state_and_controller_text(vm_, target_);
    // Counted before the test, so the first waiting tick prints, then the 301st and so on.
    if (plan_.wait_ticks % kVulnerableWaitEvery == 1) {
      out_ << fmt::format("cast: waiting, target {} state {} latent {} hidden {} proj {} vuln {} loc {}\n",
                          object_slot_name(vm_, target_), s, latent_wait_text(vm_, target_),
                          world::actor_truth(vm_, target_, "bHidden"),
                          world::actor_truth(vm_, target_, "bProjTarget"),
                          core::debug_string(referenced_slot_name(vm_, target_, "vulnerableToClass")),
                          core::vec3_display(world::actor_vector(vm_, target_, "Location")));
    }
    // Logged under tick 0 whatever r is; the suffix keeps it apart from the same state seen later.
    record_state_change(plan_.state_history, 0, s + "(waiting)");
    // Example: tick 50 with start 20 is r=30; tick 51 with start 21 is r=30 again.
    ++plan_.start_tick;
    return true;
  }

  // Steps due on the same tick run in the order written. The aim comes first, so the rotation is
  // set before a key press, and the result report last, so it covers the tick's other steps.
  LevelExitCode schedule() {
    if (r_ >= kAimFrom && r_ <= kAimTo) aim();
    const std::string s = state_and_controller_text(vm_, target_);
    record_state_change(plan_.state_history, r_, s);
    if (r_ >= kPropsFrom) property_report(s);
    if (r_ == kWandTick) wand();
    if (r_ == kGestureTick && core::env_present(kCastGestureSwitch)) gesture();
    world::InputState& input = world::world_of(vm_).input;
    if (r_ == kFirePressTick) world::press_key(input, kFireKey);
    if (r_ == kDirectTick && core::env_present(kCastDirectSwitch)) {
      cast_direct_hit(vm_, plan_.spell_class, pawn_, target_, out_);
    }
    if (const std::optional<std::string> then = core::env_text(kCastThenSwitch)) {
      // The tick here is relative like the rest: "X@150" casts X at r=150, and text that does not
      // parse is ignored.
      if (const auto at = core::parse_value_at_tick(*then); at && at->tick == r_) {
        cast_direct_hit(vm_, at->value, pawn_, target_, out_);
      }
    }
    if (r_ == kCursorTick) report_spell_cursor(vm_, out_);
    // Sums in 64 bits: a hold or tap near the top of the range is never due.
    const std::uint64_t release = std::uint64_t{kReleaseTick} + core::env_u32(kCastHoldSwitch).value_or(0);
    if (r_ == release) world::release_key(world::world_of(vm_).input, kFireKey);
    if (const std::optional<std::uint32_t> tap = core::env_u32(kCastTapSwitch)) {
      if (r_ == *tap) world::press_key(world::world_of(vm_).input, kFireKey);
      // A tap at 140 with the default hold is released at 146.
      const std::uint64_t up = std::uint64_t{*tap} + core::env_u32(kCastTapHoldSwitch).value_or(kDefaultTapHold);
      if (r_ == up) world::release_key(world::world_of(vm_).input, kFireKey);
    }
    if (core::env_present(kCastStatesSwitch) && r_ >= kStatesFrom && r_ <= kStatesTo && r_ % kStatesEvery == 0) {
      out_ << fmt::format("cast: r={} vondo state {} bJustCast {}\n", r_, state_name_text(vm_, pawn_),
                          world::actor_truth(vm_, pawn_, "bJustCast"));
    }
    if (r_ >= kSpellReportFrom && r_ <= kSpellReportTo && r_ % 2 == 0) report_spell_actor(vm_, r_, out_);
    if (const std::optional<std::uint32_t> drop = core::env_u32(kCastDropSwitch)) drop_step(*drop);
    if (r_ == plan_.report_tick) return report_cast_result(vm_, plan_, target_, out_);
    return std::nullopt;
  }

  void aim() {
    const std::optional<ObjId> camera = world::actor_object(vm_, pc_, "Camera");
    if (!camera) return;
    const Vec3 a = world::actor_vector(vm_, *camera, "Location");
    const Vec3 b = world::actor_vector(vm_, target_, "Location");
    const Vec3 d{b.x - a.x, b.y - a.y, b.z + kAimAboveTarget - a.z};
    // Angles are turned from radians into rotator units: a target straight along positive y is a
    // quarter turn, 16384.
    const std::int32_t yaw = core::float_round_to_int_saturating(std::atan2(d.y, d.x) * world::kRotatorUnitsPerRadian);
    const std::int32_t pitch = core::float_round_to_int_saturating(
        std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)) * world::kRotatorUnitsPerRadian);
    // Destination and current rotation get the same angles, leaving no difference to turn through,
    // and the controller is given them too.
    world::set_property(vm_, *camera, "rDestRotation", Value::rotator(pitch, yaw, 0));
    world::set_property(vm_, *camera, "rCurrRotation", Value::rotator(pitch, yaw, 0));
    world::set_property(vm_, pc_, "Rotation", script::rotator_value({pitch, yaw, 0}));
  }

  void property_report(const std::string& s) {
    std::uint32_t every = core::env_u32(kCastEverySwitch).value_or(kDefaultPropsEvery);
    // A period of 0 would divide by zero: it counts as unset.
    if (every == 0) every = kDefaultPropsEvery;
    // Counted from r=0, not from the first call at r=100: the default 60 first prints at r=120, a
    // period of 50 at r=100.
    if (r_ % every != 0) return;
    const std::optional<std::string> props = core::env_text(kCastPropsSwitch);
    if (!props) return;
    std::string line = fmt::format("cast: r={} {}", r_, s);
    for (const std::string_view item : core::split_commas(*props)) {
      line += fmt::format(" {}={}", item, property_path_text(vm_, item, pawn_, target_));
    }
    out_ << line << '\n';
  }

  void wand() {
    const std::optional<ObjId> weapon = world::actor_object(vm_, pawn_, "Weapon");
    const std::optional<script::EntryIndex> cls = vm_.db.find_class_by_name(plan_.spell_class);
    std::optional<std::string> weapon_name;
    if (weapon) weapon_name = object_slot_name(vm_, *weapon);
    // Printed before the early return, so a missing weapon or class shows in the output.
    out_ << fmt::format("cast: wand {}, spell class found {}\n", core::debug_string(weapon_name), cls.has_value());
    if (!weapon || !cls) return;
    (void)world::call_event(vm_, *weapon, "ChooseSpell",
                            {Value::of_object(vm_.db.entry(*cls).class_object), Value::of_bool(true)});
    // Read back after the event, to show what the weapon holds and not what it was told.
    out_ << fmt::format("cast: wand now holds {}\n",
                        core::debug_string(referenced_slot_name(vm_, *weapon, "CurrentSpellClass")));
  }

  void gesture() {
    const std::vector<ObjId> gestures = actors_of_class(vm_, "SpellGesture");
    const std::optional<script::EntryIndex> cls = vm_.db.find_class_by_name(plan_.spell_class);
    if (gestures.empty() || !cls) return;
    const ObjId g = gestures.front();
    // Stays an empty Value when the class has no SpellIcon or no default for it; the event is then
    // called with that.
    Value icon;
    const script::ClassDbEntry& entry = vm_.db.entry(*cls);
    for (const script::PropertyRecord& record : entry.properties) {
      if (vm_.db.name_text_or_bad(record.name) != "SpellIcon") continue;
      icon = class_default_value(entry, record.slot).value_or(Value());
      break;
    }
    out_ << fmt::format("cast: gesture icon {}\n", script::debug_text(icon));
    (void)world::call_event(vm_, g, "ChangeGesture", {icon});
    const Value emitters = world::get_property(vm_, g, "Emitters");
    if (!emitters.is(script::ValueTag::Array) || emitters.as_array().empty()) return;
    const std::optional<ObjId> emitter = script::arg_object(emitters.as_array().front());
    if (!emitter) return;
    std::optional<std::string> texture;
    if (const std::optional<ObjId> t = world::actor_object(vm_, *emitter, "Texture")) {
      texture = script::object_name(vm_.db, *t);
    }
    out_ << fmt::format("cast: gesture emitter 0 texture now {}\n", core::debug_string(texture));
  }

  void drop_step(std::uint32_t d) {
    if (r_ == d) {
      const float h = world::actor_number(vm_, target_, "CollisionHeight");
      const Vec3 t = world::actor_vector(vm_, target_, "Location");
      // A target at z 100 with collision height 40 puts the pawn at z 270.
      world::set_property(vm_, pawn_, "Location", script::vector_value({t.x, t.y, t.z + (h + kDropAboveTop)}));
      world::set_property(vm_, pawn_, "Velocity", script::vector_value({}));
      (void)world::call_event(vm_, pawn_, "SetPhysics", {Value::of_byte(world::kPhysFalling)});
      out_ << fmt::format("cast: drop: caster to {} above the target\n",
                          core::vec3_display(world::actor_vector(vm_, pawn_, "Location")));
    }
    // The first test keeps r_ - d from wrapping below zero, and the sum is 64-bit so a late drop
    // tick cannot overflow. Lines come at offsets 0, 3, 6 up to 147.
    if (r_ < d || std::uint64_t{r_} >= std::uint64_t{d} + kDropTraceTicks || (r_ - d) % kDropTraceEvery != 0) return;
    out_ << fmt::format("cast: drop: r+{} z {} vz {} physics {} touching {} target {}\n", r_ - d,
                        core::float_fixed(world::actor_vector(vm_, pawn_, "Location").z, 1),
                        core::float_fixed(world::actor_vector(vm_, pawn_, "Velocity").z, 1),
                        property_debug_text(vm_, pawn_, "Physics"), array_element_count(world::get_property(vm_, pawn_, "Touching")),
                        state_and_controller_text(vm_, target_));
  }

  script::Vm& vm_;
  CastTestPlan& plan_;
  std::uint32_t tick_;
  std::ostream& out_;
  const CastTrace& trace_;
  ObjId pc_;
  ObjId pawn_;
  ObjId target_;
  std::uint32_t r_ = 0;
};

}  // namespace

LevelExitCode cast_test_tick(script::Vm& vm, CastTestPlan& plan, std::uint32_t tick, std::ostream& out,
                             const CastTrace& trace) {
  return CastTick(vm, plan, tick, out, trace).run();
}

}  // namespace qv7::run
