/*
 * Drives the GUI mouse entry points against small pages and checks the control states, the active
 * control and the script events that follow. A move stores the pointer and settles which control
 * is active; a press or release then acts on that control, so tests that need one move first or
 * set ActiveControl themselves. MenuState carries the outcome from call to call: here 0 is idle, 1
 * is under the pointer and 3 is pressed. ButtonPage supplies a page with one control, and
 * ComboPage adds an open combo box to it.
 */
#include "world/gui/gui_mouse.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "support/float_specials.h"
#include "support/world_kit/gui_kit.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::GuiWorld;
using Lines = std::vector<std::string>;

// A page with one button at (10, 10)-(50, 30) that takes input.
struct ButtonPage {
  GuiWorld g;
  ObjId page{};
  ObjId button{};

  // The class can be swapped for a slider or a list, but the object keeps the name "Button", so
  // the expected event lines start with "Button." whatever its class.
  explicit ButtonPage(std::string_view button_class = "GUIButton") {
    page = g.component("GUIPage", "Page");
    button = g.component(button_class, "Button");
    g.set_bounds(page, 0, 0, 100, 100);
    g.set_bounds(button, 10, 10, 50, 30);
    // Only the button is marked as taking input; the page is left as made, so a point on its empty
    // area finds no control.
    g.w.set(button, "bAcceptsInput", Value::of_bool(true));
    g.add_child(page, button);
    g.push_page(page);
  }
  std::uint8_t state(ObjId c) { return g.w.get(c, "MenuState").as_byte(); }
  std::string active() { return g.name(g.w.get(g.controller, "ActiveControl").as_object()); }
  // Events with other names are filtered out, so a delegate that a test wants to see has to be
  // listed here.
  Lines delegates() {
    return g.events_named({"OnMousePressed", "OnMouseRelease", "OnClick", "OnChange", "OnCapturedMouseMove",
                           "HideListBox"});
  }
};

TEST(GuiMouse, MovesAreStoredEvenWithoutAMenu) {
  GuiWorld g;
  gui_mouse_move(g.vm(), 12.5f, -3.0f);
  EXPECT_EQ(g.w.get(g.controller, "MouseX").as_float(), 12.5f);
  EXPECT_EQ(g.w.get(g.controller, "MouseY").as_float(), -3.0f);
  EXPECT_EQ(top_menu_page(g.vm()), std::nullopt);
  // The stack now has an entry, but the entry holds no object, and that counts as having no top
  // page.
  g.w.set(g.controller, "MenuStack", Value::of_array({Value::none_object()}));
  EXPECT_EQ(top_menu_page(g.vm()), std::nullopt);
  gui_mouse_button(g.vm(), true);
  gui_mouse_button(g.vm(), false);
  EXPECT_TRUE(g.w.events().empty());
  // With no controller in the world the next move has nowhere to store its point, so MouseX keeps
  // the 12.5 of the first move.
  g.world().gui_controller.reset();
  gui_mouse_move(g.vm(), 1.0f, 1.0f);
  EXPECT_EQ(g.w.get(g.controller, "MouseX").as_float(), 12.5f);
}

TEST(GuiMouse, HoverEntersLeavesAndStaysWithinAButton) {
  ButtonPage b;
  script::Vm& vm = b.g.vm();
  gui_mouse_move(vm, 20, 20);
  EXPECT_EQ(b.state(b.button), 1);
  EXPECT_EQ(b.active(), "Button");
  b.g.w.set(b.button, "MenuState", Value::of_byte(7));  // the script's own state
  // Neither entering (1) nor leaving (0) writes a 7. It survives because the pointer stays on the
  // same control, and a move changes the state only when the control under it changes.
  gui_mouse_move(vm, 30, 25);
  EXPECT_EQ(b.state(b.button), 7);
  gui_mouse_move(vm, 80, 80);
  EXPECT_EQ(b.state(b.button), 0);
  EXPECT_EQ(b.active(), "none");
  // A cleared ActiveControl must still be an Object value with nothing in it, which the name
  // "none" alone would not prove.
  EXPECT_TRUE(b.g.w.get(b.g.controller, "ActiveControl").is(script::ValueTag::Object));
  EXPECT_TRUE(b.delegates().empty());
}

