// The GUI and HUD reports and the GUI readers over one kit GUI: opening a
// page, the single click on the exit page, clicks, drags and menu keys, the
// HUD's item and tile groups, the multi-click form with a travel, the style
// and menu tree dump, the settings lines and the key events.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "report_gui.h"
#include "report_world.h"
#include "run/gui_readers.h"
#include "run/gui_reports.h"
#include "script/state.h"
#include "script/value_debug.h"
#include "support/scoped_env.h"
#include "tool_harness.h"
#include "script/vm.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;
using testing::lines_starting;


// Position x and the 20x5 size are fixed, so tests vary only what the reports sort and filter by:
// texture, y, style and color. The color's top byte is its alpha, so the default reads as 255 and
// 0x80FFFFFF as 128.
world::TileCommand tile(std::optional<ObjId> texture, float y, std::uint8_t style = 0, std::uint32_t color = 0xFFFFFFFFu) {
  world::TileCommand t;
  t.texture = texture;
  t.x = 10;
  t.y = y;
  t.w = 20;
  t.h = 5;
  t.style = style;
  t.color = color;
  return t;
}

// The report takes its orders from the QV7_ switches, so a test must have its ReportSwitches in
// place before this call and keep it alive through it.
std::string open_page_text(ReportGui& r) {
  std::ostringstream out;
  report_open_page(r.vm(), r.player, out);
  return out.str();
}

// QV7_OPEN_PAGE gates the whole report: with only the click and key switches set, no page opens
// and no click or key runs.
TEST(OpenPageReport, UnsetPrintsNothing) {
  ReportGui r;
  ReportSwitches switches({{"QV7_CLICK", "1,2"}, {"QV7_MENU_KEYS", "27"}});
  EXPECT_EQ(open_page_text(r), "");
  EXPECT_TRUE(r.calls({"OpenMenu"}).empty());
}

// The value ShowMenu is not taken as a page class: it calls the player's own event. "opened" tells
// that the call went through, not that a page came up, which is why it reads true beside "menu up
// false". The error log is printed newest first.
TEST(OpenPageReport, ShowMenuCallsThePlayersEventAndCountsAsOpened) {
  ReportGui r;
  ReportSwitches switches({{"QV7_OPEN_PAGE", "ShowMenu"}});
  r.g.w.set(r.player, "strGameMenu", Value::of_str("QGame.QVPageFrontend"));
  r.g.world().error_log = {"first", "second"};
  EXPECT_EQ(open_page_text(r),
            "  strGameMenu=Str(\"QGame.QVPageFrontend\") save=Str(\"\")\n"
            "  opened ShowMenu: true, menu up false\n"
            "    error: second\n"
            "    error: first\n");
  EXPECT_EQ(r.calls({"ShowMenu"}), Lines{"Player0.ShowMenu()"});
}

TEST(OpenPageReport, OpensTheClassListsTilesAndPressesTheMenuKeys) {
  ReportGui r;
  // Keys may carry spaces or a plus sign. Pieces that are no number or don't fit a byte (300, -1,
  // x) are passed over, which leaves 27, 13 and 9.
  ReportSwitches switches({{"QV7_OPEN_PAGE", "QGame.QVPageFrontend"},
                           {"QV7_TILES", ""},
                           {"QV7_MENU_KEYS", "27, 13,+9,300,-1,x"}});
  const ObjId bar = r.texture("Bar");
  // Coordinates are rounded to whole numbers with exact halves going to the even one: 12.5 prints
  // as 12 here, while 699.5 prints as 700 in the clicks test below. A tile without a texture
  // prints an empty name.
  r.hud_tiles = {tile(bar, 12.5f), tile(std::nullopt, 40)};
  for (int i = 0; i < 7; ++i) r.g.world().error_log.push_back("line " + std::to_string(i));
  const std::string text = open_page_text(r);
  EXPECT_EQ(lines_starting(text, "  tile"), (Lines{"  tile Bar at (10,12) 20x5", "  tile  at (10,40) 20x5"}));
  EXPECT_EQ(lines_starting(text, "  opened"), Lines{"  opened QGame.QVPageFrontend: true, menu up true"});
  EXPECT_EQ(lines_starting(text, "  key"),
            (Lines{"  key 27: menu up true", "  key 13: menu up true", "  key 9: menu up true"}));
  EXPECT_EQ(lines_starting(text, "    error"), (Lines{"    error: line 6", "    error: line 5", "    error: line 4",
                                                       "    error: line 3", "    error: line 2"}));
  // Each key is a press and a release to the page's OnKeyEvent.
  EXPECT_EQ(r.calls({"OnKeyEvent"}).size(), 6u);
}

