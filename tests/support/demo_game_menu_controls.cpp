// The demo menu's further controls. Engine gains the edit box, the list
// (items of GUIListElem), the list box and the combo box, each owning its
// parts, and Actor's ConsoleCommand. QVPageFrontend gains, below its slider,
// a combo box choosing the detail level (its edit box shows the choice, its
// list box, hidden, holds the three levels) and a Quit button whose click
// has the page's Controller open the exit page. The slider stores its value
// when the mouse lets go of it: its IniOption names the setting, and the
// page sends "set <IniOption> <value>" to the console through the player's
// controller; when the page opens it asks "get <IniOption>" the same way
// and shows the value stored. DemoGUIController's CloseMenu takes the top
// page off the stack; the exit page's No calls it.

#include <string>

#include "support/demo_game.h"
#include "support/demo_game_gui.h"
#include "support/demo_game_gui_parts.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

constexpr std::string_view kDetailEdit = "DetailEdit";
constexpr std::string_view kDetailListBox = "DetailListBox";
constexpr std::string_view kDetailList = "DetailList";
// The list box drops below the combo box, one row per level.
constexpr float kDetailListTop = 0.32f;
constexpr float kDetailRowHeight = 24.0f;

// "Elements": one GUIListElem (its Item) per text.
TagSpec list_elements_tag(ScriptPackageWriter& w, const std::vector<std::string_view>& items) {
  ByteWriter data;
  data.compact(static_cast<std::int32_t>(items.size()));
  for (const std::string_view item : items) data.bytes(property_list({str_tag(w, "Item", item)}, w.none()));
  return {.name = w.name("Elements"), .type = tag_type::kArray, .data = data.take()};
}

// Controller.<call> as one statement, for a page.
void on_controller(ScriptPackageWriter& w, BytecodeAssembler& a, const BytecodeAssembler::Expr& call) {
  const ObjRef controller =
      member_import(w, w.import_class(kDemoEnginePackage, "GUIComponent"), "ObjectProperty", "Controller");
  call_on(w, a, [=](BytecodeAssembler& b) { b.instance(controller); }, 0, call);
}

}  // namespace

void add_engine_menu_controls(ScriptPackageWriter& w, const EngineMenuControlRefs& r) {
  const auto cls = [&](std::string_view name, ObjRef super) {
    return w.add_class({.name = std::string(name), .super = super, .class_flags = kClassFlags});
  };
  const ObjRef edit = cls("GUIEditBox", r.component);
  w.add_property(edit, {.name = "TextStr", .type = P::Str});
  const ObjRef list = cls("GUIList", r.component);
  const ObjRef element =
      w.add_struct(list, {.name = "GUIListElem", .properties = {{.name = "Item", .type = P::Str}}});
  w.add_property(list, {.name = "Elements", .type = P::Array,
                        .inner = {{.name = "Elements", .type = P::Struct, .ref = element}}});
  w.add_property(list, {.name = "Index", .type = P::Int});
  const ObjRef list_box = cls("GUIListBox", r.multi);
  w.add_property(list_box, {.name = "List", .type = P::Object, .flags = kAutoControlFlag, .ref = list});
  const ObjRef combo = cls("GUIComboBox", r.multi);
  w.add_property(combo, {.name = "Edit", .type = P::Object, .flags = kAutoControlFlag, .ref = edit});
  w.add_property(combo, {.name = "MyListBox", .type = P::Object, .flags = kAutoControlFlag, .ref = list_box});
  w.add_property(combo, {.name = "MaxVisibleItems", .type = P::Int});

  w.add_function(r.actor, {.name = "ConsoleCommand",
                           .flags = func_flag::kNative,
                           .params = {param("Command", P::Str)},
                           .return_type = ret(P::Str)});
}

BytecodeAssembler::Expr page_console_reply(ScriptPackageWriter& w, const BytecodeAssembler::Expr& command) {
  const ObjRef controller =
      member_import(w, w.import_class(kDemoEnginePackage, "GUIComponent"), "ObjectProperty", "Controller");
  const ObjRef viewport_owner =
      member_import(w, w.import_class(kDemoEnginePackage, "Interaction"), "ObjectProperty", "ViewportOwner");
  const ObjRef viewport_actor = member_import(w, w.import_class(kDemoEnginePackage, "Player"), "ObjectProperty", "Actor");
  const auto player = member_of(member_of(var(controller), kObjectSize, viewport_owner), kObjectSize, viewport_actor);
  return [&w, player, command](BytecodeAssembler& a) {
    call_on(w, a, player, 0, [=](BytecodeAssembler& b) { b.virtual_call("ConsoleCommand").params({command}); });
  };
}

