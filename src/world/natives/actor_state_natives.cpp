/*
 * Carries out the script calls that change an actor's placement, collision, physics mode, timer,
 * links and drawing values. Most results go into the actor's script properties, while timers and
 * opacity go into the World's tables and the interpolation wait into the Vm. Plain setters share
 * write_property; natives that write a position or collision values themselves follow up with
 * move_actor_and_touch once the new values are stored. Each native fails without a World, and one
 * called without an actor changes nothing and returns a fixed answer.
 */
#include "world/natives/actor_state_natives.h"

#include <fmt/format.h>

#include "core/float_text.h"
#include "script/native_args.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/actors/bases.h"
#include "world/actors/spawn.h"
#include "world/actors/touching.h"
#include "world/collision/actor_collision.h"
#include "world/lib/destroy.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/actor_sweep.h"
#include "world/physics/movement_primitives.h"
#include "world/physics/physics_dispatch.h"
#include "world/physics/teleport.h"

namespace qv7::world {
namespace {

using script::NativeResult;
using script::Value;
using script::ValueTag;

// The physics modes that move an actor on their own, so a switch to one of
// them takes the actor off its base.
bool mode_detaches(std::uint8_t mode) {
  switch (mode) {
    case 2: case 3: case 4: case 6: case 7: case 8: case 10: case 11: case 13: case 14:
      return true;
    // Modes outside the list, such as 1, 5, 9 and 12, leave the base as it is.
    default:
      return false;
  }
}

// |delta|² below this is a request to go nowhere, which MoveSmooth counts
// as done; a move of |new - old|² above kMovedEpsilonSq got somewhere.
constexpr float kNoMoveEpsilonSq = 1e-8f;
constexpr float kMovedEpsilonSq = 1e-6f;

Value zero_vector() { return Value::vector(0.0f, 0.0f, 0.0f); }

const Value& arg0(std::span<Value> args) { return script::native_arg(args, 0); }

// An Object argument stored as is (set or not); any other value as an
// unset Object.
Value object_or_none(const Value& v) {
  return v.is(ValueTag::Object) ? v : Value::none_object();
}

// The natives that write one property from argument 0 and answer a fixed
// value: checks the World, then writes when there is an object.
NativeResult write_property(script::Vm& vm, std::optional<script::ObjId> self,
                            script::NameText property, Value value, Value answer) {
  QV7_TRY_VOID(require_world(vm));
  // The answer does not tell whether anything was written: SetRotation without an actor still
  // answers true.
  if (self) set_property(vm, *self, property, std::move(value));
  return answer;
}

}  // namespace

NativeResult native_destroy(script::Vm& vm, std::optional<script::ObjId> self,
                            std::span<Value>) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::of_bool(false);
  return Value::of_bool(destroy_actor(vm, *self));
}

NativeResult native_set_timer(script::Vm& vm, std::optional<script::ObjId> self,
                              std::span<Value> args) {
  QV7_TRY(World * world, checked_world(vm));
  if (!self) return Value();
  const float rate = script::float_arg(args, 0);
  const bool looping = script::bool_arg(args, 1);
  const std::string class_name = class_name_text(vm, *self);
  // The notice goes past the log's ordinary cap, up to its notice cap.
  if (class_name_is_watched(class_name) && vm.script_log.size() < script::Vm::kScriptLogNoticeCap) {
    script::push_script_log_uncapped(vm, fmt::format("SetTimer {} looping {} on {}",
                                                     core::float_plain(rate), looping, class_name));
  }
  // NaN is not "0 or below", so a NaN rate starts a timer that never fires
  // (its countdown never runs out); that is the game's own behaviour.
  if (rate <= 0.0f) {
    // A rate of 0 or below is how a script stops its timer; erasing is harmless when the actor has
    // none.
    world->timers.erase(*self);
  } else {
    // The assignment replaces a running timer whole, so a repeated call starts the countdown again
    // at the full new rate.
    world->timers[*self] = Timer{rate, rate, looping};
  }
  return Value();
}

NativeResult native_set_location(script::Vm& vm, std::optional<script::ObjId> self,
                                 std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::of_bool(false);
  // The two flags are the test and attached arguments that native_far_move_actor reads from the
  // script; both are off here.
  return Value::of_bool(far_move_actor(vm, *self, script::vector_arg(args, 0), false, false));
}

NativeResult native_far_move_actor(script::Vm& vm, std::optional<script::ObjId> self,
                                   std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::of_bool(false);
  const bool test = script::bool_arg(args, 1);
  const bool no_check = script::bool_arg(args, 2);
  const bool attached = script::bool_arg(args, 3);
  // With no_check the destination is not tried: far_move_actor is bypassed, attached has no effect
  // and the answer is true. If test is set as well, nothing is written at all.
  if (no_check) {
    if (!test) {
      // Taken as given, even when it is not a vector.
      set_property(vm, *self, "Location", clone_value(arg0(args)));
      // Location was written directly, past far_move_actor, so the follow-up has to be made here.
      move_actor_and_touch(vm, *self);
    }
    return Value::of_bool(true);
  }
  return Value::of_bool(far_move_actor(vm, *self, script::vector_arg(args, 0), test, attached));
}

