/*
 * Calls the GUI natives directly with a machine, an object and argument values, and checks what
 * they return or change. Results are turned into text, so a value and an error can be compared in
 * the same way. Several natives read shared state, such as the canvas size or the controller's
 * StyleStack, so the tests set that state first and call afterwards. The copying test also needs a
 * package of button templates, which is built in memory and added to the kit. The last test takes
 * the world away to pin down which natives then fail and which still answer.
 */
#include "world/gui/gui_natives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "script/native_registry.h"
#include "script/objects.h"
#include "script/vm.h"
#include "support/demo_game_tags.h"
#include "support/world_kit/gui_kit.h"
#include "support/world_kit/natives_kit.h"
#include "world/level/level_natives.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::GuiWorld;
using testing::call_shown;
using testing::show_result;
using Lines = std::vector<std::string>;
using T = testing::PropertyType;

// A panel class with two controls it owns without listing them, and the
// package "KitGui" of three button templates: TplA and TplC name their own
// OnClick handler on themselves, TplB has none.
void add_panel_and_templates(testing::WorldKit& kit) {
  const testing::ObjRef panel = kit.add_class({.name = "KitPanel", .super = kit.class_ref("GUIMultiComponent")});
  // The kGuiAutoControl flag is what lets InitializeControls find a control that is held in a
  // property but missing from the Controls array.
  for (const char* name : {"AutoButton", "AutoKept"}) {
    kit.add_property(panel, {.name = name, .type = T::Object, .flags = kGuiAutoControl, .ref = kit.object});
  }
  testing::ScriptPackageWriter w;
  w.builder().file_version(testing::kDemoFileVersion).package_flags(0x1);
  const testing::ObjRef button = w.import_class(testing::kDemoEnginePackage, "GUIButton");
  constexpr std::uint32_t kObjectFlags = 0x00070004;
  for (const char* name : {"TplA", "TplB", "TplC"}) {
    // The object is added with empty data because its handler has to refer to it; the properties
    // are filled in further down, once the reference exists.
    const testing::ObjRef made = w.add_object(button, 0, name, {}, kObjectFlags);
    // The caption repeats the template's name, so a copy can be checked for having kept its
    // template's properties.
    std::vector<testing::TagSpec> tags = {testing::demo::str_tag(w, "Caption", name)};
    if (std::string_view(name) != "TplB") {
      testing::ByteWriter handler;
      // The delegate is written as an object followed by a function name, both in compact form.
      // The object is the template itself, which is the case where the copy's handler has to be
      // redirected.
      handler.compact(made).compact(w.name("OnClick"));
      tags.push_back({.name = w.name("__OnClick__Delegate"), .type = testing::tag_type::kObject, .data = handler.take()});
    }
    w.set_object_properties(made, tags);
  }
  kit.add_file("System/KitGui.u", w.build().bytes);
}

TEST(GuiNatives, RegistersTheTwentyOneNamesInOrder) {
  const Lines expected = {"GUIMultiComponent.InitializeControls", "GUIController.GetStyle", "GUIController.GetMenuFont",
                          "GUIFont.GetFont", "GUIComponent.ActualLeft", "GUIComponent.ActualTop",
                          "GUIComponent.ActualWidth", "GUIComponent.ActualHeight", "GUIStyles.Draw",
                          "GUIStyles.DrawText", "GUIController.GetCurrentRes", "GUIController.GetMainMenuClass",
                          "GUIController.ResetKeyboard", "GUIController.MouseEmulation", "GUIController.GetMapList",
                          "GUIComponent.SetTimer", "GUIComponent.KillTimer", "Actor.SaveGameExists",
                          "Object.ZRDeleteSaveGame", "Object.GetLanguage", "Object.NeedQNFFont"};
  Lines names;
  for (const script::NativeEntry& entry : gui_native_table()) names.emplace_back(entry.name);
  // The comparison is exact in order as well as content, so adding, renaming or moving a table
  // entry means changing the list above.
  EXPECT_EQ(names, expected);
  GuiWorld g;
  register_level_natives(g.vm());
  for (const script::NativeEntry& entry : gui_native_table()) {
    // Natives are registered under their names in ASCII lower case, so a lookup with the spelling
    // used in the table would find nothing.
    const std::string key = core::ascii_lower(entry.name);
    ASSERT_TRUE(g.vm().plain_natives.contains(key)) << key;
    EXPECT_EQ(g.vm().plain_natives.at(key), entry.fn) << key;
  }
  std::vector<Value> none;
  EXPECT_EQ(show_result(g.vm(), g.vm().plain_natives.at("guicontroller.getmaplist")(g.vm(), g.controller, none)),
            "Empty");
  EXPECT_EQ(show_result(g.vm(), native_gui_get_main_menu_class(g.vm(), std::nullopt, none)),
            "Str(\"QGame.QVPageFrontend\")");
}