TEST(GuiMouse, PressAndReleaseRunTheDelegatesInOrder) {
  ButtonPage b;
  script::Vm& vm = b.g.vm();
  gui_mouse_move(vm, 20, 20);
  gui_mouse_button(vm, true);
  EXPECT_EQ(b.state(b.button), 3);
  gui_mouse_button(vm, false);
  // The state goes back to 1 and not to 0, because the pointer is still over the button.
  EXPECT_EQ(b.state(b.button), 1);
  EXPECT_EQ(b.delegates(), (Lines{"Button.OnMousePressed(Button, Bool(false))", "Button.OnMouseRelease(Button)",
                                  "Button.OnClick(Button)"}));
  // A release without a press only tells the control.
  b.g.w.clear_events();
  gui_mouse_button(vm, false);
  EXPECT_EQ(b.delegates(), (Lines{"Button.OnMouseRelease(Button)"}));
}

TEST(GuiMouse, APressedControlTheMouseLeavesStaysPressed) {
  ButtonPage b;
  script::Vm& vm = b.g.vm();
  const ObjId other = b.g.component("GUIButton", "Other");
  b.g.set_bounds(other, 60, 60, 90, 90);
  b.g.w.set(other, "bAcceptsInput", Value::of_bool(true));
  b.g.add_child(b.page, other);
  gui_mouse_move(vm, 20, 20);
  gui_mouse_button(vm, true);
  gui_mouse_move(vm, 70, 70);
  EXPECT_EQ(b.state(b.button), 3);
  EXPECT_EQ(b.active(), "Other");
  b.g.w.clear_events();
  gui_mouse_button(vm, false);
  // The release goes to the control that is active now. Other was not pressed, so it gets no
  // OnClick, and the button that was pressed is told nothing.
  EXPECT_EQ(b.delegates(), (Lines{"Other.OnMouseRelease(Other)"}));
}

TEST(GuiMouse, ACapturingSliderTakesThePressPointAndTheMovement) {
  ButtonPage b("GUISlider");
  script::Vm& vm = b.g.vm();
  b.g.w.set(b.button, "bCaptureMouse", Value::of_bool(true));
  gui_mouse_move(vm, 20, 20);
  gui_mouse_button(vm, true);
  gui_mouse_move(vm, 25, 18);
  gui_mouse_move(vm, 95, 95);  // off the slider: still captured
  // The press itself sends a zero movement. Each later move is measured from the point before it,
  // not from the press: (20, 20) to (25, 18) gives 5 and -2, then (25, 18) to (95, 95) gives 70
  // and 77.
  EXPECT_EQ(b.delegates(), (Lines{"Button.OnMousePressed(Button, Bool(false))",
                                  "Button.OnCapturedMouseMove(Float(0.0), Float(0.0))",
                                  "Button.OnCapturedMouseMove(Float(5.0), Float(-2.0))",
                                  "Button.OnCapturedMouseMove(Float(70.0), Float(77.0))"}));
  EXPECT_EQ(b.state(b.button), 3);
  EXPECT_EQ(b.active(), "Button");
}