TEST(OpenPageReport, SingleClickOpensTheExitPageAndClicksIt) {
  ReportGui r;
  // The point lies on the exit page's No button, so the click shows up as No0.OnClick with the
  // button itself as the sender.
  ReportSwitches switches({{"QV7_OPEN_PAGE", "QGame.QVPageFrontend"}, {"QV7_CLICK", "650,320"}});
  const std::string text = open_page_text(r);
  EXPECT_EQ(lines_starting(text, "  btn"), (Lines{"  btnYes = Some(\"Yes0\")", "  btnNo = Some(\"No0\")"}));
  EXPECT_EQ(lines_starting(text, "  lblMsg"), Lines{"  lblMsg = Some(\"Msg0\")"});
  const Lines before = lines_starting(text, "  before click: ");
  ASSERT_EQ(before.size(), 2u);  // the two pages, not their controls
  // Pages are listed from the bottom of the stack up: the menu opened first, then the exit page
  // that the single click put on top of it.
  EXPECT_TRUE(before[0].starts_with("  before click: Menu0 (GUIPage) vis=true bound=false")) << before[0];
  EXPECT_TRUE(before[1].starts_with("  before click: Exit0 (QVPageExit)")) << before[1];
  EXPECT_EQ(lines_starting(text, "  after click: ").size(), 2u);
  EXPECT_EQ(r.calls({"OnClick"}), Lines{"No0.OnClick(No0)"});
  // The single click leaves its call trace filter set on the machine; the click sequence further
  // down ends with none.
  EXPECT_EQ(r.vm().trace_filter(), std::optional<std::string>("page"));
}

// A space after the comma, a missing number, a third number or an empty value each turn the single
// click off. The requested page still opens, and the one OpenMenu call shows that the exit page
// does not.
TEST(OpenPageReport, SingleClickNeedsExactlyTwoUntrimmedNumbers) {
  for (const char* value : {"650, 320", "650", "650,320,1", ""}) {
    ReportGui r;
    ReportSwitches switches({{"QV7_OPEN_PAGE", "QGame.QVPageFrontend"}, {"QV7_CLICK", value}});
    const std::string text = open_page_text(r);
    EXPECT_EQ(lines_starting(text, "  before click").size(), 0u) << value;
    EXPECT_EQ(r.calls({"OpenMenu"}).size(), 1u) << value;
  }
}

TEST(OpenPageReport, ClicksSkipBadPiecesAndListTheTileBand) {
  ReportGui r;
  // Pieces are split at semicolons. Parts that are no number are dropped first, and exactly two
  // numbers must remain: " 150,x,320" becomes 150,320 and clicks, while "1,2,3" keeps three and is
  // skipped. The click line repeats the piece as written, hence the double space before the second
  // one.
  ReportSwitches switches({{"QV7_OPEN_PAGE", "QGame.QVPageFrontend"},
                           {"QV7_TILES", ""},
                           {"QV7_CLICKS", "150, 320;;1,2,3; 150,x,320"}});
  const ObjId bar = r.texture("Bar");
  // These values sit on the edges of the listed band: y 230 and 700 are out, 231 and 699.5 are in.
  // The tile at 300 is inside but has no texture, so it is not listed either. The "5 tiles" count
  // still covers them all.
  r.hud_tiles = {tile(bar, 230), tile(bar, 231), tile(std::nullopt, 300), tile(bar, 699.5f), tile(bar, 700)};
  // Each click that reaches the button raises the settings counter, so v1 and then v2 prove that
  // two clicks landed and that each line is printed after its own click.
  r.g.w.on("GUIComponent.OnClick", {.run = [](script::Vm& vm, std::optional<ObjId>, std::span<Value>) {
             ++world::world_of(vm).config.change_counter;
             return script::NativeResult(Value::of_bool(true));
           }});
  const std::string text = open_page_text(r);
  EXPECT_EQ(lines_starting(text, "  click"),
            (Lines{"  click 150, 320: 5 tiles, settings v1", "  click  150,x,320: 5 tiles, settings v2"}));
  EXPECT_EQ(lines_starting(text, "    tile"),
            (Lines{"    tile Bar at (10,231) 20x5", "    tile Bar at (10,700) 20x5", "    tile Bar at (10,231) 20x5",
                   "    tile Bar at (10,700) 20x5"}));
}