void page_console_command(ScriptPackageWriter& w, BytecodeAssembler& a, const BytecodeAssembler::Expr& command) {
  page_console_reply(w, command)(a);
}

void keep_slider_in_range(ScriptPackageWriter& w, BytecodeAssembler& a, ObjRef my_slider) {
  // if (!(MySlider.MinValue < MySlider.Value)) MySlider.Value = MySlider.MinValue;
  // if (MySlider.MaxValue < MySlider.Value) MySlider.Value = MySlider.MaxValue;
  // The lower bound is tested as !(MinValue < Value) so that the two tests
  // give what FClamp gives.
  const ObjRef slider_class = w.import_class(kDemoEnginePackage, "GUISlider");
  const auto of_slider = [&](std::string_view member) {
    return member_of(var(my_slider), kFloatSize, member_import(w, slider_class, "FloatProperty", member));
  };
  const auto value = of_slider("Value");
  const auto min_value = of_slider("MinValue");
  const auto max_value = of_slider("MaxValue");
  const auto raise_to_min = a.label(), min_kept = a.label(), max_kept = a.label();
  a.jump_if_not(raise_to_min).native(kLessFloatFloat).params({min_value, value});
  a.jump(min_kept);
  a.bind(raise_to_min);
  a.let();
  value(a);
  min_value(a);
  a.bind(min_kept);
  a.jump_if_not(max_kept).native(kLessFloatFloat).params({max_value, value});
  a.let();
  value(a);
  max_value(a);
  a.bind(max_kept);
}