NativeResult native_set_rotation(script::Vm& vm, std::optional<script::ObjId> self,
                                 std::span<Value> args) {
  // The rotation is stored in whatever form it was given, and no touch update follows.
  return write_property(vm, self, "Rotation", clone_value(arg0(args)), Value::of_bool(true));
}

NativeResult native_set_physics(script::Vm& vm, std::optional<script::ObjId> self,
                                std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value();
  const std::uint8_t mode = script::byte_arg(args, 0);
  const std::uint8_t old = script::arg_byte(property_ref(vm, *self, "Physics"));
  // An unchanged mode ends the call here, so repeating kPhysNone does not clear a Velocity that
  // was set in the meantime.
  if (mode == old) return Value();
  const Value& attach_tag = property_ref(vm, *self, "AttachTag");
  // Only actors with an AttachTag other than None log the change. The modes are printed as
  // numbers, so a switch from 1 to 2 reads "1 -> 2".
  if (attach_tag.is(ValueTag::Name) && !attach_tag.as_name().is_none()) {
    script::push_script_log_uncapped(
        vm, fmt::format("physics: {} {} -> {}", script::object_name(vm.db, *self), old, mode));
  }
  set_property(vm, *self, "Physics", Value::of_byte(mode));
  // Physics already holds the new mode at this point, so whatever set_actor_base does sees the new
  // mode and not the old one.
  if (mode_detaches(mode) && script::arg_object(property_ref(vm, *self, "Base"))) {
    set_actor_base(vm, *self, std::nullopt, false);
  }
  // Clearing both vectors here keeps leftover speed from carrying over into a moving mode chosen
  // later.
  if (mode == kPhysNone || mode == kPhysRotating) {
    set_property(vm, *self, "Velocity", zero_vector());
    set_property(vm, *self, "Acceleration", zero_vector());
  }
  return Value();
}

NativeResult native_set_collision(script::Vm& vm, std::optional<script::ObjId> self,
                                  std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value();
  // The order must match the script arguments, since one index picks both the argument and the
  // flag.
  constexpr script::NameText kFlags[] = {"bCollideActors", "bBlockActors", "bBlockPlayers"};
  for (std::size_t i = 0; i < std::size(kFlags); ++i) {
    const Value& given = script::native_arg(args, i);
    // An Empty argument keeps its flag: given true, Empty, false, the call leaves bBlockActors
    // alone and writes the other two.
    if (given.is(ValueTag::Empty)) continue;
    set_property(vm, *self, kFlags[i], Value::of_bool(script::arg_bool(given)));
  }
  // Runs once all flags are written, so it works from the final set. A failure here fails the
  // script call and skips the touch update, but the flags stay written.
  QV7_TRY_VOID(sync_actor_collision(vm, *self));
  move_actor_and_touch(vm, *self);
  return Value();
}

NativeResult native_set_collision_size(script::Vm& vm, std::optional<script::ObjId> self,
                                       std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::of_bool(true);
  set_property(vm, *self, "CollisionRadius", Value::of_float(script::float_arg(args, 0)));
  set_property(vm, *self, "CollisionHeight", Value::of_float(script::float_arg(args, 1)));
  // Comes after both dimensions are stored; between the two writes it would work with a new radius
  // and an old height.
  move_actor_and_touch(vm, *self);
  // The answer is fixed and does not say whether the new size fits where the actor stands.
  return Value::of_bool(true);
}

NativeResult native_set_draw_scale(script::Vm& vm, std::optional<script::ObjId> self,
                                   std::span<Value> args) {
  return write_property(vm, self, "DrawScale", Value::of_float(script::float_arg(args, 0)),
                        Value());
}

NativeResult native_set_draw_type(script::Vm& vm, std::optional<script::ObjId> self,
                                  std::span<Value> args) {
  return write_property(vm, self, "DrawType", Value::of_byte(script::byte_arg(args, 0)), Value());
}

NativeResult native_set_owner(script::Vm& vm, std::optional<script::ObjId> self,
                              std::span<Value> args) {
  // The reference is stored without the existing_object check that native_set_base makes.
  return write_property(vm, self, "Owner", object_or_none(arg0(args)), Value());
}

NativeResult native_set_base(script::Vm& vm, std::optional<script::ObjId> self,
                             std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value();
  // Argument 1 (the floor normal of the script's declaration) is not read.
  const std::optional<script::ObjId> base = existing_object(vm, script::object_arg(args, 0));
  // An argument that yields no existing object arrives as nullopt, which takes the actor off its
  // base just as native_set_physics does.
  set_actor_base(vm, *self, base, script::bool_arg(args, 2));
  return Value();
}

NativeResult native_finish_interpolation(script::Vm& vm, std::optional<script::ObjId> self,
                                         std::span<Value>) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value();
  // Sleeping 0 seconds lets the state code go on at the next tick.
  const script::LatentWait wait =
      script::arg_bool(property_ref(vm, *self, "bInterpolating"))
          ? script::LatentWait{script::LatentWait::Other{"interpolation"}}
          : script::LatentWait{script::LatentWait::Sleep{0.0f}};
  // The map holds one wait per object, so this replaces an earlier wait of the same actor, where a
  // plain insert would keep the old one.
  vm.latent_waits.insert_or_assign(*self, wait);
  return Value();
}