TEST(OpenPageReport, DragMovesTheSliderAndDumpsTheSettings) {
  ReportGui r;
  // Both points lie inside the slider's bounds, 200 to 500 across and 400 to 420 down. Spaces
  // around the ">" and after a comma are accepted here, unlike in the single click.
  ReportSwitches switches({{"QV7_OPEN_PAGE", "QGame.QVPageFrontend"},
                           {"QV7_DRAG", "210,410 > 400, 410"},
                           {"QV7_DUMP_GUI", ""}});
  // Counting captured moves in the settings counter makes them visible in the drag line.
  r.g.w.on("GUIComponent.OnCapturedMouseMove", {.run = [](script::Vm& vm, std::optional<ObjId>, std::span<Value>) {
             ++world::world_of(vm).config.change_counter;
             return script::NativeResult(Value::of_bool(true));
           }});
  const std::string text = open_page_text(r);
  // The slider takes the press point, then the move: two captured moves.
  EXPECT_EQ(lines_starting(text, "  drag"), Lines{"  drag 210,410 > 400, 410: settings v2"});
  // Children are indented two more spaces than their parent, and sliders and combo boxes add a
  // detail line one step deeper. The combo box has no list box attached in this test, so its index
  // and text read None.
  EXPECT_EQ(lines_starting(text, "  gui "),
            (Lines{"  gui Menu0 (GUIPage) vis=true bound=false win=[0.000, 0.000, 1280.000, 720.000] bounds=[0, 0, 1280, 720]",
                   "  gui   Button0 (GUIButton) vis=true bound=false win=[100.000, 300.000, 200.000, 40.000] "
                   "bounds=[100, 300, 300, 340]",
                   "  gui   Slider0 (GUISlider) vis=true bound=false win=[200.000, 400.000, 300.000, 20.000] "
                   "bounds=[200, 400, 500, 420]",
                   "  gui     slider min/max/value=[0.000, 100.000, 0.000] ini=Demo.Volume",
                   "  gui   Combo0 (GUIComboBox) vis=true bound=false win=[200.000, 500.000, 300.000, 20.000] "
                   "bounds=[200, 500, 500, 520]",
                   "  gui     combo index=None text=None items=[]"}));
}

TEST(OpenPageReport, DragNeedsTwoPointsOfTwoNumbers) {
  // In turn: no second point, a second point with only one number, and three points. Each drops
  // the whole drag rather than using the part that could be read.
  for (const char* value : {"210,410", "210,410>400", "1,2>3,4>5,6"}) {
    ReportGui r;
    ReportSwitches switches({{"QV7_OPEN_PAGE", "QGame.QVPageFrontend"}, {"QV7_DRAG", value}});
    EXPECT_EQ(lines_starting(open_page_text(r), "  drag").size(), 0u) << value;
  }
}