TEST(GuiMouse, AClickedListSelectsTheRowUnderThePointer) {
  ButtonPage b("GUIList");
  script::Vm& vm = b.g.vm();
  b.g.set_bounds(b.button, 0, 100, 200, 180);
  b.g.set_items(b.button, {"0", "1", "2", "3", "4", "5", "6", "7"});
  b.g.w.set(b.button, "ItemsPerPage", Value::of_int(4));
  // The list is made active by hand and MouseY is written directly below. A real move would run a
  // hit test and drop the list for the points that lie outside it.
  b.g.w.set(b.g.controller, "ActiveControl", Value::of_object(b.button));
  // The list spans y 100 to 180 with 4 rows, so a row is 20 high and Index is Top plus the row. At
  // 145 the row is 45 / 20 = 2, giving 2 + 2 = 4; 179.9 is still row 3, giving 5. A pointer above
  // the list, or NaN, counts as row 0. With Top 6, row 3 would be item 9, which is held to the
  // last item, 7.
  const struct {
    float mouse_y;
    std::int32_t top;
    std::int32_t index;
  } cases[] = {{145, 2, 4}, {100, 2, 2}, {179.9f, 2, 5}, {60, 2, 2}, {175, 6, 7}, {testing::kNaN, 3, 3}};
  for (const auto& c : cases) {
    b.g.w.clear_events();
    b.g.w.set(b.button, "Top", Value::of_int(c.top));
    // A release counts as a click only from state 3, and the previous release has ended that
    // state, so each case sets it again.
    b.g.w.set(b.button, "MenuState", Value::of_byte(3));
    b.g.w.set(b.g.controller, "MouseY", Value::of_float(c.mouse_y));
    gui_mouse_button(vm, false);
    EXPECT_EQ(b.g.w.get(b.button, "Index").as_int(), c.index) << c.mouse_y;
    EXPECT_EQ(b.delegates(), (Lines{"Button.OnMouseRelease(Button)", "Button.OnChange(Button)", "Button.OnClick(Button)"}));
  }
}

TEST(GuiMouse, HitsAreHalfOpenFrontMostAndOnlyOnControlsThatTakeInput) {
  ButtonPage b;
  script::Vm& vm = b.g.vm();
  const auto hit = [&](float x, float y) { return b.g.name(gui_hit_test(vm, b.page, x, y)); };
  EXPECT_EQ(hit(10, 10), "Button");
  // The left and top edges belong to the control, the right edge (50) and the bottom edge (30) do
  // not, so two controls that share an edge are not both hit.
  EXPECT_EQ(hit(50, 20), "none");
  EXPECT_EQ(hit(20, 30), "none");
  EXPECT_EQ(hit(testing::kNaN, 20), "none");
  // The page does not take input: its empty space is no hit.
  EXPECT_EQ(hit(80, 80), "none");
  b.g.w.set(b.page, "bAcceptsInput", Value::of_bool(true));
  EXPECT_EQ(hit(80, 80), "Page");
  EXPECT_EQ(hit(20, 20), "Button");

  // Overlapping children: the heavier, or the earlier of equal weights.
  const ObjId over = b.g.component("GUIButton", "Over");
  b.g.set_bounds(over, 0, 0, 40, 40);
  b.g.w.set(over, "bAcceptsInput", Value::of_bool(true));
  b.g.add_child(b.page, over);
  // The two weights are equal here, so Button wins as the child added first; 0.5 then lifts Over
  // above it.
  EXPECT_EQ(hit(20, 20), "Button");
  b.g.w.set(over, "RenderWeight", Value::of_float(0.5f));
  EXPECT_EQ(hit(20, 20), "Over");

  // A container passes hits on unless it is invisible; a cycle ends.
  const ObjId box = b.g.component("GUIMultiComponent", "Box");
  const ObjId inner = b.g.component("GUIButton", "Inner");
  // The box covers one unit in the corner while Inner lies at (60, 60)-(70, 70). A hit at (65, 65)
  // therefore shows that a container's own bounds do not limit its children.
  b.g.set_bounds(box, 0, 0, 1, 1);
  b.g.set_bounds(inner, 60, 60, 70, 70);
  b.g.w.set(inner, "bAcceptsInput", Value::of_bool(true));
  b.g.add_child(box, inner);
  b.g.add_child(box, box);
  b.g.add_child(b.page, box);
  EXPECT_EQ(hit(65, 65), "Inner");
  b.g.w.set(box, "bVisible", Value::of_bool(false));
  EXPECT_EQ(hit(65, 65), "Page");
}

