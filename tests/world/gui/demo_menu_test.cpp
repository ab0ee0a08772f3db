// The demo game's front-end menu end to end: the level loaded as the
// programs load it opens the page, the frame pass draws it after the HUD,
// the mouse clicks its buttons and drags its slider's thumb, and a page
// opening shows the volume stored.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/game_config.h"
#include "script/vm.h"
#include "support/dejavu_font.h"
#include "support/demo_game.h"
#include "support/demo_game_canvas.h"
#include "support/demo_game_gui.h"
#include "support/scoped_env.h"
#include "support/world_kit/demo_level.h"
#include "support/world_kit/event_recorder.h"
#include "world/canvas/hud_pass.h"
#include "world/gui/gui_model.h"
#include "world/gui/gui_mouse.h"
#include "world/lib/interaction.h"
#include "world/lib/property_access.h"
#include "world/lib/static_array.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
namespace demo = testing::demo;

struct DemoMenu {
  testing::ScopedEnv font{"QV7_FONT", testing::kDejaVuSansPath};
  testing::MemoryVm built = testing::memory_vm(testing::shared_demo_game_files());
  ObjId page{};

  DemoMenu() {
    const script::SResult<void> loaded = testing::load_demo_level(built, testing::shared_demo_game_files());
    EXPECT_TRUE(loaded.ok()) << loaded.error().text();
  }
  script::Vm& vm() { return *built.vm; }
  World& world() { return world_of(vm()); }
  std::string name(std::optional<ObjId> id) {
    return id ? std::string(vm().db.name_text_or_bad(vm().db.objects.at(*id).name)) : "none";
  }
  Value get(ObjId object, std::string_view property) { return get_property(vm(), object, property); }
  std::string shown(ObjId object, std::string_view property) { return testing::show_value(vm(), get(object, property)); }
  std::string shown(const Value& value) { return testing::show_value(vm(), value); }
  std::vector<ObjId> controls(ObjId component) {
    std::vector<ObjId> out;
    const Value list = get(component, "Controls");
    for (const Value& v : list.as_array()) {
      if (const std::optional<ObjId> id = script::arg_object(v)) out.push_back(*id);
    }
    return out;
  }
  std::vector<float> bounds(ObjId component) {
    std::vector<float> out;
    for (std::int64_t i = 0; i < 4; ++i) out.push_back(script::arg_float(get_static_array_element(vm(), component, "Bounds", i)));
    return out;
  }
  // The slider of the page on top, and the pixels its thumb travels: its
  // drawn width less its height.
  ObjId top_slider() { return *script::arg_object(get(*top_menu_page(vm()), "MySlider")); }
  float thumb_travel(ObjId slider) {
    const std::vector<float> b = bounds(slider);
    return (b[2] - b[0]) - (b[3] - b[1]);
  }
  // The middle of the slider's thumb as the frame draws it: the tile after
  // the track's.
  std::optional<float> thumb_middle() {
    const std::vector<TileCommand> tiles = hud_post_render(vm(), 1280, 720);
    const auto track = std::find_if(tiles.begin(), tiles.end(),
                                    [&](const TileCommand& t) { return name(t.texture) == "QVTrack"; });
    if (track == tiles.end() || track + 1 == tiles.end()) return std::nullopt;
    return track[1].x + track[1].w / 2.0f;
  }
  // Presses at (x, y) and moves the pointer to each of `xs` in turn with
  // the button held.
  void press_and_drag(float x, float y, const std::vector<float>& xs) {
    gui_mouse_move(vm(), x, y);
    gui_mouse_button(vm(), true);
    for (const float to : xs) gui_mouse_move(vm(), to, y);
  }
  // Lets go of the button and answers the volume stored then, if any.
  std::optional<std::string> let_go_and_read_volume() {
    gui_mouse_button(vm(), false);
    for (const auto& [key, value] : core::settings_section_entries(world().config, "DemoMenu")) {
      if (key == "Volume") return value;
    }
    return std::nullopt;
  }
  std::size_t menu_stack_size() { return get(*world().gui_controller, "MenuStack").as_array().size(); }
  std::size_t log_lines_with(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(vm().script_log.begin(), vm().script_log.end(),
                                                  [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  }
};

std::vector<std::string> tile_names(DemoMenu& m, const std::vector<TileCommand>& tiles) {
  std::vector<std::string> names;
  for (const TileCommand& t : tiles) names.push_back(m.name(t.texture));
  return names;
}

TEST(DemoMenu, TheLevelLoadOpensThePageWithLiveControlsThatTheFramePassDrawsAfterTheHud) {
  DemoMenu m;
  const std::optional<ObjId> page = top_menu_page(m.vm());
  ASSERT_EQ(m.name(page), demo::kFrontendPage);
  ASSERT_TRUE(m.vm().db.objects.at(*page).is_live());
  const std::vector<ObjId> controls = m.controls(*page);
  std::vector<std::string> names;
  for (const ObjId c : controls) names.push_back(m.name(c));
  EXPECT_EQ(names, (std::vector<std::string>{std::string(demo::kMenuBackground), std::string(demo::kMenuTitle),
                                             std::string(demo::kStartButton), std::string(demo::kVolumeSlider),
                                             std::string(demo::kDetailCombo), std::string(demo::kQuitButton)}));
  // Live copies owned by the page, their handlers re-pointed at it.
  for (const ObjId c : controls) {
    EXPECT_EQ(m.shown(c, "Outer"), m.shown(Value::of_object(*page))) << m.name(c);
    EXPECT_TRUE(m.vm().db.objects.at(c).is_live()) << m.name(c);
  }
  EXPECT_EQ(m.shown(*page, "MySlider"), m.shown(Value::of_object(controls[3])));
  EXPECT_EQ(m.shown(controls[2], "__OnClick__Delegate"),
            m.shown(Value::of_delegate(*page, m.vm().db.intern_name("StartClicked"))));
  EXPECT_EQ(m.shown(controls[3], "__OnMousePressed__Delegate"),
            m.shown(Value::of_delegate(*page, m.vm().db.intern_name("SliderPressed"))));
  EXPECT_EQ(m.shown(controls[3], "__OnCapturedMouseMove__Delegate"),
            m.shown(Value::of_delegate(*page, m.vm().db.intern_name("SliderDragged"))));

  const std::optional<ObjId> hud = script::arg_object(get_property(m.vm(), *m.world().player_controller, "myHUD"));
  ASSERT_TRUE(hud);
  const std::vector<TileCommand> tiles = hud_post_render(m.vm(), 1280, 720);
  EXPECT_EQ(m.world().error_log, std::vector<std::string>{});
  EXPECT_EQ(script::arg_float(m.get(*hud, "fScaleX")), 1.0f);
  // The HUD's title first, then the menu.
  ASSERT_FALSE(tiles.empty());
  EXPECT_EQ(tiles.front().x, demo::kHudLeft);
  EXPECT_EQ(tiles.front().y, demo::kHudTop);
  const std::vector<std::string> drawn = tile_names(m, tiles);
  const auto panel = std::find(drawn.begin(), drawn.end(), "QVPanel");
  ASSERT_NE(panel, drawn.end());
  std::vector<std::string> menu(panel, drawn.end());
  std::vector<std::string> expected = {"QVPanel"};
  expected.insert(expected.end(), demo::kMenuTitleText.size(), std::string(demo::kDemoFontPage));
  expected.emplace_back("QVButtonIdle");
  expected.insert(expected.end(), demo::kStartCaption.size(), std::string(demo::kDemoFontPage));
  expected.insert(expected.end(), {"QVTrack", "QVButtonIdle"});
  // The combo box's edit box with its choice (its list box is hidden).
  expected.emplace_back("QVButtonIdle");
  expected.insert(expected.end(), demo::kDetailLevels[demo::kDetailChosen].size(), std::string(demo::kDemoFontPage));
  expected.emplace_back("QVButtonIdle");
  expected.insert(expected.end(), demo::kQuitCaption.size(), std::string(demo::kDemoFontPage));
  EXPECT_EQ(menu, expected);
  // Every control's Bounds, as fractions of 1280 by 720 or pixels.
  const std::vector<std::vector<float>> bounds = {
      {1280 * demo::kMenuLeft, 720 * demo::kMenuTop, 1280 * (demo::kMenuLeft + demo::kMenuWidth),
       720 * (demo::kMenuTop + demo::kMenuHeight)},
      {1280 * demo::kPartLeft, 720 * demo::kTitleTop, 1280 * (demo::kPartLeft + demo::kPartWidth),
       720 * demo::kTitleTop + demo::kTitleHeight},
      {1280 * demo::kPartLeft, 720 * demo::kButtonTop, 1280 * (demo::kPartLeft + demo::kPartWidth),
       720 * demo::kButtonTop + demo::kButtonHeight},
      {1280 * demo::kPartLeft, 720 * demo::kSliderTop, 1280 * (demo::kPartLeft + demo::kPartWidth),
       720 * demo::kSliderTop + demo::kSliderHeight},
      {1280 * demo::kPartLeft, 720 * demo::kComboTop, 1280 * (demo::kPartLeft + demo::kPartWidth),
       720 * demo::kComboTop + demo::kComboHeight},
      {1280 * demo::kPartLeft, 720 * demo::kQuitTop, 1280 * (demo::kPartLeft + demo::kPartWidth),
       720 * demo::kQuitTop + demo::kButtonHeight},
  };
  ASSERT_EQ(controls.size(), bounds.size());
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const std::vector<float> got = m.bounds(controls[i]);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[k], bounds[i][k], 0.01f) << names[i] << " " << k;
  }
}

