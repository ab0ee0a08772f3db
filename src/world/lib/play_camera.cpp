/*
 * Chooses the camera for a play frame by building a default and then replacing it.
 * choose_play_camera picks a target, places a chase camera behind it, lets the game's own view
 * take over, and last applies the camera switch, so the later step wins. The environment switches
 * are read on every call. A player controller is needed in every case, even when the camera switch
 * gives the whole position.
 */
#include "world/lib/play_camera.h"

#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/float_text.h"
#include "core/mat4.h"
#include "core/numeric.h"
#include "core/switch_text.h"
#include "core/text.h"
#include "core/vec3_text.h"
#include "script/objects.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/lib/player.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

constexpr std::string_view kViewClassSwitch = "QV7_VIEW_CLASS";
constexpr std::string_view kViewCamSwitch = "QV7_VIEW_CAM";
// x, y, z, pitch, yaw.
constexpr std::size_t kViewCamNumbers = 5;

// The view target: the controller's pawn, else the controller.
script::ObjId play_camera_target(script::Vm& vm, script::ObjId controller) {
  return script::arg_object(property_ref(vm, controller, "Pawn")).value_or(controller);
}

// Splits the text into a class name and an index, then counts through the World's actors of
// exactly that class. An index past the end is an error and is not clamped: with three matches, 0
// to 2 are accepted and 3 fails.
core::Result<script::ObjId, std::string> play_framed_actor(script::Vm& vm, std::string_view text, std::ostream& err) {
  const core::ClassIndex wanted = core::parse_class_index(text);
  const std::vector<script::ObjId> kept =
      filter_actors_by_class(vm, world_of(vm).actors, wanted.class_name);
  if (wanted.index >= kept.size()) return core::Err(std::string("no actor of that class"));
  const script::ObjId target = kept[static_cast<std::size_t>(wanted.index)];
  err << fmt::format("framing {} at {}\n", text,
                     script::debug_text(get_property(vm, target, "Location")));
  return target;
}

}  // namespace

bool class_name_matches(const script::Vm& vm, script::ObjId object, std::string_view class_name) {
  // An object without a class entry matches no name, so the filter below drops it.
  const std::optional<script::EntryIndex> entry = vm.db.objects.at(object).class_entry;
  if (!entry) return false;
  return core::ascii_iequals(script::class_entry_name(vm.db, *entry), class_name);
}

std::vector<script::ObjId> filter_actors_by_class(const script::Vm& vm, const std::vector<script::ObjId>& actors,
                                                  std::string_view class_name) {
  std::vector<script::ObjId> kept;
  for (const script::ObjId actor : actors) {
    if (class_name_matches(vm, actor, class_name)) kept.push_back(actor);
  }
  return kept;
}

core::Camera chase_camera(script::Vm& vm, script::ObjId target) {
  const core::Vec3 at = script::arg_vector(property_ref(vm, target, "Location"));
  int32_t yaw = 0;
  const script::Value& rotation = property_ref(vm, target, "Rotation");
  // A Rotation that is not a struct of at least two members leaves the yaw at 0, which puts the
  // camera behind the target along the X axis.
  if (rotation.is(script::ValueTag::Struct) && rotation.member_count() >= 2) {
    yaw = script::arg_int(rotation.member(1));
  }
  const float angle = static_cast<float>(yaw) * core::kRadiansPerRotatorUnit;
  // For a target at (100, 0, 0) with yaw 0, the camera stands at (100 - 160, 0, 50) = (-60, 0,
  // 50). The angle in radians serves only the offset; the camera keeps the yaw in rotator units.
  return {.x = at.x + std::cos(angle) * -kChaseDistance,
          .y = at.y + std::sin(angle) * -kChaseDistance,
          .z = at.z + kChaseHeight,
          .pitch = kChasePitch,
          .yaw = yaw,
          .roll = 0,
          .fov = kChaseFov};
}

core::Result<core::Camera, std::string> choose_play_camera(script::Vm& vm, std::ostream& err) {
  const std::optional<script::ObjId> controller = world_of(vm).player_controller;
  if (!controller) return core::Err(std::string("no player"));
  script::ObjId target = play_camera_target(vm, *controller);
  // Presence is asked apart from the text: a switch that is set but is not valid text frames no
  // actor, yet still keeps the game's view out.
  const bool view_class_present = core::env_present(kViewClassSwitch);
  if (const std::optional<std::string> text = core::env_text(kViewClassSwitch)) {
    // A failure here ends the call, so a class without a matching actor gives an error even when
    // the camera switch is set too.
    QV7_TRY(target, play_framed_actor(vm, *text, err));
  }
  core::Camera camera = chase_camera(vm, target);
  if (!view_class_present) {
    // This runs game script and may write a controller property, so choosing a camera is not a
    // pure read. It also happens when the camera switch replaces the result below.
    if (const std::optional<core::Camera> game = player_calc_view(vm)) {
      err << fmt::format("game camera at {} rotation {} fov {}\n", core::vec3_debug({game->x, game->y, game->z}),
                         core::debug_string(std::vector<int32_t>{game->pitch, game->yaw, game->roll}),
                         core::float_plain(game->fov));
      camera = *game;
    }
  }
  if (const std::optional<std::string> text = core::env_text(kViewCamSwitch)) {
    const std::vector<float> numbers = core::parse_f32_list_trimmed(*text, ',');
    // A list that does not give exactly five numbers is ignored as a whole, and the camera chosen
    // so far stands. Five numbers replace all of it, including roll and field of view, which fall
    // back to 0 and the chase value.
    if (numbers.size() == kViewCamNumbers) {
      camera = {.x = numbers[0],
                .y = numbers[1],
                .z = numbers[2],
                .pitch = core::float_to_int_saturating(numbers[3]),
                .yaw = core::float_to_int_saturating(numbers[4]),
                .roll = 0,
                .fov = kChaseFov};
    }
  }
  return camera;
}

}  // namespace qv7::world