TEST(GuiNatives, InitializeControlsMakesLiveCopiesOwnedByTheComponentOnce) {
  GuiWorld g({}, &add_panel_and_templates);
  script::Vm& vm = g.vm();
  const ObjId a = testing::kit_object(g.w, "KitGui.TplA");
  const ObjId b = testing::kit_object(g.w, "KitGui.TplB");
  const ObjId c = testing::kit_object(g.w, "KitGui.TplC");
  const ObjId panel = g.w.add_object("KitPanel", "Panel0");
  const ObjId run_time = g.w.add_object("GUILabel", "Label0");
  // TplB's handler names an object made at run time: kept as it is.
  ASSERT_TRUE(script::instantiate_object(vm.db, b, g.world().actor_class));
  g.w.set(b, "__OnClick__Delegate", Value::of_delegate(run_time, vm.db.intern_name("OnChange")));
  // The list mixes two templates, an object made at run time and a number, to show which entries
  // are copied, kept or dropped.
  g.w.set(panel, "Controls",
          Value::of_array({Value::of_object(a), Value::of_object(b), Value::of_object(run_time), Value::of_int(5)}));
  g.w.set(panel, "AutoButton", Value::of_object(c));
  g.w.set(panel, "AutoKept", Value::of_object(run_time));

  std::vector<Value> none;
  EXPECT_EQ(show_result(vm, native_gui_initialize_controls(vm, panel, none)), "Empty");
  // The number 5 is gone, Label0 stays in its place and TplC, held only by AutoButton, is
  // appended. AutoKept also holds Label0, which is already listed and so is not added twice.
  EXPECT_EQ(testing::show_value(vm, g.w.get(panel, "Controls")), "Array(TplA, TplB, Label0, TplC)");
  const std::vector<Value> controls = g.w.get(panel, "Controls").as_array();
  const ObjId made_a = *controls[0].as_object();
  const ObjId made_b = *controls[1].as_object();
  const ObjId made_c = *controls[3].as_object();
  // The copies keep the names of their templates, so the text above cannot tell the two apart. The
  // absent export key and the panel as Outer show that these are new objects.
  for (const ObjId made : {made_a, made_b, made_c}) {
    EXPECT_FALSE(vm.db.objects.at(made).export_key.has_value());
    EXPECT_EQ(g.w.get(made, "Outer").as_object(), panel);
  }
  EXPECT_NE(made_a, a);
  EXPECT_EQ(g.w.get(made_a, "Caption").as_str(), "TplA");
  // TplA's handler named TplA itself. In the copy it names the panel, with the function unchanged,
  // so a click is handled by the owner of the control.
  const Value handler = g.w.get(made_a, "__OnClick__Delegate");
  EXPECT_EQ(handler.delegate_object(), panel);
  EXPECT_EQ(handler.delegate_function(), vm.db.intern_name("OnClick"));
  EXPECT_EQ(g.w.get(made_b, "__OnClick__Delegate").delegate_object(), run_time);
  // The property must follow the copy as well; left on the template, it would name a different
  // object from the one in Controls.
  EXPECT_EQ(g.w.get(panel, "AutoButton").as_object(), made_c);
  EXPECT_EQ(g.w.get(panel, "AutoKept").as_object(), run_time);

  // A second call finds nothing more to make.
  const std::size_t objects = vm.db.objects.size();
  (void)native_gui_initialize_controls(vm, panel, none);
  EXPECT_EQ(testing::show_value(vm, g.w.get(panel, "Controls")), "Array(TplA, TplB, Label0, TplC)");
  EXPECT_EQ(g.w.get(panel, "Controls").as_array()[0].as_object(), made_a);
  // Equal names would hide a fresh set of copies, so the identity of the first control and the
  // total number of objects are checked too.
  EXPECT_EQ(vm.db.objects.size(), objects);
}