NativeResult native_only_affect_pawns(script::Vm& vm, std::optional<script::ObjId> self,
                                      std::span<Value> args) {
  return write_property(vm, self, "bOnlyAffectPawns", Value::of_bool(script::bool_arg(args, 0)),
                        Value());
}

NativeResult native_move(script::Vm& vm, std::optional<script::ObjId> self,
                         std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::of_bool(true);
  const core::Vec3 delta = script::vector_arg(args, 0);
  bool moved = true;
  if (script::arg_bool(property_ref(vm, *self, "bCollideWorld"))) {
    // The answer tells whether the sweep hit something, not how far the actor got.
    moved = !sweep_actor(vm, *self, delta).hit();
  } else {
    // Without bCollideWorld the actor is put at Location plus delta with no sweep, so the answer
    // stays true.
    set_actor_location(vm, *self, get_float_vector_property(vm, *self, "Location") + delta);
  }
  move_actor_and_touch(vm, *self);
  return Value::of_bool(moved);
}

NativeResult native_move_smooth(script::Vm& vm, std::optional<script::ObjId> self,
                                std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::of_bool(true);
  const core::Vec3 delta = script::vector_arg(args, 0);
  // Taken before the move, because the answer is worked out from the distance between the old and
  // new Location.
  const core::Vec3 old = get_float_vector_property(vm, *self, "Location");
  if (script::arg_bool(property_ref(vm, *self, "bCollideWorld"))) {
    // The copy keeps delta as the script asked for it, whatever move_smooth does to its argument;
    // the test at the end needs the original.
    core::Vec3 slide = delta;
    (void)move_smooth(vm, *self, slide);
  } else {
    set_actor_location(vm, *self, old + delta);
  }
  // Read before the touch update, so a change of Location made during that update does not count
  // in the answer.
  const core::Vec3 now = get_float_vector_property(vm, *self, "Location");
  move_actor_and_touch(vm, *self);
  const core::Vec3 moved = now - old;
  // A delta of (10, 0, 0) that is fully blocked moves 0 and answers false; one that gets 0.5 along
  // gives 0.25, well above the limit, and answers true. A zero delta answers true through the
  // second test.
  return Value::of_bool(core::vec_dot(moved, moved) > kMovedEpsilonSq ||
                        core::vec_dot(delta, delta) < kNoMoveEpsilonSq);
}

NativeResult native_set_relative_location(script::Vm& vm, std::optional<script::ObjId> self,
                                          std::span<Value> args) {
  // Only the property is stored; Location is not worked out again here.
  return write_property(vm, self, "RelativeLocation", clone_value(arg0(args)),
                        Value::of_bool(true));
}

NativeResult native_set_relative_rotation(script::Vm& vm, std::optional<script::ObjId> self,
                                          std::span<Value> args) {
  return write_property(vm, self, "RelativeRotation", clone_value(arg0(args)),
                        Value::of_bool(true));
}

NativeResult native_set_draw_scale_3d(script::Vm& vm, std::optional<script::ObjId> self,
                                      std::span<Value> args) {
  return write_property(vm, self, "DrawScale3D", clone_value(arg0(args)), Value());
}

NativeResult native_get_render_bounding_sphere(script::Vm& vm, std::optional<script::ObjId> self,
                                               std::span<Value>) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value();
  std::vector<Value> members;
  const Value& location = property_ref(vm, *self, "Location");
  // A Location that is not a struct adds no members, and the result then holds the radius alone.
  if (location.is(ValueTag::Struct)) {
    for (std::size_t i = 0; i < location.member_count(); ++i) {
      members.push_back(clone_value(location.member(i)));
    }
  }
  // The radius must come last, after the centre: a Location of 1, 2, 3 with a CollisionRadius of
  // 40 gives the members 1, 2, 3, 40.
  members.push_back(
      Value::of_float(script::arg_float(property_ref(vm, *self, "CollisionRadius"))));
  return Value::of_struct(std::move(members));
}

NativeResult native_set_opacity(script::Vm& vm, std::optional<script::ObjId> self,
                                std::span<Value> args) {
  constexpr float kOpaque = 1.0f;
  QV7_TRY(World * world, checked_world(vm));
  if (!self) return Value();
  const Value& given = arg0(args);
  // An Empty argument means fully opaque. A given value is not clamped, so 1.5 is kept as 1.5.
  world->opacity[*self] = given.is(ValueTag::Empty) ? kOpaque : script::arg_float(given);
  return Value();
}

NativeResult native_set_view_target(script::Vm& vm, std::optional<script::ObjId> self,
                                    std::span<Value> args) {
  // Any argument that is not an Object clears the view target.
  return write_property(vm, self, "ViewTarget", object_or_none(arg0(args)), Value());
}

}  // namespace qv7::world