// A combo box with its list box and list, open unless said otherwise.
struct ComboPage : ButtonPage {
  ObjId combo{}, box{}, list{};
  ComboPage() {
    combo = g.component("GUIComboBox", "Combo");
    box = g.component("GUIListBox", "Box");
    list = g.component("GUIList", "List");
    // The links run both ways: MyListBox and List lead down from the combo box to the list, and
    // the MenuOwner values lead back up through the box.
    g.w.set(combo, "MyListBox", Value::of_object(box));
    g.w.set(box, "List", Value::of_object(list));
    g.w.set(box, "MenuOwner", Value::of_object(combo));
    g.w.set(list, "MenuOwner", Value::of_object(box));
    g.w.set(list, "bAcceptsInput", Value::of_bool(true));
    g.set_items(list, {"a", "b", "c"});
    g.set_bounds(combo, 10, 40, 90, 50);
    // The open list lies over the button, outside the page.
    g.set_bounds(list, 10, 20, 90, 110);
    g.add_child(page, combo);
    g.add_child(combo, box);
    g.add_child(box, list);
  }
};

TEST(GuiMouse, AnOpenComboBoxClosesOnAPressOutsideAndPicksAnItemInside) {
  ComboPage c;
  script::Vm& vm = c.g.vm();
  // Over the button, the open list is what the pointer is on.
  gui_mouse_move(vm, 20, 25);
  EXPECT_EQ(c.active(), "List");
  gui_mouse_button(vm, true);
  EXPECT_EQ(c.delegates(), (Lines{"List.OnMousePressed(List, Bool(false))"}));
  c.g.w.clear_events();
  gui_mouse_button(vm, false);
  // The list finishes its own click, with OnChange before OnClick, before the combo box is told to
  // hide.
  EXPECT_EQ(c.delegates(), (Lines{"List.OnMouseRelease(List)", "List.OnChange(List)", "List.OnClick(List)",
                                  "Combo.HideListBox()"}));
  EXPECT_EQ(c.g.w.get(c.list, "Index").as_int(), 0);

  c.g.w.clear_events();
  // This point is past the list's right edge at 90 and the page takes no input, so no control is
  // pressed and closing the combo box is the only event.
  gui_mouse_move(vm, 95, 95);
  gui_mouse_button(vm, true);
  EXPECT_EQ(c.delegates(), (Lines{"Combo.HideListBox()"}));
  // A failing HideListBox leaves a line.
  c.g.w.on("GUIComboBox.HideListBox", {.error = "closed"});
  // The recorded HideListBox did not hide the box, so the combo box still counts as open and this
  // second press calls the function again.
  gui_mouse_button(vm, true);
  ASSERT_EQ(c.g.world().error_log.size(), 1u);
  EXPECT_EQ(c.g.world().error_log[0].rfind("GUI HideListBox: ", 0), 0u) << c.g.world().error_log[0];
  // A hidden list box is not open.
  c.g.w.set(c.box, "bVisible", Value::of_bool(false));
  std::vector<ObjId> open;
  collect_open_combos(vm, c.page, open, 0);
  EXPECT_TRUE(open.empty());
  // Ownership does not depend on visibility: the list still leads to its combo box although the
  // box is hidden.
  EXPECT_EQ(owning_combo_box(vm, c.list), c.combo);
  EXPECT_EQ(owning_combo_box(vm, c.combo), c.combo);
  EXPECT_EQ(owning_combo_box(vm, c.button), std::nullopt);
}

TEST(GuiMouse, OpenComboBoxesAreFoundTwelveLevelsDown) {
  GuiWorld g;
  const ObjId page = g.component("GUIPage", "Page");
  ObjId parent = page;
  std::vector<ObjId> combos;
  // Each combo box is nested in the one before, so Combo1 is one level below the page and Combo14
  // fourteen. The search returns 1 to 12, outermost first, and leaves out 13 and 14.
  for (int depth = 1; depth <= 14; ++depth) {
    const ObjId combo = g.component("GUIComboBox", fmt::format("Combo{}", depth));
    const ObjId box = g.component("GUIListBox", fmt::format("Box{}", depth));
    g.w.set(combo, "MyListBox", Value::of_object(box));
    g.add_child(parent, combo);
    combos.push_back(combo);
    parent = combo;
  }
  std::vector<ObjId> open;
  collect_open_combos(g.vm(), page, open, 0);
  EXPECT_EQ(open, std::vector<ObjId>(combos.begin(), combos.begin() + 12));
}

}  // namespace
}  // namespace qv7::world