// Start gives the player the pawn's eyes (its ViewTarget, the pawn out of
// the picture but not out of sight) and closes the page; ShowMenu (Escape) brings a new one, whose slider
// the mouse drags.
TEST(DemoMenu, TheMouseClicksStartOnceAndDragsTheSliderOfTheMenuShowMenuBringsBack) {
  DemoMenu m;
  const std::optional<ObjId> page = top_menu_page(m.vm());
  ASSERT_TRUE(page);
  const std::vector<ObjId> controls = m.controls(*page);
  ASSERT_EQ(controls.size(), 6u);
  const ObjId button = controls[2];
  (void)hud_post_render(m.vm(), 1280, 720);

  const std::vector<float> b = m.bounds(button);
  const float x = (b[0] + b[2]) / 2.0f;
  const float y = (b[1] + b[3]) / 2.0f;
  gui_mouse_move(m.vm(), x, y);
  EXPECT_EQ(m.shown(*m.world().gui_controller, "ActiveControl"), m.shown(Value::of_object(button)));
  EXPECT_EQ(script::arg_int(m.get(button, "MenuState")), 1);
  gui_mouse_button(m.vm(), true);
  gui_mouse_button(m.vm(), false);
  EXPECT_EQ(m.log_lines_with(std::string(demo::kStartClickedLine) + "1"), 1u);
  EXPECT_EQ(m.log_lines_with(demo::kStartClickedLine), 1u);
  EXPECT_EQ(top_menu_page(m.vm()), std::nullopt);
  const ObjId controller = *m.world().player_controller;
  const Value pawn = m.get(controller, "Pawn");
  ASSERT_TRUE(script::arg_object(pawn));
  EXPECT_EQ(m.shown(controller, "ViewTarget"), m.shown(pawn));
  EXPECT_TRUE(script::arg_bool(m.get(*script::arg_object(pawn), "bSpecialHidden")));
  EXPECT_FALSE(script::arg_bool(m.get(*script::arg_object(pawn), "bHidden")));

  (void)call_event(m.vm(), controller, "ShowMenu");
  const std::optional<ObjId> again = top_menu_page(m.vm());
  ASSERT_EQ(m.name(again), demo::kFrontendPage);
  EXPECT_NE(again, page);
  // A page already up is not stacked again.
  (void)call_event(m.vm(), controller, "ShowMenu");
  EXPECT_EQ(top_menu_page(m.vm()), again);
  EXPECT_EQ(m.get(*m.world().gui_controller, "MenuStack").as_array().size(), 1u);
  const ObjId slider = m.controls(*again)[3];
  (void)hud_post_render(m.vm(), 1280, 720);

  const std::vector<float> s = m.bounds(slider);
  const float sx = (s[0] + s[2]) / 2.0f;
  const float sy = (s[1] + s[3]) / 2.0f;
  gui_mouse_move(m.vm(), sx, sy);
  gui_mouse_button(m.vm(), true);
  gui_mouse_move(m.vm(), sx + 20.0f, sy + 3.0f);
  // 20 pixels of the thumb's 261.6 of travel, of the range 0 to 100.
  EXPECT_FLOAT_EQ(m.thumb_travel(slider), 261.6f);
  const float dragged = script::arg_float(m.get(slider, "Value"));
  EXPECT_NEAR(dragged, demo::kSliderStart + 20.0f * 100.0f / 261.6f, 1e-4f);
  EXPECT_EQ(m.world().error_log, std::vector<std::string>{});
  // Letting go stores the value under the slider's IniOption, through the
  // console; the game in memory has no folder to save it in.
  const std::uint32_t changes = m.world().config.change_counter;
  gui_mouse_button(m.vm(), false);
  EXPECT_EQ(m.world().config.change_counter, changes + 1);
  EXPECT_EQ(core::settings_section_entries(m.world().config, "DemoMenu"),
            (std::vector<std::pair<std::string, std::string>>{{"Volume", "57.645260"}}));
  ASSERT_EQ(m.world().error_log.size(), 1u);
  EXPECT_TRUE(m.world().error_log[0].starts_with("settings: cannot save: ")) << m.world().error_log[0];

  // The next page shows the stored value, not its template's 50.
  (void)call_event(m.vm(), *m.world().gui_controller, "CloseMenu", {Value::of_bool(false)});
  ASSERT_EQ(top_menu_page(m.vm()), std::nullopt);
  (void)call_event(m.vm(), controller, "ShowMenu");
  ASSERT_TRUE(top_menu_page(m.vm()));
  EXPECT_NE(m.top_slider(), slider);
  EXPECT_EQ(script::arg_float(m.get(m.top_slider(), "Value")), dragged);
  EXPECT_EQ(m.world().error_log.size(), 1u);
}

