/*
 * Drives the script GUI and the HUD from environment switches and prints what comes of it.
 * report_open_page opens a page, then runs the single click, the click list, the drag, the
 * settings dump and the keys in that order on one VM, so each step starts from the state the last
 * one left. The mouse actions draw a HUD pass, send their events, tick the world and then read
 * tiles or settings back. run_click_sequence reads the same switch as single_click, but takes
 * travels between its ticks. The tree dump is shared through dump_gui_control, which gives each
 * walk its own record of printed controls.
 */
#include "run/gui_reports.h"

#include <array>
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/number_parse.h"
#include "core/switch_text.h"
#include "core/vec3_text.h"
#include "run/gui_readers.h"
#include "run/level_travel.h"
#include "run/runner_names.h"
#include "run/scenario_values.h"
#include "script/objects.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/canvas/hud_pass.h"
#include "world/gui/gui_model.h"
#include "world/gui/gui_mouse.h"
#include "world/level/tick_world.h"
#include "world/lib/interaction.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;

constexpr float kReportTickDt = 1.0f / 60.0f;
constexpr std::uint32_t kCanvasWidth = 1280;
constexpr std::uint32_t kCanvasHeight = 720;
constexpr std::uint32_t kTicksAfterOpen = 10;
constexpr std::uint32_t kTicksAfterExitPage = 5;
constexpr std::uint32_t kTicksAfterClick = 10;
constexpr std::uint32_t kTicksAfterDrag = 5;
constexpr std::uint32_t kTicksAfterKey = 10;
constexpr std::uint32_t kTicksAfterSequenceClick = 30;
constexpr std::string_view kExitPageClass = "QGame.QVPageExit";
constexpr std::array<std::string_view, 3> kExitControls = {"btnYes", "btnNo", "lblMsg"};
// clicks() lists a textured tile only when its top edge lies strictly between these two, so one at
// y 230 or y 700 is left out.
constexpr float kClickBandTop = 230.0f;
constexpr float kClickBandBottom = 700.0f;
constexpr std::size_t kRecentErrors = 5;
constexpr std::size_t kHudGroups = 25;
constexpr std::size_t kHudLogLines = 10;
// Counts the entries looked at, not those printed: a matching style at position 41 or later in the
// stack is not found.
constexpr std::size_t kStylesExamined = 40;
constexpr std::string_view kReportedStyle = "QVSolidBoxFE";
constexpr std::int64_t kStyleFontSlots = 5;
constexpr std::string_view kCallTraceFilter = "page";
constexpr std::array<std::string_view, 7> kDumpedProperties = {
    "WinLeft", "WinTop", "Caption", "MenuState", "bAcceptsInput", "RenderWeight", "__OnClick__Delegate"};

// One canvas size for every pass here, so tile coordinates from different passes can be compared.
std::vector<world::TileCommand> hud_pass(script::Vm& vm) {
  return world::hud_post_render(vm, kCanvasWidth, kCanvasHeight);
}

bool menu_up(script::Vm& vm) { return world::top_menu_page(vm).has_value(); }

std::uint32_t config_changes(script::Vm& vm) { return world::world_of(vm).config.change_counter; }

// A tile without a texture keeps its line: the name is empty and two blanks stand before "at".
std::string tile_line(script::Vm& vm, const world::TileCommand& tile) {
  const std::string texture = tile.texture ? script::object_name(vm.db, *tile.texture) : std::string();
  return fmt::format("tile {} at ({},{}) {}x{}", texture, core::float_fixed(tile.x, 0), core::float_fixed(tile.y, 0),
                     core::float_fixed(tile.w, 0), core::float_fixed(tile.h, 0));
}

// The move comes first so that the press and release happen at the new position. No tick runs
// between the three events; callers tick afterwards to let the click take effect.
void click_at(script::Vm& vm, float x, float y) {
  world::gui_mouse_move(vm, x, y);
  world::gui_mouse_button(vm, true);
  world::gui_mouse_button(vm, false);
}

