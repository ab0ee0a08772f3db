// The demo game's front-end menu end to end: the level loaded as the
// programs load it opens the page, the frame pass draws it after the HUD,
// and the mouse clicks its buttons and drags its slider.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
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
  EXPECT_EQ(script::arg_float(m.get(slider, "Value")), demo::kSliderStart + 20.0f * demo::kSliderPerPixel);
  EXPECT_EQ(m.world().error_log, std::vector<std::string>{});
  // Letting go stores the value under the slider's IniOption, through the
  // console; the game in memory has no folder to save it in.
  const std::uint32_t changes = m.world().config.change_counter;
  gui_mouse_button(m.vm(), false);
  EXPECT_EQ(m.world().config.change_counter, changes + 1);
  EXPECT_EQ(core::settings_section_entries(m.world().config, "DemoMenu"),
            (std::vector<std::pair<std::string, std::string>>{{"Volume", "60.000000"}}));
  ASSERT_EQ(m.world().error_log.size(), 1u);
  EXPECT_TRUE(m.world().error_log[0].starts_with("settings: cannot save: ")) << m.world().error_log[0];
}

// The drag is relative: every captured move adds its pixels, and the
// page's script holds the sum within the slider's MinValue and MaxValue, so
// a move back from past an end turns the value at once. Letting go stores
// what the slider holds.
TEST(DemoMenu, TheSliderDraggedPastEitherEndStopsThere) {
  struct Case {
    std::vector<float> moves;  // pixels to the right, one captured move each
    float value;
    const char* stored;
  };
  const Case cases[] = {
      {{20.0f}, 60.0f, "60.000000"},
      {{100.0f}, demo::kSliderMax, "100.000000"},
      {{200.0f}, demo::kSliderMax, "100.000000"},
      {{-100.0f}, demo::kSliderMin, "0.000000"},
      {{-200.0f}, demo::kSliderMin, "0.000000"},
      {{200.0f, -40.0f}, 80.0f, "80.000000"},
      {{-150.0f, 30.0f}, 15.0f, "15.000000"},
  };
  DemoMenu m;
  const std::optional<ObjId> page = top_menu_page(m.vm());
  ASSERT_TRUE(page);
  const ObjId slider = m.controls(*page)[3];
  ASSERT_EQ(m.name(slider), demo::kVolumeSlider);
  EXPECT_EQ(script::arg_float(m.get(slider, "MinValue")), demo::kSliderMin);
  EXPECT_EQ(script::arg_float(m.get(slider, "MaxValue")), demo::kSliderMax);
  (void)hud_post_render(m.vm(), 1280, 720);
  const std::vector<float> s = m.bounds(slider);
  const float sx = (s[0] + s[2]) / 2.0f;
  const float sy = (s[1] + s[3]) / 2.0f;
  for (const Case& c : cases) {
    const std::string label = fmt::format("moves {}", fmt::join(c.moves, ", "));
    set_property(m.vm(), slider, "Value", Value::of_float(demo::kSliderStart));
    gui_mouse_move(m.vm(), sx, sy);
    gui_mouse_button(m.vm(), true);
    float x = sx;
    for (const float move : c.moves) gui_mouse_move(m.vm(), x += move, sy);
    EXPECT_EQ(script::arg_float(m.get(slider, "Value")), c.value) << label;
    gui_mouse_button(m.vm(), false);
    EXPECT_EQ(core::settings_section_entries(m.world().config, "DemoMenu"),
              (std::vector<std::pair<std::string, std::string>>{{"Volume", c.stored}}))
        << label;
  }
  // The game in memory has no folder to save in: each letting go says so,
  // and nothing else went wrong.
  for (const std::string& line : m.world().error_log) EXPECT_TRUE(line.starts_with("settings: cannot save: ")) << line;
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