TEST(HudReport, ItemsGroupsAndLogLines) {
  ReportGui r;
  ReportSwitches switches({{"QV7_HUD_DEBUG", "1"}});
  const ObjId shown = r.g.w.add_object("HudItem", "Item0");
  testing::enter_state(r.g.w, shown, "HudItem", "Shown");
  // Only the object yields an item line; the empty reference and the integer are skipped without
  // ending the list.
  r.g.w.set(r.hud, "HudItems", Value::of_array({Value::of_object(shown), Value::none_object(), Value::of_int(3)}));
  // 26 named keys and one without a texture: the key "None ..." sorts
  // first, and only 25 keys are printed.
  for (int i = 0; i < 26; ++i) {
    const char name[] = {'t', static_cast<char>('a' + i), '\0'};
    r.hud_tiles.push_back(tile(r.texture(name), 10));
  }
  // Tiles are grouped by texture, style and alpha, not by position, so this one at y 20 raises the
  // count of "ta" to 2.
  r.hud_tiles.push_back(tile(r.hud_tiles[0].texture, 20));
  r.hud_tiles.push_back(tile(std::nullopt, 10, 1, 0x80FFFFFFu));
  for (int i = 0; i < 12; ++i) r.hud_log.push_back("drawn " + std::to_string(i));
  std::ostringstream out;
  report_hud_debug(r.vm(), r.player, out);
  const Lines lines = testing::text_lines(out.str());
  // One item line, the tile total, 25 groups and 10 log lines. The total is 26 + 1 + 1 = 28 tiles
  // in 27 groups; with None first, the 24 places left run from ta to tx, and ty and tz fall off.
  // Unlike the error log, the HUD log is cut to its first lines: 0 to 9 of 12.
  ASSERT_EQ(lines.size(), 1u + 1u + 25u + 10u);
  EXPECT_EQ(lines[0], "    item Some(\"HudItem\") state Some(\"Shown\")");
  EXPECT_EQ(lines[1], "  hud: 28 tiles");
  EXPECT_EQ(lines[2], "       1 None style 1 alpha 128");
  EXPECT_EQ(lines[3], "       2 ta style 0 alpha 255");
  EXPECT_EQ(lines[26], "       1 tx style 0 alpha 255");
  EXPECT_EQ(lines[27], "    log: drawn 0");
  EXPECT_EQ(lines[36], "    log: drawn 9");
}

// The sequence clicks on whatever pages are already stacked and opens none itself, so the caller
// pushes them first.
std::string click_sequence_text(ReportGui& r) {
  std::ostringstream out;
  run_click_sequence(r.vm(), out);
  return out.str();
}

TEST(ClickSequence, ClicksEachPieceWithTheExitControlsOfThePageOnTop) {
  ReportGui r;
  // Here a piece needs at least two numbers and the rest are ignored: " 150, x, 320, 9" clicks at
  // 150,320, though QV7_CLICKS would skip a piece with three numbers. "5" and the empty piece are
  // passed over, so two clicks run.
  ReportSwitches switches({{"QV7_CLICK", "650 ,320;5;; 150, x, 320, 9"}, {"QV7_TRACE_CALLS", ""}});
  r.g.push_page(r.menu);
  r.g.push_page(r.exit);
  const std::uint64_t frames = r.g.world().frame_count;
  const std::string text = click_sequence_text(r);
  EXPECT_EQ(lines_starting(text, "  btnNo"), (Lines{"  btnNo = Some(\"No0\")", "  btnNo = Some(\"No0\")"}));
  EXPECT_EQ(lines_starting(text, "  before click: ").size(), 4u);
  EXPECT_EQ(lines_starting(text, "  after click").size(), 0u);
  // This line comes once for the whole sequence, not once for each click.
  EXPECT_EQ(lines_starting(text, "    active control after click: "),
            Lines{"    active control after click: " + script::debug_text(r.g.w.get(r.g.controller, "ActiveControl"))});
  // The second click, at 150,320, lies over the menu's button, but the exit page is on top and the
  // button gets no click.
  EXPECT_EQ(r.calls({"OnClick"}), Lines{"No0.OnClick(No0)"});
  // Each click is followed by 30 ticks, so two clicks make 60.
  EXPECT_EQ(r.g.world().frame_count - frames, 60u);
  EXPECT_EQ(r.vm().trace_filter(), std::nullopt);
}