// From the first click on, the runtime traces calls whose names hold
// "page" unless the run asked for a trace of its own.
void trace_page_calls(script::Vm& vm) {
  if (!core::env_present(kTraceCallsSwitch)) vm.set_trace_filter(std::string(kCallTraceFilter));
}

// The exit page's three controls as named on the page on top.
void print_exit_controls(script::Vm& vm, std::ostream& out) {
  const std::optional<ObjId> page = world::top_menu_page(vm);
  if (!page) return;
  for (const std::string_view name : kExitControls) {
    // Stays empty when the page has no object under that name, so each of the three controls gets
    // its line either way.
    std::optional<std::string> control;
    if (const std::optional<ObjId> object = world::property_object(vm, *page, name)) {
      control = object_slot_name(vm, *object);
    }
    out << fmt::format("  {} = {}\n", name, core::debug_string(control));
  }
}

// The settings lines of the pages themselves (those not indented).
void print_page_settings(script::Vm& vm, std::string_view label, std::ostream& out) {
  for (const std::string& line : menu_stack_settings(vm)) {
    // The emptiness test must come first, as front() on an empty string is undefined. An empty
    // line therefore prints like a page's own line.
    if (line.empty() || line.front() != ' ') out << fmt::format("  {}: {}\n", label, line);
  }
}

// The two numbers of a click piece, when it gives exactly two.
std::optional<std::array<float, 2>> click_point(const std::vector<float>& numbers) {
  if (numbers.size() != 2) return std::nullopt;
  return std::array<float, 2>{numbers[0], numbers[1]};
}

void single_click(script::Vm& vm, std::ostream& out) {
  const std::optional<std::string> value = core::env_text(kClickSwitch);
  if (!value) return;
  // The whole value is read as one point, without splitting at semicolons. Unless it gives exactly
  // two numbers nothing happens at all, and the exit page is not opened either.
  const std::optional<std::array<float, 2>> at = click_point(core::parse_f32_list(*value, ','));
  if (!at) return;
  (void)world::open_menu(vm, kExitPageClass);
  tick_frames(vm, kTicksAfterExitPage);
  (void)hud_pass(vm);
  print_exit_controls(vm, out);
  print_page_settings(vm, "before click", out);
  // The filter is not put back afterwards, so the clicks, drag and keys that report_open_page
  // sends next run under it too.
  trace_page_calls(vm);
  click_at(vm, (*at)[0], (*at)[1]);
  tick_frames(vm, kTicksAfterClick);
  print_page_settings(vm, "after click", out);
}

// Takes points separated by semicolons: "100,200; 300,400" clicks twice. A piece that does not
// give exactly two numbers is skipped and the others still run.
void clicks(script::Vm& vm, bool tiles, std::ostream& out) {
  const std::optional<std::string> value = core::env_text(kClicksSwitch);
  if (!value) return;
  for (const std::string_view piece : core::split_list(*value, ";")) {
    const std::optional<std::array<float, 2>> at = click_point(core::parse_f32_list_trimmed(piece, ','));
    if (!at) continue;
    (void)hud_pass(vm);
    click_at(vm, (*at)[0], (*at)[1]);
    tick_frames(vm, kTicksAfterClick);
    const std::vector<world::TileCommand> after = hud_pass(vm);
    // The count covers all tiles of the pass, while the list below it holds only the textured ones
    // inside the band.
    out << fmt::format("  click {}: {} tiles, settings v{}\n", piece, after.size(), config_changes(vm));
    if (!tiles) continue;
    for (const world::TileCommand& tile : after) {
      if (tile.texture && tile.y > kClickBandTop && tile.y < kClickBandBottom) {
        out << fmt::format("    {}\n", tile_line(vm, tile));
      }
    }
  }
}

