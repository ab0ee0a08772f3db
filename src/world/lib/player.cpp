/*
 * Links the World's player controller to the game script around it. Most functions start from
 * World::player_controller, follow object properties such as Pawn or Controller from there, and do
 * nothing or return none when a link is missing. ensure_player_input can move that shared field to
 * another controller, and functions called later then work on the new one. player_calc_view runs
 * script through ask_player_view and checks the answer before building a camera.
 */
#include "world/lib/player.h"

#include <array>
#include <cmath>
#include <vector>

#include "core/env.h"
#include "core/text.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

using script::ObjId;
using script::Value;
using script::ValueTag;
using script::Vm;

namespace {

// The object an Object value names; none for any other value.
std::optional<ObjId> player_object_of(const Value& value) {
  return value.is(ValueTag::Object) ? value.as_object() : std::nullopt;
}

// A camera location and rotation read out of PlayerCalcView's arguments.
struct CalcViewAnswer {
  // Both lists hold the members as the script left them, and are empty when the argument is no
  // longer a struct.
  std::vector<Value> location;
  std::vector<Value> rotation;
};

// Copies the members so that they outlive the argument array of the call. A value that is not a
// struct gives an empty list, which usable_view rejects by its count.
std::vector<Value> calc_view_members(const Value& value) {
  std::vector<Value> members;
  if (!value.is(ValueTag::Struct)) return members;
  for (std::size_t i = 0; i < value.member_count(); ++i) members.push_back(value.member(i));
  return members;
}

bool is_view_number(const Value& value) {
  return value.is(ValueTag::Byte) || value.is(ValueTag::Int) || value.is(ValueTag::Float);
}

// Three members each, the location somewhere else than the origin, and no
// location member that is not finite (a NaN camera draws nothing).
bool usable_view(const CalcViewAnswer& answer) {
  constexpr std::size_t kMembers = 3;
  if (answer.location.size() != kMembers || answer.rotation.size() != kMembers) return false;
  bool off_origin = false;
  for (const Value& member : answer.location) {
    // A member that is not a number is skipped, not rejected. If all three are skipped, off_origin
    // stays false and the view is unusable; (0, 0, 5) passes on its last member alone.
    if (!is_view_number(member)) continue;
    const float number = script::arg_float(member);
    if (!std::isfinite(number)) return false;
    if (number != 0.0f) off_origin = true;
  }
  return off_origin;
}

// One PlayerCalcView call on the controller: none on a script error.
std::optional<CalcViewAnswer> ask_player_view(Vm& vm, ObjId pc) {
  // The last two arguments carry the answer: they start as the controller's own Location and
  // Rotation, the handler may overwrite them in this array, and they are read back after the call.
  std::array<Value, 3> args{Value::of_object(pc), get_property(vm, pc, "Location"),
                            get_property(vm, pc, "Rotation")};
  script::NativeResult result = script::dispatch_event(vm, pc, "PlayerCalcView", args);
  if (!result.ok()) return std::nullopt;
  return CalcViewAnswer{calc_view_members(args[1]), calc_view_members(args[2])};
}

}  // namespace

void find_start_spot(Vm& vm, ObjId pawn) {
  const std::optional<std::string> from = core::env_text(kFromSwitch);
  if (from && core::ascii_iequals(*from, "none")) return;
  const std::optional<script::EntryIndex> smart_start = vm.db.find_class_by_name("SmartStart");
  if (!smart_start) return;

  const std::vector<ObjId> actors = world_of(vm).actors;
  std::optional<std::string> chosen;
  for (const ObjId actor : actors) {
    if (!object_is_a(vm, actor, smart_start)) continue;
    const std::string& previous = script::arg_str(property_ref(vm, actor, "PreviousLevelName"));
    // A SmartStart that names no level is passed over before the switch is compared, so it can
    // never be chosen.
    if (previous.empty()) continue;
    if (!from || core::ascii_iequals(previous, *from)) {
      chosen = previous;
      break;
    }
  }
  // Without a match the pawn's own PreviousLevelName stays as it was; it is not cleared.
  if (chosen) set_property(vm, pawn, "PreviousLevelName", Value::of_str(std::move(*chosen)));
}

