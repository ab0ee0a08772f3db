/*
 * Builds a small scripted GUI world in two stages. The class declarations come first, handed to
 * the kit world as it is constructed; the constructor body then creates the objects, links them
 * through properties and child lists, and installs native handlers for two events. Those handlers
 * read the fixture's members when the event runs, so a test can fill hud_tiles and hud_log after
 * construction.
 */
#include "report_gui.h"

#include "script/value_readers.h"
#include "script/vm_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;
using testing::ObjRef;
using testing::PropertyType;
using testing::kit_field;
using testing::param;
using testing::ret;
using T = PropertyType;

// Classes must be declared before anything refers to them: HudItem precedes KitHUD, whose array
// holds it, and KitHUD precedes PlayerController, whose myHUD points to it. class_ref fetches a
// class the kit already has, while add_class makes a new one.
void add_report_gui_classes(testing::WorldKit& kit) {
  const ObjRef component = kit.class_ref("GUIComponent");
  const ObjRef page = kit.class_ref("GUIPage");
  kit.add_event(page, "OnKeyEvent", {param("Key", T::Byte), param("Action", T::Byte), param("Delta", T::Float)},
                ret(T::Bool));
  const ObjRef exit = kit.add_class({.name = "QVPageExit", .super = page});
  for (const char* control : {"btnYes", "btnNo", "lblMsg"}) kit.add_property(exit, kit_field(control, T::Object, component));
  const ObjRef vendor = kit.class_ref("QVPageVendor");
  // Declared on the parent class, so TradePage inherits it and the constructor can set btnNo on
  // both trade pages. InternalOnClick goes on TradePage alone, which is what tells the two apart.
  kit.add_property(vendor, kit_field("btnNo", T::Object, component));
  const ObjRef trade = kit.add_class({.name = "TradePage", .super = vendor});
  kit.add_event(trade, "InternalOnClick", {param("Sender", T::Object, component)}, ret(T::Bool));
  kit.add_property(kit.class_ref("GUISlider"), kit_field("IniOption", T::Str));
  kit.add_event(kit.class_ref("GUIController"), "OpenMenu", {param("MenuClass", T::Str)}, ret(T::Bool));

  const ObjRef item = kit.add_class({.name = "HudItem", .super = kit.object});
  kit.add_state(item, {.name = "Shown"});
  const ObjRef hud = kit.add_class({.name = "KitHUD"});
  // The inner entry describes the array's elements, here references to HudItem objects.
  kit.add_property(hud, {.name = "HudItems", .type = T::Array, .inner = {kit_field("HudItems", T::Object, item)}});
  kit.add_event(hud, "PostRender", {param("C", T::Object, kit.object)});
  const ObjRef controller = kit.add_class({.name = "PlayerController"});
  kit.add_property(controller, kit_field("myHUD", T::Object, hud));
  for (const char* text : {"strGameMenu", "strGameMenuSave"}) kit.add_property(controller, kit_field(text, T::Str));
  kit.add_event(controller, "ShowMenu");
}

}  // namespace

ReportGui::ReportGui() : g({}, add_report_gui_classes) {
  testing::KitWorld& w = g.w;
  player = w.add_actor("PlayerController", "Player0");
  // The world's own player link is set separately from the actor; the HUD is then reached through
  // the myHUD property.
  g.world().player_controller = player;
  hud = w.add_actor("KitHUD", "Hud0");
  w.set(player, "myHUD", Value::of_object(hud));

  // Rectangles are left, top, width and height: the button below covers x from 100 to 300 and y
  // from 300 to 340.
  menu = g.component("GUIPage", "Menu0", {0, 0, 1280, 720});
  button = g.component("GUIButton", "Button0", {100, 300, 200, 40});
  w.set(button, "bAcceptsInput", Value::of_bool(true));
  slider = g.component("GUISlider", "Slider0", {200, 400, 300, 20});
  w.set(slider, "bAcceptsInput", Value::of_bool(true));
  w.set(slider, "bCaptureMouse", Value::of_bool(true));
  w.set(slider, "MaxValue", Value::of_float(100));
  w.set(slider, "IniOption", Value::of_str("Demo.Volume"));
  combo = g.component("GUIComboBox", "Combo0", {200, 500, 300, 20});
  for (const ObjId child : {button, slider, combo}) g.add_child(menu, child);

  exit = g.component("QVPageExit", "Exit0", {400, 200, 400, 200});
  // Controls use the same coordinates as their page, not offsets from its corner. The page spans x
  // from 400 to 800, so No0 at 600 to 700 lies inside it.
  const ObjId yes = g.component("GUIButton", "Yes0", {420, 300, 100, 40});
  no_button = g.component("GUIButton", "No0", {600, 300, 100, 40});
  const ObjId message = g.component("GUILabel", "Msg0", {420, 220, 300, 40});
  for (const ObjId control : {yes, no_button, message}) {
    w.set(control, "bAcceptsInput", Value::of_bool(true));
    g.add_child(exit, control);
  }
  // Being a child does not fill the page's named properties, so each control is linked a second
  // time here.
  w.set(exit, "btnYes", Value::of_object(yes));
  w.set(exit, "btnNo", Value::of_object(no_button));
  w.set(exit, "lblMsg", Value::of_object(message));

  trade = g.component("TradePage", "Trade0");
  // No0 is shared: three pages name it as btnNo, but it is a child of the exit page only. Changing
  // its state therefore affects what all three refer to.
  w.set(trade, "btnNo", Value::of_object(no_button));
  vendor = g.component("QVPageVendor", "Vendor0");
  w.set(vendor, "btnNo", Value::of_object(no_button));

  // OpenMenu pushes the page of the class asked for and answers true.
  w.on("GUIController.OpenMenu",
       {.run = [this](script::Vm&, std::optional<ObjId>, std::span<Value> args) -> script::NativeResult {
         // The full name with its package prefix must match. Any other name pushes nothing and
         // still answers true.
         const std::string& name = script::arg_str(args[0]);
         if (name == "QGame.QVPageExit") g.push_page(exit);
         if (name == "QGame.QVPageFrontend") g.push_page(menu);
         return Value::of_bool(true);
       }});
  // Like the handler above, this one captures the fixture's address, so the fixture must stay in
  // place while the world can run events; its copy operations are deleted.
  w.on("KitHUD.PostRender",
       {.run = [this](script::Vm& vm, std::optional<ObjId>, std::span<Value>) -> script::NativeResult {
         // Tiles are appended and the handler never clears the list: with two in hud_tiles, two
         // passes append four.
         for (const world::TileCommand& tile : hud_tiles) world::world_of(vm).tiles.push_back(tile);
         for (const std::string& line : hud_log) script::push_script_log(vm, line);
         return Value();
       }});
}

// Adds an object on each call, so keep the returned id when several tiles share a texture.
ObjId ReportGui::texture(std::string_view name) { return g.w.add_object("Texture", name); }

}  // namespace qv7::run