TEST(ClickSequence, ATravelTakenByAClickAddsTheAfterTravelTicks) {
  const struct {
    const char* after_travel;  // nullptr: unset
    // A click costs 30 ticks, and a travel adds 120 unless QV7_AFTER_TRAVEL gives another number:
    // 30 + 120 = 150, 30 + 0 = 30, 30 + 5 = 35. Text that is no number falls back to the 120.
    std::uint64_t ticks;
  } cases[] = {{nullptr, 150}, {"abc", 150}, {"0", 30}, {"+5", 35}};
  for (const auto& c : cases) {
    ReportGui r;
    ReportSwitches switches({{"QV7_CLICK", "150,320"}});
    // Filled only when the case has a value, and ended with the loop turn, so that one case's
    // setting does not reach the next.
    std::optional<testing::ScopedEnv> after;
    if (c.after_travel) after.emplace("QV7_AFTER_TRAVEL", c.after_travel);
    r.g.push_page(r.menu);
    r.g.w.on("GUIComponent.OnClick", {.run = [](script::Vm& vm, std::optional<ObjId>, std::span<Value>) {
               // The map does not exist, so the travel fails with one line, yet the ticks after it
               // still run.
               world::world_of(vm).pending_travel = "Nowhere";
               return script::NativeResult(Value::of_bool(true));
             }});
    const std::uint64_t frames = r.g.world().frame_count;
    const std::string text = click_sequence_text(r);
    EXPECT_EQ(lines_starting(text, "travel to Nowhere failed").size(), 1u) << text;
    EXPECT_EQ(r.g.world().frame_count - frames, c.ticks) << (c.after_travel ? c.after_travel : "unset");
  }
}

TEST(ClickSequence, UnsetOrWithoutAControllerPrintsNoActiveControl) {
  ReportGui r;
  {
    ReportSwitches switches;
    EXPECT_EQ(click_sequence_text(r), "");
  }
  // The value holds no click to run, so the active control line would be the only output; without
  // a controller even that is left out.
  ReportSwitches switches({{"QV7_CLICK", "x"}});
  r.g.world().gui_controller.reset();
  EXPECT_EQ(click_sequence_text(r), "");
}

std::string gui_debug_text(ReportGui& r) {
  std::ostringstream out;
  report_gui_debug(r.vm(), out);
  return out.str();
}

TEST(GuiDebugReport, TheButtonStyleAndTheMenuTree) {
  ReportGui r;
  ReportSwitches switches({{"QV7_GUI_DEBUG", "1"}});
  const ObjId plain = r.g.w.add_object("GUIStyles", "Plain");
  r.g.w.set(plain, "KeyName", Value::of_str("Plain"));
  const ObjId solid = r.g.w.add_object("GUIStyles", "Solid");
  r.g.w.set(solid, "KeyName", Value::of_str("QVSolidBoxFE"));
  const ObjId font = r.g.w.add_object("Font", "Big");
  r.g.set_element(solid, "Fonts", 1, Value::of_object(font));
  r.g.set_element(solid, "FontNames", 0, Value::of_str("Menu \"A\""));
  // The style is found by its KeyName, not by its object name or place: the empty entry and Plain
  // are passed over, and Solid is printed under QVSolidBoxFE.
  r.g.w.set(r.g.controller, "StyleStack",
            Value::of_array({Value::none_object(), Value::of_object(plain), Value::of_object(solid)}));
  r.g.push_page(r.menu);
  r.g.w.set(r.button, "Caption", Value::of_str("Start"));
  r.g.w.set(r.button, "Style", Value::of_object(plain));
  // Fonts and font names print as five slots each, with empty ones as "" and quotes escaped.
  // Caption appears only for the button that was given one, and the button's Style is not part of
  // the dump.
  EXPECT_EQ(gui_debug_text(r),
            "    style QVSolidBoxFE: fonts [\"\", \"Big\", \"\", \"\", \"\"] names [\"Menu \\\"A\\\"\", \"\", \"\", \"\", \"\"]\n"
            "    GUIPage WinLeft=Float(0.0) WinTop=Float(0.0) MenuState=Byte(0) bAcceptsInput=Bool(false) "
            "RenderWeight=Float(0.0) __OnClick__Delegate=Delegate(None, Name(0))\n"
            "      GUIButton WinLeft=Float(100.0) WinTop=Float(300.0) Caption=Str(\"Start\") MenuState=Byte(0) "
            "bAcceptsInput=Bool(true) RenderWeight=Float(0.0) __OnClick__Delegate=Delegate(None, Name(0))\n"
            "      GUISlider WinLeft=Float(200.0) WinTop=Float(400.0) MenuState=Byte(0) bAcceptsInput=Bool(true) "
            "RenderWeight=Float(0.0) __OnClick__Delegate=Delegate(None, Name(0))\n"
            "      GUIComboBox WinLeft=Float(200.0) WinTop=Float(500.0) MenuState=Byte(0) bAcceptsInput=Bool(false) "
            "RenderWeight=Float(0.0) __OnClick__Delegate=Delegate(None, Name(0))\n");
}