TEST(GuiNatives, StylesAndFontsByName) {
  GuiWorld g;
  script::Vm& vm = g.vm();
  const ObjId buttons = g.w.add_object("GUIStyles", "Buttons");
  g.w.set(buttons, "KeyName", Value::of_str("RoundButton"));
  // The number in front must be skipped without ending the search. The object is named "Buttons"
  // while its KeyName is "RoundButton", so a match shows that the lookup goes by KeyName, ignoring
  // case.
  g.w.set(g.controller, "StyleStack", Value::of_array({Value::of_int(1), Value::of_object(buttons)}));
  EXPECT_EQ(call_shown(vm, &native_gui_get_style, g.controller, {Value::of_str("rOUNDbUTTON")}), "Buttons");
  // Part of a key is no match; the whole KeyName has to agree.
  EXPECT_EQ(call_shown(vm, &native_gui_get_style, g.controller, {Value::of_str("Round")}), "Object(None)");
  EXPECT_EQ(call_shown(vm, &native_gui_get_style, std::nullopt, {Value::of_str("RoundButton")}), "Object(None)");
  // A StyleStack that is not an array is treated as an empty one and gives no error.
  g.w.set(g.controller, "StyleStack", Value::of_int(3));
  EXPECT_EQ(call_shown(vm, &native_gui_get_style, g.controller, {Value::of_str("RoundButton")}), "Object(None)");

  // The numbers are the lowest widths for the two fonts: Wide serves from 0 and Spaced from 800,
  // so 799 still gives Wide.
  const ObjId menu = g.gui_font("Menu", {"KitFonts.Wide", "KitFonts.Spaced"}, {0, 800});
  EXPECT_EQ(call_shown(vm, &native_gui_get_menu_font, g.controller, {Value::of_str("MENU")}), "GUIFontMenu");
  EXPECT_EQ(call_shown(vm, &native_gui_get_font, menu, {}), "Spaced");  // 800 without an argument
  // An empty value counts as a missing argument and falls back to 800. A bool is read as a number
  // far below 800 and so picks Wide.
  EXPECT_EQ(call_shown(vm, &native_gui_get_font, menu, {Value()}), "Spaced");
  EXPECT_EQ(call_shown(vm, &native_gui_get_font, menu, {Value::of_int(799)}), "Wide");
  EXPECT_EQ(call_shown(vm, &native_gui_get_font, menu, {Value::of_bool(true)}), "Wide");
  EXPECT_EQ(call_shown(vm, &native_gui_get_font, g.w.add_object("GUIFont", "Bare"), {}), "Object(None)");
}

TEST(GuiNatives, ResolutionLanguageAndActualBounds) {
  core::GameConfig config;
  config.language = "rus";
  GuiWorld g(std::move(config));
  script::Vm& vm = g.vm();
  // The world has no canvas yet, so the answer is the default size.
  EXPECT_EQ(call_shown(vm, &native_gui_get_current_res, g.controller, {}), "Str(\"800x600\")");
  g.world().canvas = g.canvas;
  const struct {
    std::int32_t x, y;
    const char* res;
  } sizes[] = {{320, 200, "Str(\"640x480\")"}, {1280, 720, "Str(\"1280x720\")"}};
  // 320x200 is raised to 640x480, while 1280x720 is reported as it is. The second size stays on
  // the canvas and is the base for the bounds below.
  for (const auto& s : sizes) {
    g.w.set(g.canvas, "SizeX", Value::of_int(s.x));
    g.w.set(g.canvas, "SizeY", Value::of_int(s.y));
    EXPECT_EQ(call_shown(vm, &native_gui_get_current_res, g.controller, {}), s.res);
  }
  EXPECT_EQ(call_shown(vm, &native_gui_get_language, std::nullopt, {}), "Str(\"rus\")");
  EXPECT_EQ(call_shown(vm, &native_gui_need_qnf_font, std::nullopt, {}), "Bool(true)");
  // Small values are fractions of the 1280x720 canvas: left is 0.1 * 1280 = 128. An argument
  // replaces the stored value, so top is 0.5 * 720 = 360 and not 0.25 * 720 = 180. The height of
  // 30 is already in pixels and is returned unchanged.
  const ObjId button = g.component("GUIButton", "Button", {0.1f, 0.25f, 0.5f, 30});
  EXPECT_EQ(call_shown(vm, &native_gui_actual_left, button, {}), "Float(128.0)");
  EXPECT_EQ(call_shown(vm, &native_gui_actual_top, button, {Value::of_float(0.5f)}), "Float(360.0)");
  EXPECT_EQ(call_shown(vm, &native_gui_actual_width, button, {Value::of_float(0.5f)}), "Float(640.0)");
  EXPECT_EQ(call_shown(vm, &native_gui_actual_height, button, {}), "Float(30.0)");
  EXPECT_EQ(call_shown(vm, &native_gui_actual_height, std::nullopt, {}), "Float(0.0)");
}