// Takes two points joined by ">": "100,200>300,200" presses at (100,200) and releases at
// (300,200). Any other number of points, or a point without exactly two numbers, sends nothing.
void drag(script::Vm& vm, std::ostream& out) {
  const std::optional<std::string> value = core::env_text(kDragSwitch);
  if (!value) return;
  const std::vector<std::string_view> points = core::split_list(*value, ">");
  if (points.size() != 2) return;
  const std::optional<std::array<float, 2>> from = click_point(core::parse_f32_list_trimmed(points[0], ','));
  const std::optional<std::array<float, 2>> to = click_point(core::parse_f32_list_trimmed(points[1], ','));
  if (!from || !to) return;
  (void)hud_pass(vm);
  world::gui_mouse_move(vm, (*from)[0], (*from)[1]);
  world::gui_mouse_button(vm, true);
  // Moved while the button is still down, which is what makes this a drag and not two separate
  // positions. The world does not tick until after the release.
  world::gui_mouse_move(vm, (*to)[0], (*to)[1]);
  world::gui_mouse_button(vm, false);
  tick_frames(vm, kTicksAfterDrag);
  out << fmt::format("  drag {}: settings v{}\n", *value, config_changes(vm));
}

void menu_keys(script::Vm& vm, std::ostream& out) {
  const std::string value = core::env_text(kMenuKeysSwitch).value_or("");
  for (const std::uint8_t key : core::parse_u8_list_trimmed(value, ',')) {
    (void)gui_key_event(vm, key, kKeyPress, 0.0f);
    (void)gui_key_event(vm, key, kKeyRelease, 0.0f);
    // Press and release both go in before these ticks, so the menu state printed below is the one
    // the complete keystroke led to.
    tick_frames(vm, kTicksAfterKey);
    out << fmt::format("  key {}: menu up {}\n", key, menu_up(vm));
  }
}

void recent_errors(script::Vm& vm, std::ostream& out) {
  const std::vector<std::string>& log = world::world_of(vm).error_log;
  const std::size_t shown = std::min(log.size(), kRecentErrors);
  // Newest first: with 8 entries, 5 are shown, from index 7 down to index 3. Since i stays below
  // the log's size, the subtraction cannot wrap.
  for (std::size_t i = 0; i < shown; ++i) out << fmt::format("    error: {}\n", log[log.size() - 1 - i]);
}

// The ticks after one click of the sequence, with the travels they take.
void ticks_after_sequence_click(script::Vm& vm, std::ostream& out) {
  // Ticks singly so that a pending travel is taken right after the tick that left it, instead of
  // after all 30. The ticks after a travel come on top: one travel with the default makes 30 + 120
  // = 150. They take no travel themselves, so one that arises in them waits for the loop's next
  // tick.
  for (std::uint32_t i = 0; i < kTicksAfterSequenceClick; ++i) {
    tick_frames(vm, 1);
    if (apply_pending_travel(vm, out)) tick_frames(vm, after_travel_ticks_from_env());
  }
}

void print_style(script::Vm& vm, ObjId style, std::ostream& out) {
  const Value key = world::property_ref(vm, style, "KeyName");
  // The tag is tested before the text is read, and the name must match exactly, including letter
  // case.
  if (!key.is(script::ValueTag::Str) || script::arg_str(key) != kReportedStyle) return;
  std::vector<std::string> fonts;
  std::vector<std::string> names;
  // Both lists get an entry for every slot, empty text where there is no font or name, so position
  // i in one belongs to position i in the other.
  for (std::int64_t i = 0; i < kStyleFontSlots; ++i) {
    const std::optional<ObjId> font = script::arg_object(world::get_static_array_element(vm, style, "Fonts", i));
    fonts.push_back(font ? script::object_name(vm.db, *font) : std::string());
    const Value name = world::get_static_array_element(vm, style, "FontNames", i);
    names.push_back(name.is(script::ValueTag::Str) ? script::arg_str(name) : std::string());
  }
  out << fmt::format("    style {}: fonts {} names {}\n", kReportedStyle, core::debug_string(fonts),
                     core::debug_string(names));
}

// The objects an array property names, in order; none when it is not an
// array.
std::vector<ObjId> array_objects(script::Vm& vm, ObjId holder, std::string_view name) {
  std::vector<ObjId> objects;
  const Value array = world::property_ref(vm, holder, name);
  if (!array.is(script::ValueTag::Array)) return objects;
  // Elements that name no object are dropped, so a position in the result can be lower than the
  // element's index in the script array.
  for (const Value& element : array.as_array()) {
    if (const std::optional<ObjId> object = script::arg_object(element)) objects.push_back(*object);
  }
  return objects;
}

