#include "world/canvas/hud_pass.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/numeric.h"
#include "script/objects.h"
#include "script/vm.h"
#include "world/gui/gui_draw.h"
#include "world/lib/interaction.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

// The level's Canvas object, made by the first pass that finds the class
// and kept for the rest of the level, so that what the script sets on it
// lasts from frame to frame.
std::optional<ObjId> frame_canvas(script::Vm& vm) {
  if (const std::optional<ObjId> canvas = world_of(vm).canvas) return canvas;
  const std::optional<script::EntryIndex> cls = vm.db.find_class_by_name("Canvas");
  if (!cls) return std::nullopt;
  const ObjId made = script::new_object(vm.db, *cls, vm.db.intern_name("Canvas"));
  world_of(vm).canvas = made;
  return made;
}

// Sizes, Reset, then clip: the script's Reset may read the size and put
// its own clip in place, which the pass overrides.
void set_up_canvas(script::Vm& vm, ObjId canvas, std::int32_t size_x, std::int32_t size_y, float clip_x,
                   float clip_y) {
  set_property(vm, canvas, "SizeX", Value::of_int(size_x));
  set_property(vm, canvas, "SizeY", Value::of_int(size_y));
  (void)call_event(vm, canvas, "Reset");
  set_property(vm, canvas, "ClipX", Value::of_float(clip_x));
  set_property(vm, canvas, "ClipY", Value::of_float(clip_y));
}

std::optional<ObjId> player_hud(script::Vm& vm) {
  const std::optional<ObjId> controller = world_of(vm).player_controller;
  if (!controller) return std::nullopt;
  return script::arg_object(property_ref(vm, *controller, "myHUD"));
}

std::vector<TileCommand> take_tiles(script::Vm& vm) {
  std::vector<TileCommand> frame = std::move(world_of(vm).tiles);
  world_of(vm).tiles = {};
  return frame;
}

}  // namespace

std::vector<TileCommand> hud_post_render(script::Vm& vm, std::uint32_t width, std::uint32_t height) {
  world_of(vm).tiles.clear();
  world_of(vm).tiles_dropped = 0;
  if (!world_of(vm).player_controller) return {};
  const std::optional<ObjId> canvas = frame_canvas(vm);
  if (!canvas) return {};

  // The HUD never sees a canvas of no size.
  const float hud_width = static_cast<float>(std::max<std::uint32_t>(width, 1));
  const float hud_height = static_cast<float>(std::max<std::uint32_t>(height, 1));
  set_up_canvas(vm, *canvas, core::float_to_int_saturating(hud_width), core::float_to_int_saturating(hud_height),
                hud_width, hud_height);
  interaction_pre_render(vm, *canvas);
  if (const std::optional<ObjId> hud = player_hud(vm)) {
    (void)call_event(vm, *hud, "PostRender", {Value::of_object(canvas)});
  }

  // The interactions and the menus draw on the canvas as asked; the sizes
  // are taken as 32-bit signed integers, bit for bit.
  set_up_canvas(vm, *canvas, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                static_cast<float>(width), static_cast<float>(height));
  // Whatever the interactions or the menus do to the HUD's scale is undone.
  const std::optional<ObjId> hud = player_hud(vm);
  Value scale_x;
  Value scale_y;
  if (hud) {
    scale_x = get_property(vm, *hud, "fScaleX");
    scale_y = get_property(vm, *hud, "fScaleY");
  }
  interaction_post_render(vm, *canvas);
  draw_menu_stack(vm, *canvas, width, height);
  if (hud) {
    set_property(vm, *hud, "fScaleX", std::move(scale_x));
    set_property(vm, *hud, "fScaleY", std::move(scale_y));
  }
  return take_tiles(vm);
}

}  // namespace qv7::world