// A page opening reads the volume stored under its slider's IniOption; no
// setting, or an empty one, leaves the slider at 50. The value is held
// within the slider's range, and a text that is no number reads as 0.
TEST(DemoMenu, ThePageOpensWithTheStoredVolume) {
  struct Case {
    std::optional<std::string> stored;
    float shown;
  };
  const Case cases[] = {
      {std::nullopt, demo::kSliderStart}, {"85", 85.0f},   {"12.5", 12.5f},           {" 70 ", 70.0f},
      {"", demo::kSliderStart},           {"150", 100.0f}, {"-20", demo::kSliderMin}, {"loud", 0.0f},
  };
  DemoMenu m;
  for (const Case& c : cases) {
    const std::string label = c.stored ? "'" + *c.stored + "'" : "nothing stored";
    // The game in memory has no folder to save in; the value is set anyway.
    if (c.stored) (void)core::config_set_and_save(m.world().config, "DemoMenu", "Volume", *c.stored);
    EXPECT_TRUE(open_menu(m.vm(), demo::kFrontendPagePath)) << label;
    EXPECT_EQ(script::arg_float(m.get(m.top_slider(), "Value")), c.shown) << label;
  }
  EXPECT_EQ(m.world().error_log, std::vector<std::string>{});
}

// OpenMenu answers whether it made a page: each of the demo's pages is
// stacked, any other class (or none) leaves the stack as it was.
TEST(DemoMenu, OpenMenuAnswersWhetherItMadeAPage) {
  const struct {
    std::string_view menu;
    bool opened;
  } cases[] = {
      {demo::kFrontendPagePath, true}, {demo::kExitPagePath, true}, {demo::kTravelPagePath, true},
      {"No.Such", false},              {"", false},                 {"QGame.QVPageFrontendX", false},
  };
  DemoMenu m;
  for (const auto& c : cases) {
    const std::size_t before = m.menu_stack_size();
    const std::optional<ObjId> top = top_menu_page(m.vm());
    const std::size_t asked = m.log_lines_with("DemoGUIController.OpenMenu ");
    EXPECT_EQ(open_menu(m.vm(), c.menu), c.opened) << c.menu;
    // The answer is the script's: its OpenMenu ran.
    EXPECT_EQ(m.log_lines_with("DemoGUIController.OpenMenu "), asked + 1) << c.menu;
    EXPECT_EQ(m.menu_stack_size(), before + (c.opened ? 1 : 0)) << c.menu;
    if (!c.opened) {
      EXPECT_EQ(top_menu_page(m.vm()), top) << c.menu;
    }
  }
  EXPECT_EQ(m.world().error_log, std::vector<std::string>{});
}