struct GuiDump {
  script::Vm& vm;
  std::ostream& out;
  std::set<ObjId> listed;

  void control(ObjId k, std::uint32_t depth) {
    // The depth test comes first, so a control cut off by depth is not marked as listed and can
    // still be printed when a shorter path reaches it. Depth 64 itself is printed, 65 is not.
    if (depth > kMaxGuiDumpDepth || !listed.insert(k).second) return;
    std::string props;
    for (const std::string_view name : kDumpedProperties) {
      const Value& value = world::property_ref(vm, k, name);
      // A property that reads as empty is left out, so lines of different controls can carry
      // different sets of names.
      if (value.is(script::ValueTag::Empty)) continue;
      const std::optional<ObjId> object = script::arg_object(value);
      props += fmt::format(" {}={}", name, object ? script::object_name(vm.db, *object) : script::debug_text(value));
    }
    // Depth 3 gives 4 + 2 * 3 = 10 blanks. The line is written before the children are visited, so
    // each parent stands above its subtree.
    out << fmt::format("    {}{}{}\n", std::string(2 * static_cast<std::size_t>(depth), ' '),
                       world::class_name_text(vm, k), props);
    for (const ObjId child : array_objects(vm, k, "Controls")) control(child, depth + 1);
  }
};

}  // namespace

std::uint32_t after_travel_ticks_from_env() {
  // A given 0 is kept and means no ticks; the default fills in only when there is no number.
  // 5000000 is cut to 1000000.
  return std::min(core::env_u32(kAfterTravelSwitch).value_or(kDefaultAfterTravelTicks), kMaxAfterTravelTicks);
}

void tick_frames(script::Vm& vm, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) world::tick_world(vm, kReportTickDt);
}

void list_tiles(script::Vm& vm, const std::vector<world::TileCommand>& tiles, std::ostream& out) {
  for (const world::TileCommand& tile : tiles) out << fmt::format("  {}\n", tile_line(vm, tile));
}

void report_open_page(script::Vm& vm, ObjId player_controller, std::ostream& out) {
  const std::optional<std::string> page = core::env_text(kOpenPageSwitch);
  if (!page) return;
  // Stays true on the ShowMenu path, where the event's result is not used. There, only "menu up"
  // tells whether a page appeared.
  bool opened = true;
  // This one word is not a page class: it sends the event to the player controller. The two menu
  // names are printed first, so they show what the event starts from.
  if (*page == "ShowMenu") {
    out << fmt::format("  strGameMenu={} save={}\n",
                       property_debug_text(vm, player_controller, "strGameMenu"),
                       property_debug_text(vm, player_controller, "strGameMenuSave"));
    (void)world::call_event(vm, player_controller, "ShowMenu");
  } else {
    opened = world::open_menu(vm, *page);
  }
  tick_frames(vm, kTicksAfterOpen);
  const std::vector<world::TileCommand> tiles = hud_pass(vm);
  const bool tiles_wanted = core::env_present(kTilesSwitch);
  if (tiles_wanted) list_tiles(vm, tiles, out);
  out << fmt::format("  opened {}: {}, menu up {}\n", *page, opened, menu_up(vm));
  // This may put the exit page over the one just opened, and the clicks and drag that follow then
  // meet whatever page it left on top.
  single_click(vm, out);
  clicks(vm, tiles_wanted, out);
  drag(vm, out);
  // Placed after the mouse actions and before the keys, so the settings show what the clicks and
  // the drag did but nothing the keys do.
  if (core::env_present(kDumpGuiSwitch)) {
    for (const std::string& line : menu_stack_settings(vm)) out << fmt::format("  gui {}\n", line);
  }
  menu_keys(vm, out);
  // The log belongs to the world, so errors from before the page was opened can appear among
  // these.
  recent_errors(vm, out);
}

