/*
 * Carries out the environment switches that script a play run. The main loop calls
 * run_tick_switches before each of its ticks; hud_phase, menu_phase and click_phase follow in that
 * order, each doing nothing when its switch is unset and otherwise acting on the world and running
 * ticks of its own. planned_play_ticks adds up the same tick counts before the run starts, so a
 * change to a phase's ticks must be made there too.
 */
#include "view/play_switches.h"

#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/env.h"
#include "core/number_parse.h"
#include "core/text.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "view/play_frame.h"
#include "world/canvas/hud_pass.h"
#include "world/gui/gui_mouse.h"
#include "world/input/input_bindings.h"
#include "world/level/tick_world.h"
#include "world/level/travel.h"
#include "world/lib/error_report.h"
#include "world/lib/interaction.h"
#include "world/lib/property_access.h"
#include "world/lib/scripted_actions.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::view {
namespace {

constexpr std::string_view kTriggerSwitch = "QV7_TRIGGER";
constexpr std::string_view kTriggersSwitch = "QV7_TRIGGERS";
constexpr std::string_view kWalkSwitch = "QV7_WALK";
constexpr std::string_view kShowHudSwitch = "QV7_SHOW_HUD";
constexpr std::string_view kHudCountsSwitch = "QV7_HUD_COUNTS";
constexpr std::string_view kOpenMenuSwitch = "QV7_OPEN_MENU";
constexpr std::string_view kClickSwitch = "QV7_CLICK";
constexpr std::string_view kSizeSwitch = "QV7_SIZE";

// The HUD's items, when the player has a HUD with a HudItems array.
std::optional<std::vector<script::Value>> hud_items(script::Vm& vm) {
  const std::optional<script::ObjId> player = world::world_of(vm).player_controller;
  if (!player) return std::nullopt;
  const std::optional<script::ObjId> hud = script::arg_object(world::property_ref(vm, *player, "myHUD"));
  if (!hud) return std::nullopt;
  const script::Value& items = world::property_ref(vm, *hud, "HudItems");
  if (!items.is(script::ValueTag::Array)) return std::nullopt;
  // Returned by value: hud_phase runs script events while it walks the list, and those may change
  // the HUD's own array.
  return items.as_array();
}

void report_hud_item(script::Vm& vm, script::ObjId item, std::ostream& err) {
  const std::optional<script::EntryIndex> item_class = vm.db.objects.at(item).class_entry;
  const std::string class_name = item_class ? script::class_entry_name(vm.db, *item_class) : "";
  // This runs script, so the properties printed after it are read as GetCount left them.
  const script::Value count = world::call_event(vm, item, "GetCount");
  err << fmt::format("hud item {}: count {} display {} at {},{}\n", class_name,
                     script::debug_text(count),
                     script::debug_text(world::get_property(vm, item, "bDisplayCount")),
                     script::debug_text(world::get_property(vm, item, "nCountMiddleX")),
                     script::debug_text(world::get_property(vm, item, "nCountMiddleY")));
}

}  // namespace

void run_ticks(script::Vm& vm, uint32_t count) {
  // The step is fixed whatever the real time: 120 ticks move the world on by about 2 seconds.
  for (uint32_t k = 0; k < count; ++k) world::tick_world(vm, kPlayTickSeconds);
}

core::ImageSize frame_size_from_env() {
  const std::optional<std::string> text = core::env_text(kSizeSwitch);
  if (!text) return kDefaultFrameSize;
  // Only the form is checked here; render_play_frame refuses sides that are out of range.
  return core::parse_size(*text).value_or(kDefaultFrameSize);
}

void hud_phase(script::Vm& vm, std::ostream& err) {
  if (!core::env_present(kShowHudSwitch)) return;
  const std::optional<std::vector<script::Value>> items = hud_items(vm);
  if (!items) return;
  for (const script::Value& element : *items) {
    const std::optional<script::ObjId> item = script::arg_object(element);
    if (!item) continue;
    // Fading in is all that is asked; its answer and any error are dropped.
    (void)script::dispatch_event(vm, *item, "DoFadeIn", {});
    if (core::env_present(kHudCountsSwitch)) report_hud_item(vm, *item, err);
  }
  // Run once after every item has been asked, so the items fade in over the same ticks. An empty
  // array gets these ticks too, a missing HUD does not.
  run_ticks(vm, kHudPhaseTicks);
}