// The thumb stays under the pointer: a drag pressed on the thumb sets the
// value from the pointer's way since the press, the pixels over the
// thumb's travel, of the range, so the thumb drawn next is centred under
// the pointer. Past an end it stops there, and once the pointer is back
// within the travel the thumb is under it again, however far past either
// end it went. Letting go stores what the slider holds.
TEST(DemoMenu, TheSliderThumbStaysUnderThePointerAndStopsAtEitherEnd) {
  // The thumb starts in the middle of its 261.6 pixels of travel.
  constexpr float half = 130.8f;
  struct Case {
    std::vector<float> moves;  // pixels to the right, one captured move each
    float offset;              // where the thumb's middle ends, from where it began
  };
  const Case cases[] = {
      {{20.0f}, 20.0f},
      {{70.0f}, 70.0f},
      {{-70.0f}, -70.0f},
      {{30.0f, 45.5f, -10.0f}, 65.5f},
      {{half}, half},
      {{200.0f}, half},
      {{-200.0f}, -half},
      // Back, but not yet within the travel: still at the end.
      {{200.0f, -40.0f}, half},
      // Past an end and back: under the pointer again.
      {{200.0f, -100.0f}, 100.0f},
      {{-150.0f, 30.0f}, -120.0f},
      {{200.0f, -200.0f}, 0.0f},
      // Past both ends in one drag, and back.
      {{-300.0f, 600.0f, -250.0f}, 50.0f},
      {{250.0f, -500.0f}, -half},
  };
  DemoMenu m;
  const std::optional<ObjId> page = top_menu_page(m.vm());
  ASSERT_TRUE(page);
  const ObjId slider = m.controls(*page)[3];
  ASSERT_EQ(m.name(slider), demo::kVolumeSlider);
  EXPECT_EQ(script::arg_float(m.get(slider, "MinValue")), demo::kSliderMin);
  EXPECT_EQ(script::arg_float(m.get(slider, "MaxValue")), demo::kSliderMax);
  (void)hud_post_render(m.vm(), 1280, 720);
  ASSERT_FLOAT_EQ(m.thumb_travel(slider), 2.0f * half);
  const std::vector<float> s = m.bounds(slider);
  const float sx = (s[0] + s[2]) / 2.0f;
  const float sy = (s[1] + s[3]) / 2.0f;
  for (const Case& c : cases) {
    const std::string label = fmt::format("moves {}", fmt::join(c.moves, ", "));
    set_property(m.vm(), slider, "Value", Value::of_float(demo::kSliderStart));
    ASSERT_NEAR(m.thumb_middle().value_or(0.0f), sx, 0.01f) << label;
    std::vector<float> xs;
    float x = sx;
    for (const float move : c.moves) xs.push_back(x += move);
    m.press_and_drag(sx, sy, xs);
    const float value = script::arg_float(m.get(slider, "Value"));
    EXPECT_NEAR(value, demo::kSliderStart + c.offset * 100.0f / (2.0f * half), 1e-3f) << label;
    EXPECT_NEAR(m.thumb_middle().value_or(0.0f), sx + c.offset, 0.01f) << label;
    if (std::abs(x - sx) <= half) {
      EXPECT_NEAR(m.thumb_middle().value_or(0.0f), x, 0.01f) << label;
    }
    const std::optional<std::string> stored = m.let_go_and_read_volume();
    ASSERT_TRUE(stored) << label;
    EXPECT_EQ(std::stof(*stored), value) << label << " " << *stored;
  }
  // The game in memory has no folder to save in: each letting go says so,
  // and nothing else went wrong.
  for (const std::string& line : m.world().error_log) EXPECT_TRUE(line.starts_with("settings: cannot save: ")) << line;
}