void ensure_player_input(Vm& vm) {
  const std::optional<ObjId> pc = world_of(vm).player_controller;
  if (!pc) return;
  const std::optional<ObjId> pawn = player_object_of(property_ref(vm, *pc, "Pawn"));
  if (!pawn) return;
  const std::optional<ObjId> controller = player_object_of(property_ref(vm, *pawn, "Controller"));
  // The chain runs from the known controller to its Pawn and back through the pawn's Controller.
  // When it returns to the same controller there is nothing to adopt, which also means that its
  // input system is not checked here.
  if (!controller || *controller == *pc) return;
  if (vm.db.objects.at(*controller).destroyed) return;
  if (!object_is_a(vm, *controller, "PlayerController")) return;

  // The World's field changes before the event below is sent, so script that runs during
  // InitInputSystem already finds the new controller there.
  world_of(vm).player_controller = *controller;
  if (player_object_of(property_ref(vm, *controller, "PlayerInput"))) return;
  (void)call_event(vm, *controller, "InitInputSystem");
}

void init_camera_target(Vm& vm, ObjId player_controller) {
  const std::optional<ObjId> camera =
      player_object_of(property_ref(vm, player_controller, "Camera"));
  const std::optional<ObjId> pawn = player_object_of(property_ref(vm, player_controller, "Pawn"));
  if (!camera || !pawn) return;
  const Value& current_set = property_ref(vm, *camera, "CurrentSet");
  if (current_set.is(ValueTag::Struct) && current_set.member_count() > 1) {
    // A nonzero number such as 3 means that the camera has a set, and InitTarget is not sent. A
    // zero, or a member that is not a number, goes on to the event.
    const Value second = current_set.member(1);
    // NaN is "not 0" too: only an exact zero means the camera has no set.
    if (is_view_number(second) && !(script::arg_float(second) == 0.0f)) return;
  }
  (void)call_event(vm, *camera, "InitTarget",
                   {Value::of_object(pawn), Value::of_float(0.0f), Value::of_bool(true)});
}

std::optional<core::Camera> player_calc_view(Vm& vm) {
  const std::optional<ObjId> pc = world_of(vm).player_controller;
  if (!pc) return std::nullopt;
  std::optional<CalcViewAnswer> answer = ask_player_view(vm, *pc);
  if (!answer) return std::nullopt;
  if (!usable_view(*answer)) {
    const bool ticked = script::arg_bool(property_ref(vm, *pc, "bTicked"));
    // The flag gets the opposite of bTicked, so a ticked controller gets false. The second ask
    // reads Location and Rotation afresh, and there is no third: a script that keeps answering the
    // origin costs two calls and gives no view.
    set_property(vm, *pc, "bViewUpdated", Value::of_bool(!ticked));
    answer = ask_player_view(vm, *pc);
    if (!answer || !usable_view(*answer)) return std::nullopt;
  }

  constexpr float kMinFov = 1.0f;
  constexpr float kMaxFov = 179.0f;
  constexpr float kDefaultFov = 90.0f;
  // Read after the script calls, so a FovAngle that the handler changed counts in this frame.
  const float fov = script::arg_float(property_ref(vm, *pc, "FovAngle"));
  core::Camera camera;
  // Indexes 0 to 2 exist in both lists because usable_view demanded three members of each.
  camera.x = script::arg_float(answer->location[0]);
  camera.y = script::arg_float(answer->location[1]);
  camera.z = script::arg_float(answer->location[2]);
  camera.pitch = script::arg_int(answer->rotation[0]);
  camera.yaw = script::arg_int(answer->rotation[1]);
  camera.roll = script::arg_int(answer->rotation[2]);
  // Both comparisons are false for a NaN, so it ends at the default like an angle of 179 or more.
  camera.fov = (fov > kMinFov && fov < kMaxFov) ? fov : kDefaultFov;
  return camera;
}

std::string player_travel_name(Vm& vm, ObjId player_controller) {
  const std::optional<ObjId> info =
      player_object_of(property_ref(vm, player_controller, "PlayerReplicationInfo"));
  if (!info) return {};
  return script::arg_str(property_ref(vm, *info, "PlayerName"));
}

std::optional<script::ObjId> player_pawn(script::Vm& vm) {
  const std::optional<script::ObjId> player = world_of(vm).player_controller;
  if (!player) return std::nullopt;
  // A player without a pawn gives none here; unlike the play camera's target, there is no fallback
  // to the controller.
  return script::arg_object(property_ref(vm, *player, "Pawn"));
}

}  // namespace qv7::world