void report_hud_debug(script::Vm& vm, ObjId player_controller, std::ostream& out) {
  if (!core::env_text(kHudDebugSwitch)) return;
  // Remembered before anything is read or drawn, so only log lines added from here on are printed,
  // the first ten of them.
  const std::size_t start = vm.script_log.size();
  if (const std::optional<ObjId> hud = world::property_object(vm, player_controller, "myHUD")) {
    for (const ObjId item : array_objects(vm, *hud, "HudItems")) {
      out << fmt::format("    item {} state {}\n", core::debug_string(object_class_name(vm, item)),
                         core::debug_string(object_state_name(vm, item)));
    }
  }
  const std::vector<world::TileCommand> tiles = hud_pass(vm);
  out << fmt::format("  hud: {} tiles\n", tiles.size());
  std::map<std::string, std::size_t> groups;
  for (const world::TileCommand& tile : tiles) {
    const std::string texture = tile.texture ? script::object_name(vm.db, *tile.texture) : std::string("None");
    // The top byte of the colour is the alpha, so 0x80FFFFFF counts under alpha 128. Tiles that
    // share texture name, style and alpha form one group, whatever their other colour bits.
    ++groups[fmt::format("{} style {} alpha {}", texture, tile.style, tile.color >> 24)];
  }
  std::size_t shown = 0;
  // The map orders groups by their text, not by count, so the 25 printed are the first by name and
  // a large group can be among those cut.
  for (const auto& group : groups) {
    if (shown++ == kHudGroups) break;
    out << fmt::format("    {:4} {}\n", group.second, group.first);
  }
  for (std::size_t i = start; i < vm.script_log.size() && i < start + kHudLogLines; ++i) {
    out << fmt::format("    log: {}\n", vm.script_log[i]);
  }
}

void run_click_sequence(script::Vm& vm, std::ostream& out) {
  const std::optional<std::string> value = core::env_text(kClickSwitch);
  if (!value) return;
  const bool tiles_wanted = core::env_present(kTilesSwitch);
  // Drawn once before the first click even when no tiles are listed. Later clicks follow the pass
  // drawn at the end of the round before.
  const std::vector<world::TileCommand> first = hud_pass(vm);
  if (tiles_wanted) list_tiles(vm, first, out);
  for (const std::string_view piece : core::split_list(*value, ";")) {
    const std::vector<float> numbers = core::parse_f32_list_trimmed(piece, ',');
    // Looser than click_point: further numbers are ignored, so "10,20,30" clicks at (10,20).
    if (numbers.size() < 2) continue;
    print_exit_controls(vm, out);
    print_page_settings(vm, "before click", out);
    trace_page_calls(vm);
    click_at(vm, numbers[0], numbers[1]);
    ticks_after_sequence_click(vm, out);
    const std::vector<world::TileCommand> tiles = hud_pass(vm);
    if (tiles_wanted) list_tiles(vm, tiles, out);
  }
  // Looked up after the last click, not before the loop, because the ticks in between may have
  // taken a travel. The line appears once for the whole sequence.
  if (const std::optional<ObjId> controller = world::world_of(vm).gui_controller) {
    out << fmt::format("    active control after click: {}\n",
                       property_debug_text(vm, *controller, "ActiveControl"));
  }
}

void report_gui_debug(script::Vm& vm, std::ostream& out) {
  if (!core::env_text(kGuiDebugSwitch)) return;
  const std::optional<ObjId> controller = world::world_of(vm).gui_controller;
  if (!controller) return;
  const std::vector<ObjId> styles = array_objects(vm, *controller, "StyleStack");
  for (std::size_t i = 0; i < styles.size() && i < kStylesExamined; ++i) print_style(vm, styles[i], out);
  // Each page starts a walk of its own, so a control that two pages share is printed under both.
  for (const ObjId page : array_objects(vm, *controller, "MenuStack")) dump_gui_control(vm, page, 0, out);
}

void dump_gui_control(script::Vm& vm, ObjId control, std::uint32_t depth, std::ostream& out) {
  // The starting depth counts toward the limit: a walk begun at 60 prints levels 60 to 64 only.
  GuiDump dump{vm, out, {}};
  dump.control(control, depth);
}

}  // namespace qv7::run
