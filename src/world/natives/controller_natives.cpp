/*
 * Gives script controllers their route queries, reachability tests and latent moves. The natives
 * check the world and the arguments, then pass the work to the route search, the trace or the
 * controller moves. Moves and waits are only started here: the call returns at once, and the state
 * it leaves is keyed by the controller, not by its pawn. The pawn is looked up through the
 * controller's Pawn property where a native needs it.
 */
#include "world/natives/controller_natives.h"

#include <optional>
#include <span>
#include <string_view>

#include "script/native_args.h"
#include "script/state.h"
#include "script/vm.h"
#include "world/collision/actor_readings.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/nav/controller_moves.h"
#include "world/nav/route_search.h"

namespace qv7::world {

using script::NativeResult;
using script::ObjId;
using script::Value;
using script::Vm;

namespace {

// MoveToward reads its walk flag here, and only from a five-argument call.
constexpr std::size_t kMoveTowardWalkArg = 4;

// A walk flag argument: Empty is "not given"; anything else is given, and
// true only where the truth reading says so (a Float, Name or Str is false).
std::optional<bool> walk_flag_arg(const Value& v) {
  if (v.is(script::ValueTag::Empty)) return std::nullopt;
  return script::arg_bool(v);
}

// An id outside the object table reads as no object, so the callers need only one test before they
// use the actor.
std::optional<ObjId> controller_object_arg(Vm& vm, std::span<const Value> args, std::size_t i) {
  return existing_object(vm, script::object_arg(args, i));
}

// The target counts only when the search reports success; otherwise the script gets None.
Value route_target_value(const RouteResult& route) {
  return route.found ? Value::of_object(route.target) : Value::none_object();
}

}  // namespace

NativeResult native_find_path_toward(Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> goal = controller_object_arg(vm, args, 0);
  if (!self || !goal) return Value::none_object();
  // The goal goes in twice, as a position and as an object, so the search can tell a goal actor
  // from a bare point; FindPathTo passes no object.
  return route_target_value(find_route(vm, *self, actor_vector(vm, *goal, "Location"), goal));
}

NativeResult native_find_path_to(Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self || args.empty()) return Value::none_object();
  return route_target_value(find_route(vm, *self, script::vector_arg(args, 0), std::nullopt));
}

NativeResult native_actor_reachable(Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::of_bool(false);
  const std::optional<ObjId> other = controller_object_arg(vm, args, 0);
  const std::optional<ObjId> pawn = property_object(vm, *self, "Pawn");
  if (!other || !pawn) return Value::of_bool(false);
  // This is a trace between the two Location values and involves no route search, so a goal that
  // can be reached only by a detour answers false.
  return Value::of_bool(reachable_by_trace(vm, *pawn, actor_vector(vm, *pawn, "Location"),
                                           actor_vector(vm, *other, "Location")));
}

NativeResult native_point_reachable(Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self || args.empty()) return Value::of_bool(false);
  const std::optional<ObjId> pawn = property_object(vm, *self, "Pawn");
  if (!pawn) return Value::of_bool(false);
  return Value::of_bool(
      reachable_by_trace(vm, *pawn, actor_vector(vm, *pawn, "Location"), script::vector_arg(args, 0)));
}

NativeResult native_move_to(Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self || args.empty()) return Value();
  // A fixed destination has no target actor, hence the empty third argument. The view focus may be
  // missing, and the walk flag stays unset when it is Empty, which differs from an explicit false.
  start_move_to(vm, *self, script::vector_arg(args, 0), std::nullopt, controller_object_arg(vm, args, 1),
                walk_flag_arg(script::native_arg(args, 2)));
  return Value();
}

NativeResult native_move_toward(Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> target = controller_object_arg(vm, args, 0);
  if (!self || !target) return Value();
  // Positions 2 and 3 are never read.
  const std::optional<bool> walk =
      args.size() > kMoveTowardWalkArg ? walk_flag_arg(args[kMoveTowardWalkArg]) : std::nullopt;
  // Passes the target along with its present Location, where MoveTo has only a point to give.
  start_move_to(vm, *self, actor_vector(vm, *target, "Location"), target, controller_object_arg(vm, args, 1), walk);
  return Value();
}

NativeResult native_wait_for_landing(Vm& vm, std::optional<ObjId> self, std::span<Value>) {
  QV7_TRY_VOID(require_world(vm));
  // The wait is set without looking at the pawn, so even a pawn on the ground waits.
  if (self) set_named_wait(vm, *self, "landing");
  return Value();
}

NativeResult native_finish_rotation(Vm& vm, std::optional<ObjId> self, std::span<Value>) {
  QV7_TRY_VOID(require_world(vm));
  // Setting the wait only when the turn is unfinished lets a script that already faces the right
  // way go on without a pause.
  if (self && !rotation_reached(vm, *self)) set_named_wait(vm, *self, "rotation");
  return Value();
}

NativeResult native_stop_movement(Vm& vm, std::optional<ObjId> self, std::span<Value>) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value();
  // The move is dropped before the pawn is looked up, so a controller that has lost its pawn still
  // ends its move.
  world_of(vm).move_states.erase(*self);
  if (const std::optional<ObjId> pawn = property_object(vm, *self, "Pawn")) {
    set_property(vm, *pawn, "Acceleration", Value::vector(0, 0, 0));
  }
  return Value();
}

// The text before the dot is the script class and the text after it the function; each pair must
// stay matched to its native, because all nine share one signature and the compiler would not
// notice a swap.
void register_controller_natives(Vm& vm) {
  script::register_native(vm, "Controller.FindPathToward", &native_find_path_toward);
  script::register_native(vm, "Controller.FindPathTo", &native_find_path_to);
  script::register_native(vm, "Controller.actorReachable", &native_actor_reachable);
  script::register_native(vm, "Controller.pointReachable", &native_point_reachable);
  script::register_native(vm, "Controller.MoveTo", &native_move_to);
  script::register_native(vm, "Controller.MoveToward", &native_move_toward);
  script::register_native(vm, "Controller.WaitForLanding", &native_wait_for_landing);
  script::register_native(vm, "Controller.FinishRotation", &native_finish_rotation);
  script::register_native(vm, "Controller.StopMovement", &native_stop_movement);
}

}  // namespace qv7::world