TEST(GuiDebugReport, NoStyleLineBeyondTheFirstFortyStyles) {
  ReportGui r;
  ReportSwitches switches({{"QV7_GUI_DEBUG", ""}});
  std::vector<Value> stack;
  // Forty fillers push the matching style to place 41, one past the search limit. No page is
  // pushed, so there is no tree either and the output is empty.
  for (int i = 0; i < 40; ++i) stack.push_back(Value::of_object(r.g.w.add_object("GUIStyles", "S" + std::to_string(i))));
  const ObjId solid = r.g.w.add_object("GUIStyles", "Solid");
  r.g.w.set(solid, "KeyName", Value::of_str("QVSolidBoxFE"));
  stack.push_back(Value::of_object(solid));
  r.g.w.set(r.g.controller, "StyleStack", Value::of_array(std::move(stack)));
  EXPECT_EQ(gui_debug_text(r), "");
}

// A page whose Controls lead back to itself: each walk lists a control once.
TEST(GuiWalks, ACyclicControlsTreeEnds) {
  ReportGui r;
  ReportSwitches switches({{"QV7_GUI_DEBUG", "1"}});
  const ObjId outer = r.g.component("GUIPage", "Outer");
  const ObjId inner = r.g.component("GUIPage", "Inner");
  r.g.add_child(outer, inner);
  r.g.add_child(inner, outer);
  // Together these make a loop through two pages and a page that holds itself, so a walk that did
  // not remember what it had visited would never end.
  r.g.add_child(inner, inner);
  r.g.push_page(outer);
  r.g.push_page(inner);
  const Lines dump = testing::text_lines(gui_debug_text(r));
  // Each stacked page starts a fresh walk: Outer lists itself and Inner, then Inner lists itself
  // and Outer, 2 x 2 lines.
  ASSERT_EQ(dump.size(), 4u);
  EXPECT_TRUE(dump[1].starts_with("      GUIPage")) << dump[1];
  EXPECT_TRUE(dump[3].starts_with("      GUIPage")) << dump[3];
  const Lines settings = menu_stack_settings(r.vm());
  ASSERT_EQ(settings.size(), 4u);
  EXPECT_TRUE(settings[0].starts_with("Outer ")) << settings[0];
  EXPECT_TRUE(settings[1].starts_with("  Inner ")) << settings[1];
  EXPECT_TRUE(settings[2].starts_with("Inner ")) << settings[2];
  EXPECT_TRUE(settings[3].starts_with("  Outer ")) << settings[3];
}

TEST(GuiWalks, SettingsLinesOfNestedSlidersAndComboBoxes) {
  ReportGui r;
  const ObjId page = r.g.component("GUIPage", "Page");
  const ObjId panel = r.g.component("GUIMultiComponent", "Panel");
  const ObjId group = r.g.component("GUIMultiComponent", "Group");
  const ObjId bare_slider = r.g.component("GUISlider", "Bare", {0.25f, 0, 1, 1});
  const ObjId list_box = r.g.component("GUIListBox", "ListBox");
  const ObjId list = r.g.component("GUIList", "List");
  const ObjId label = r.g.component("GUILabel", "NotAnEdit");
  // The combo box reaches its items through two links, its MyListBox and then that box's List,
  // where Index is kept too. Its text comes by way of Edit, which here holds a label: the text
  // reads Some("") rather than None.
  r.g.w.set(r.combo, "MyListBox", Value::of_object(list_box));
  r.g.w.set(r.combo, "Edit", Value::of_object(label));
  r.g.w.set(list_box, "List", Value::of_object(list));
  r.g.set_items(list, {"Low", "High \"x\""});
  r.g.w.set(list, "Index", Value::of_int(1));
  // Set directly so that an empty entry can come first; the walk must step over it and still find
  // the panel.
  r.g.w.set(page, "Controls", Value::of_array({Value::none_object(), Value::of_object(panel)}));
  r.g.add_child(panel, group);
  r.g.add_child(group, bare_slider);
  r.g.add_child(group, r.combo);
  r.g.push_page(page);
  // Combo0 has zero bounds here although its window is set, while the page opened in the drag test
  // shows them worked out. The settings lines report both as they stand.
  EXPECT_EQ(menu_stack_settings(r.vm()),
            (Lines{"Page (GUIPage) vis=true bound=false win=[0.000, 0.000, 0.000, 0.000] bounds=[0, 0, 0, 0]",
                   "  Panel (GUIMultiComponent) vis=true bound=false win=[0.000, 0.000, 0.000, 0.000] bounds=[0, 0, 0, 0]",
                   "    Group (GUIMultiComponent) vis=true bound=false win=[0.000, 0.000, 0.000, 0.000] "
                   "bounds=[0, 0, 0, 0]",
                   "      Bare (GUISlider) vis=true bound=false win=[0.250, 0.000, 1.000, 1.000] bounds=[0, 0, 0, 0]",
                   "        slider min/max/value=[0.000, 0.000, 0.000] ini=",
                   "      Combo0 (GUIComboBox) vis=true bound=false win=[200.000, 500.000, 300.000, 20.000] "
                   "bounds=[0, 0, 0, 0]",
                   "        combo index=Some(1) text=Some(\"\") items=[\"Low\", \"High \\\"x\\\"\"]"}));
}

