#pragma once
// The world kit grown with the script GUI the engine reads: the canvas kit
// (Canvas, Font, Texture and the bitmap fonts of "KitFonts") plus the GUI
// class tree, each an Object subclass of Engine, with the properties the
// engine reads and writes and the component delegates as recorded events.
//
//   GuiWorld g;                                              // a GUIController in the World
//   ObjId page = g.component("GUIPage", "Page0", {10, 20, 300, 200});
//   ObjId ok = g.component("GUIButton", "Ok0", {20, 30, 80, 20});
//   g.add_child(page, ok);
//   g.push_page(page);
//   world::draw_menu_stack(g.vm(), g.canvas, 800, 600);
//
// GUIComponent: bVisible (default true), bAcceptsInput, bCaptureMouse,
// bBoundToParent, bScaleToParent, RenderWeight, WinLeft/Top/Width/Height,
// Bounds[4], ClientBounds[4], MenuState, Style, MenuOwner, Controls, and
// the delegate properties "__N__Delegate" with the recorded functions N:
// OnPreDraw, OnDraw, OnClick, OnMousePressed, OnMouseRelease, OnChange,
// OnCapturedMouseMove. Under it: GUIMultiComponent (GUIPage, QVPageVendor,
// GUIListBox, GUIComboBox with a recorded HideListBox, GUIMenuOption),
// GUIImage, GUILabel, GUIButton (GUIGFXButton, GUICheckBoxButton),
// GUISlider, GUIEditBox, GUIList (Elements of GUIListElem {Item, ExtraData}).
// GUIStyles (KeyName, Images/ImgColors/RStyles/ImgStyle/Fonts/FontColors/
// FontNames [5]), GUIFont (KeyName, bFixedSize, FontArrayResolutions,
// FontArrayNames, FontArrayFonts) and GUIController (MenuStack,
// ActiveControl, MouseX, MouseY, FontStack, StyleStack).

#include <string_view>
#include <vector>

#include "support/world_kit/canvas_kit.h"
#include "world/canvas/tile_command.h"

namespace qv7::testing {

// The GUI classes added to a kit that has the canvas classes.
void add_gui_classes(WorldKit& kit, const CanvasClasses& canvas);

struct GuiWorld {
  KitWorld w;
  script::ObjId controller{};  // the World's GUIController
  script::ObjId canvas{};      // a Canvas object, not the World's until a test says so

  // `extend` adds more to the kit before it is built.
  explicit GuiWorld(core::GameConfig config = {}, void (*extend)(WorldKit&) = nullptr);

  script::Vm& vm() { return w.vm(); }
  world::World& world() { return w.world(); }

  // A component of the class with its Win* properties set (values above 1
  // are pixels).
  script::ObjId component(std::string_view cls, std::string_view name, world::TileRect win = {});
  // Appends `child` to the parent's Controls.
  void add_child(script::ObjId parent, script::ObjId child);
  // Appends the page to the controller's MenuStack.
  void push_page(script::ObjId page);
  // Writes Bounds (left, top, right, bottom).
  void set_bounds(script::ObjId component, float x1, float y1, float x2, float y2);
  // A GUIFont of that KeyName over the font paths and thresholds, listed in
  // the controller's FontStack.
  script::ObjId gui_font(std::string_view key, std::vector<std::string> paths, std::vector<std::int32_t> thresholds);
  // Sets element `index` of a static array property.
  void set_element(script::ObjId object, std::string_view name, std::int64_t index, script::Value value);
  // Items for a GUIList's Elements.
  void set_items(script::ObjId list, const std::vector<std::string>& items);
  // The Bounds as four floats.
  std::vector<float> bounds(script::ObjId component);
  // The object's name text.
  std::string name(std::optional<script::ObjId> object);
  // Recorded event lines of the named delegates only ("OnClick", ...).
  std::vector<std::string> events_named(std::initializer_list<std::string_view> names);
};

}  // namespace qv7::testing