// Pressed on the thumb at 50, 0.2 pixels right of its middle: a drag that
// goes past an end and comes back to where it pressed stores 50 again, and
// one within the travel stores the value at the press moved by the
// pointer's way, 49 pixels of 261.6, of the range 0 to 100.
TEST(DemoMenu, ASliderDragBackFromPastAnEndStoresWhereThePointerIs) {
  const struct {
    std::vector<float> xs;  // where the pointer moves with the button held
    std::string_view stored;
  } cases[] = {
      {{800.0f, 1101.0f}, "50.000000"},
      {{1270.0f, 1101.0f}, "50.000000"},
      {{1270.0f, 800.0f, 1101.0f}, "50.000000"},
      {{1150.0f}, "68.730888"},
  };
  DemoMenu m;
  const ObjId slider = m.top_slider();
  (void)hud_post_render(m.vm(), 1280, 720);
  const std::vector<float> s = m.bounds(slider);
  const float sy = (s[1] + s[3]) / 2.0f;
  for (const auto& c : cases) {
    const std::string label = fmt::format("to {}", fmt::join(c.xs, ", "));
    set_property(m.vm(), slider, "Value", Value::of_float(demo::kSliderStart));
    m.press_and_drag(1101.0f, sy, c.xs);
    EXPECT_EQ(m.let_go_and_read_volume(), c.stored) << label;
  }
  // The last drag, as the script computes it in Float.
  EXPECT_EQ(script::arg_float(m.get(slider, "Value")), demo::kSliderStart + 49.0f * 100.0f / m.thumb_travel(slider));
}