TEST(GuiKeyEvent, TradePageEscapeAndTheKeyDelegate) {
  ReportGui r;
  EXPECT_FALSE(gui_key_event(r.vm(), kEscapeKey, kKeyPress, 0));  // no page
  r.g.push_page(r.trade);
  // On a trade page, pressing Escape acts as a click on its No button and counts as handled, so
  // the page's OnKeyEvent is not called.
  EXPECT_TRUE(gui_key_event(r.vm(), kEscapeKey, kKeyPress, 0));
  EXPECT_EQ(r.calls({"InternalOnClick", "OnKeyEvent"}), Lines{"Trade0.InternalOnClick(No0)"});
  r.g.w.clear_events();
  // Only the press is turned into a click: the release goes to OnKeyEvent with the key, the state
  // and the time passed in.
  EXPECT_FALSE(gui_key_event(r.vm(), kEscapeKey, kKeyRelease, 0.5f));
  EXPECT_EQ(r.calls({"InternalOnClick", "OnKeyEvent"}),
            Lines{"Trade0.OnKeyEvent(Byte(27), Byte(3), Float(0.5))"});

  // A script error in the click is logged with its source, but the key still counts as handled.
  r.g.w.on("TradePage.InternalOnClick", {.error = "no trade"});
  EXPECT_TRUE(gui_key_event(r.vm(), kEscapeKey, kKeyPress, 0));
  EXPECT_EQ(r.g.world().error_log, Lines{"trade page Escape: no trade"});

  // A trade page without the function still takes Escape, and logs nothing;
  // one without a No button passes it on.
  r.g.push_page(r.vendor);
  r.g.w.clear_events();
  EXPECT_TRUE(gui_key_event(r.vm(), kEscapeKey, kKeyPress, 0));
  EXPECT_TRUE(r.calls({"OnKeyEvent"}).empty());
  EXPECT_EQ(r.g.world().error_log.size(), 1u);
  // Without a No button there is nothing to click, so Escape goes to OnKeyEvent like other keys.
  // The check is on that call, so the result is discarded.
  r.g.w.set(r.vendor, "btnNo", Value::none_object());
  (void)gui_key_event(r.vm(), kEscapeKey, kKeyPress, 0);
  EXPECT_EQ(r.calls({"OnKeyEvent"}).size(), 1u);
}

TEST(GuiKeyEvent, TheDelegatesAnswerReadAsATruthValue) {
  const struct {
    Value answer;
    bool handled;
  } cases[] = {{Value::of_int(0), false}, {Value::of_float(1), false}, {Value::of_byte(1), true},
               {Value::of_bool(true), true}, {Value(), false}};
  for (const auto& c : cases) {
    ReportGui r;
    r.g.push_page(r.menu);
    r.g.w.on("GUIPage.OnKeyEvent", {.result = c.answer});
    EXPECT_EQ(gui_key_event(r.vm(), 13, kKeyPress, 0), c.handled) << script::debug_text(c.answer);
  }
}

}  // namespace
}  // namespace qv7::run