TEST(GuiNatives, StylesDrawFromScript) {
  GuiWorld g;
  script::Vm& vm = g.vm();
  (void)g.gui_font("Wide", {"KitFonts.Wide"}, {});
  const ObjId style = g.w.add_object("GUIStyles", "Style0");
  // Slot 2 matches the state byte 2 passed in rect below; the picture and the font are both looked
  // up by that state.
  g.set_element(style, "Images", 2, Value::of_object(g.w.add_object("Texture", "Pressed")));
  g.set_element(style, "FontNames", 2, Value::of_str("Wide"));
  const Value canvas = Value::of_object(g.canvas);
  // The order is canvas, state, left, top, width, height. DrawText takes the same six and then the
  // alignment and the text.
  const std::vector<Value> rect = {canvas, Value::of_byte(2), Value::of_float(10), Value::of_float(20),
                                   Value::of_float(100), Value::of_float(30)};
  std::vector<Value> args = rect;
  (void)native_gui_style_draw(vm, style, args);
  EXPECT_EQ(g.world().tiles.size(), 1u);
  std::vector<Value> only_canvas = {canvas};
  (void)native_gui_style_draw(vm, style, only_canvas);
  // Without a rectangle nothing is drawn and no tile is added, so the count stays at the one tile
  // of the first call.
  EXPECT_EQ(g.world().tiles.size(), 1u);
  // Six arguments leave the text empty.
  args = rect;
  (void)native_gui_style_draw_text(vm, style, args);
  EXPECT_EQ(g.world().tiles.size(), 1u);
  args = rect;
  args.push_back(Value::of_byte(1));
  args.push_back(Value::of_str("AB"));
  (void)native_gui_style_draw_text(vm, style, args);
  // One tile comes from the Draw call, and the text adds one for each of its two letters.
  ASSERT_EQ(g.world().tiles.size(), 3u);
  // The box runs from 10 to 110 with its middle at 60. The two letters are 20 wide together, so
  // the first starts at 60 - 10 = 50.
  EXPECT_EQ(g.world().tiles[1].x, 50.0f);  // centred in 100 from 10
}

TEST(GuiNatives, NativesThatNeedTheWorldFailWithoutOne) {
  GuiWorld g;
  script::Vm& vm = g.vm();
  const ObjId button = g.component("GUIButton", "Button");
  (void)g.w.detach_world();
  std::vector<Value> none;
  // No arguments are passed, yet each call reports the absent world, so that check comes before
  // any handling of short argument lists.
  for (const script::NativeFn fn :
       {&native_gui_initialize_controls, &native_gui_get_menu_font, &native_gui_get_font, &native_gui_actual_left,
        &native_gui_actual_top, &native_gui_actual_width, &native_gui_actual_height, &native_gui_style_draw,
        &native_gui_style_draw_text, &native_gui_get_current_res, &native_gui_get_language,
        &native_gui_need_qnf_font}) {
    EXPECT_EQ(show_result(vm, fn(vm, button, none)), "error: no world loaded");
  }
  // These two do not depend on a world: the style lookup simply finds nothing and the menu class
  // is still named.
  EXPECT_EQ(show_result(vm, native_gui_get_style(vm, g.controller, none)), "Object(None)");
  EXPECT_EQ(show_result(vm, native_gui_get_main_menu_class(vm, std::nullopt, none)), "Str(\"QGame.QVPageFrontend\")");
}

}  // namespace
}  // namespace qv7::world