// A slider no wider than it is high has no travel for its thumb: a drag
// leaves its value as it was.
TEST(DemoMenu, ASliderWithNoTravelKeepsItsValue) {
  DemoMenu m;
  const ObjId slider = m.top_slider();
  set_property(m.vm(), slider, "WinWidth", Value::of_float(demo::kSliderHeight));
  (void)hud_post_render(m.vm(), 1280, 720);
  ASSERT_EQ(m.thumb_travel(slider), 0.0f);
  const std::vector<float> s = m.bounds(slider);
  m.press_and_drag(s[0] + 1.0f, s[1] + 1.0f, {s[0] + 30.0f, s[0] - 30.0f, s[0] + 10.0f});
  EXPECT_EQ(script::arg_float(m.get(slider, "Value")), demo::kSliderStart);
  EXPECT_EQ(m.let_go_and_read_volume(), "50.000000");
}

TEST(DemoMenu, QuitOpensTheExitPageWhoseNoClosesIt) {
  DemoMenu m;
  const std::optional<ObjId> page = top_menu_page(m.vm());
  ASSERT_TRUE(page);
  EXPECT_EQ(m.shown(*page, "Controller"), m.shown(Value::of_object(m.world().gui_controller)));
  const std::vector<ObjId> controls = m.controls(*page);
  ASSERT_EQ(controls.size(), 6u);
  const auto click = [&](ObjId control) {
    (void)hud_post_render(m.vm(), 1280, 720);
    const std::vector<float> b = m.bounds(control);
    gui_mouse_move(m.vm(), (b[0] + b[2]) / 2.0f, (b[1] + b[3]) / 2.0f);
    gui_mouse_button(m.vm(), true);
    gui_mouse_button(m.vm(), false);
  };
  click(controls[5]);
  const std::optional<ObjId> exit = top_menu_page(m.vm());
  ASSERT_EQ(m.name(exit), demo::kExitPage);
  const std::optional<ObjId> no = script::arg_object(m.get(*exit, "btnNo"));
  ASSERT_TRUE(no);
  click(*no);
  EXPECT_EQ(top_menu_page(m.vm()), page);
  EXPECT_EQ(m.log_lines_with(demo::kExitNoLine), 1u);
  EXPECT_EQ(m.log_lines_with(demo::kCloseMenuLine), 1u);
  EXPECT_EQ(m.world().error_log, std::vector<std::string>{});
}

}  // namespace
}  // namespace qv7::world