void menu_phase(script::Vm& vm, std::ostream& err) {
  const std::optional<std::string> menu = core::env_text(kOpenMenuSwitch);
  if (!menu) return;
  const bool opened = world::open_menu(vm, *menu);
  err << fmt::format("open menu {}: {}\n", *menu, opened);
  // Run whether or not the menu opened, which keeps the number of ticks as planned.
  run_ticks(vm, kMenuPhaseTicks);
}

void trigger_tag(script::Vm& vm, std::string_view tag) {
  const script::Name name = vm.db.intern_name(tag);
  world::trigger_matching_actors(vm, [&vm, name](script::ObjId actor) { return world::actor_tag_is(vm, actor, name); });
}

void run_tick_switches(script::Vm& vm, uint32_t i, uint32_t trigger_tick) {
  // The loop counts i from 0 to command.ticks - 1, so a trigger tick at or past command.ticks
  // never fires.
  if (i == trigger_tick) {
    if (const std::optional<std::string> tag = core::env_text(kTriggerSwitch)) trigger_tag(vm, *tag);
  }
  if (const std::optional<std::string> listed = core::env_text(kTriggersSwitch)) {
    for (const std::string_view entry : core::split_commas(*listed)) {
      const std::optional<core::AtTick> parsed =
          core::parse_value_at_tick(entry, core::AtSign::Last, core::Pieces::Trimmed);
      // An entry Door@30 triggers the tag Door just before the tick with i = 30. Entries that do
      // not parse are passed over, and those that share a tick fire in list order.
      if (parsed && parsed->tick == i) trigger_tag(vm, parsed->value);
    }
  }
  if (const std::optional<std::string> walk = core::env_text(kWalkSwitch)) world::apply_steer_switch(vm, *walk, i);
}

core::Result<void, std::string> click_phase(PlayRun& run) {
  const std::optional<std::string> clicks = core::env_text(kClickSwitch);
  if (!clicks) return {};
  script::Vm& vm = run.vm;
  for (const std::string_view item : core::split_list(*clicks, ";")) {
    const core::ImageSize size = frame_size_from_env();
    // The pass lays the menus out at this size, so the click lands where
    // the frame would draw them; its tiles are not wanted here.
    (void)world::hud_post_render(vm, size.width, size.height);
    const std::vector<float> at = core::parse_f32_list_trimmed(item, ',');
    // An item that does not give exactly two numbers clicks nothing, but its kClickTicks ticks
    // still run.
    if (at.size() == 2) {
      // The pointer is moved first, so that the press and the release happen at the new place;
      // both come before the next tick.
      world::gui_mouse_move(vm, at[0], at[1]);
      world::gui_mouse_button(vm, true);
      world::gui_mouse_button(vm, false);
    }
    for (uint32_t k = 0; k < kClickTicks; ++k) {
      run_ticks(vm, 1);
      // Asked after every single tick, so a travel is followed right after the tick that requested
      // it. The loop then goes on in the new level: a travel at k = 3 runs command.ticks ticks
      // there, then those from k = 4 on.
      const std::optional<std::string> url = world::take_pending_travel(vm);
      if (!url) continue;
      // Reported before the travel, while the world is still that of the level being left.
      world::report_level_script_errors(world::world_of(vm), run.err);
      auto travelled = world::travel_to(vm, *url);
      if (!travelled) return core::Err(travelled.error().text());
      // The frame builds its static scene from run.map, so the map must change along with the
      // world.
      run.map = std::move(travelled).value();
      run.err << fmt::format("travelled to {}\n", run.map->name);
      run_ticks(vm, run.command.ticks);
    }
  }
  return {};
}

// Two clicks add 2 * kClickTicks, and a soak adds one tick for each of its frames. The ticks after
// a travel are not counted, since whether a click leads to one shows only during the run.
uint64_t planned_play_ticks(const PlayCommand& command) {
  uint64_t ticks = command.ticks;
  if (core::env_present(kShowHudSwitch)) ticks += kHudPhaseTicks;
  if (core::env_text(kOpenMenuSwitch)) ticks += kMenuPhaseTicks;
  if (const std::optional<std::string> clicks = core::env_text(kClickSwitch)) {
    ticks += uint64_t{kClickTicks} * core::split_list(*clicks, ";").size();
  }
  return ticks + soak_frames_from_env().value_or(0);
}

}  // namespace qv7::view