std::vector<TagSpec> add_frontend_controls(ScriptPackageWriter& w, const FrontendControlRefs& r) {
  const ObjRef combo_class = w.import_class(kDemoEnginePackage, "GUIComboBox");
  const ObjRef slider_class = w.import_class(kDemoEnginePackage, "GUISlider");
  w.add_property(r.page, {.name = "MyCombo", .type = P::Object, .flags = kAutoControlFlag, .ref = combo_class});
  w.add_property(r.page, {.name = "MyQuitButton", .type = P::Object, .flags = kAutoControlFlag, .ref = r.button});

  // QuitClicked(Sender): Controller.OpenMenu("QGame.QVPageExit", "", "")
  const ObjRef quit_clicked = w.add_function(
      r.page, {.name = "QuitClicked", .params = {param("Sender", P::Object, r.component)}, .return_type = ret(P::Bool)});
  write_body(w, quit_clicked, [&](BytecodeAssembler& a) {
    on_controller(w, a, [](BytecodeAssembler& b) {
      b.virtual_call("OpenMenu").params({[](BytecodeAssembler& c) { c.string_const(kExitPagePath); },
                                         [](BytecodeAssembler& c) { c.string_const(""); },
                                         [](BytecodeAssembler& c) { c.string_const(""); }});
    });
    a.return_().bool_true();
  });

  // SliderReleased(Sender): Controller.ViewportOwner.Actor.ConsoleCommand(
  //   "set " $ MySlider.IniOption $ " " $ string(MySlider.Value))
  const ObjRef slider_released = w.add_function(
      r.page, {.name = "SliderReleased", .params = {param("Sender", P::Object, r.component)}});
  {
    const ObjRef ini_option = member_import(w, slider_class, "StrProperty", "IniOption");
    const ObjRef slider_value = member_import(w, slider_class, "FloatProperty", "Value");
    const ObjRef my_slider = r.my_slider;
    const auto of_slider = [=](ObjRef member, std::uint8_t size) {
      return member_of(var(my_slider), size, member);
    };
    const auto concat = [](const BytecodeAssembler::Expr& x, const BytecodeAssembler::Expr& y) {
      return [=](BytecodeAssembler& b) { b.native(kConcatStrStr).params({x, y}); };
    };
    const auto text = [](std::string_view t) { return [=](BytecodeAssembler& b) { b.string_const(t); }; };
    const auto value_text = [=](BytecodeAssembler& b) {
      b.primitive_cast(kFloatToStr);
      of_slider(slider_value, kFloatSize)(b);
    };
    const auto command = concat(text("set "), concat(of_slider(ini_option, 0), concat(text(" "), value_text)));
    write_body(w, slider_released, [&](BytecodeAssembler& a) { page_console_command(w, a, command); });

    // LoadSliderSetting(): the stored setting, read back the way it was
    // stored, is what the slider shows; with nothing stored (the console's
    // empty reply) it keeps the value its template gives.
    //   Stored = Controller.ViewportOwner.Actor.ConsoleCommand("get " $ MySlider.IniOption);
    //   if (Stored == "") return;
    //   MySlider.Value = float(Stored);
    //   (MySlider.Value kept in range)
    const ObjRef load = w.add_function(
        r.page, {.name = "LoadSliderSetting", .locals = {{.name = "Stored", .type = P::Str}}});
    const ObjRef stored = load + 1;
    write_body(w, load, [&](BytecodeAssembler& a) {
      a.let().local(stored);
      page_console_reply(w, concat(text("get "), of_slider(ini_option, 0)))(a);
      const auto given = a.label();
      a.jump_if_not(given).native(kEqualEqualStrStr).params({local_var(stored), text("")});
      a.return_nothing();
      a.bind(given);
      a.let();
      of_slider(slider_value, kFloatSize)(a);
      a.primitive_cast(kStrToFloat).local(stored);
      keep_slider_in_range(w, a, my_slider);
    });
  }

  // The combo box's parts, then the box, which names them.
  const ObjRef list_class = w.import_class(kDemoEnginePackage, "GUIList");
  const ObjRef list_box_class = w.import_class(kDemoEnginePackage, "GUIListBox");
  const ObjRef edit_class = w.import_class(kDemoEnginePackage, "GUIEditBox");
  const float list_height = kDetailRowHeight * static_cast<float>(kDetailLevels.size());
  std::vector<TagSpec> list = window(w, kPartLeft, kDetailListTop, kPartWidth, list_height);
  list.push_back(list_elements_tag(w, {kDetailLevels.begin(), kDetailLevels.end()}));
  list.push_back(int_tag(w, "Index", kDetailChosen));
  const ObjRef list_ref = w.add_object(list_class, 0, kDetailList, list, kObjectFlags);
  std::vector<TagSpec> list_box = window(w, kPartLeft, kDetailListTop, kPartWidth, list_height);
  list_box.push_back(bool_tag(w, "bVisible", false));
  list_box.push_back(object_tag(w, "List", list_ref));
  const ObjRef list_box_ref = w.add_object(list_box_class, 0, kDetailListBox, list_box, kObjectFlags);
  std::vector<TagSpec> edit = window(w, kPartLeft, kComboTop, kPartWidth, kComboHeight);
  edit.push_back(str_tag(w, "TextStr", kDetailLevels[kDetailChosen]));
  edit.push_back(object_tag(w, "Style", r.button_style));
  const ObjRef edit_ref = w.add_object(edit_class, 0, kDetailEdit, edit, kObjectFlags);
  std::vector<TagSpec> combo = window(w, kPartLeft, kComboTop, kPartWidth, kComboHeight);
  combo.push_back(object_tag(w, "Edit", edit_ref));
  combo.push_back(object_tag(w, "MyListBox", list_box_ref));
  combo.push_back(int_tag(w, "MaxVisibleItems", static_cast<std::int32_t>(kDetailLevels.size())));
  const ObjRef combo_ref = w.add_object(combo_class, 0, kDetailCombo, combo, kObjectFlags);

  const ObjRef quit_ref = menu_button(w, r.button, kQuitButton, kQuitCaption,
                                      window(w, kPartLeft, kQuitTop, kPartWidth, kButtonHeight), r.button_style,
                                      "QuitClicked");
  return {object_tag(w, "MyCombo", combo_ref), object_tag(w, "MyQuitButton", quit_ref)};
}

void add_game_close_menu(ScriptPackageWriter& w, ObjRef gui, ObjRef menu_stack) {
  // CloseMenu(bCanceled): if (0 < MenuStack.Length) MenuStack.Remove(MenuStack.Length - 1, 1)
  const ObjRef close = w.add_function(
      gui, {.name = "CloseMenu", .params = {param("bCanceled", P::Bool)}, .return_type = ret(P::Bool)});
  write_body(w, close, [&](BytecodeAssembler& a) {
    log_line(a, kCloseMenuLine);
    auto done = a.label();
    const auto length = [=](BytecodeAssembler& b) { b.dyn_array_length().instance(menu_stack); };
    a.jump_if_not(done).native(kLessIntInt).params({[](BytecodeAssembler& b) { b.int_zero(); }, length});
    a.dyn_array_remove().instance(menu_stack);
    a.native(kSubtractIntInt).params({length, [](BytecodeAssembler& b) { b.int_one(); }});
    a.int_one();
    a.bind(done);
    a.return_().bool_true();
  });
}

void close_own_menu(ScriptPackageWriter& w, BytecodeAssembler& a) {
  on_controller(w, a, [](BytecodeAssembler& b) {
    b.virtual_call("CloseMenu").params({[](BytecodeAssembler& c) { c.bool_false(); }});
  });
}

}  // namespace qv7::testing::demo
