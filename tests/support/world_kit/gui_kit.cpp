/*
 * Declares the script GUI classes in a test kit and wraps the built world with helpers that create
 * GUI objects and fill them by property name. The GuiWorld constructor takes the canvas kit's
 * parts, lets add_gui_classes add its declarations, and only then builds the world, since the
 * objects made afterwards are instances of those classes. The helpers tie objects together by
 * appending them to array properties: children to a parent, pages and fonts to the one controller.
 * Results are read back from the same properties and from the recorded event log.
 */
#include "support/world_kit/gui_kit.h"

#include <fmt/format.h>

#include "support/demo_game_tags.h"
#include "world/lib/property_access.h"
#include "world/lib/static_array.h"
#include "world/lib/world_access.h"

namespace qv7::testing {

using script::ObjId;
using script::Value;
using T = PropertyType;

namespace {

// One length for all the fixed arrays of GUIStyles, so an index valid in one of them is valid in
// the others.
constexpr std::uint16_t kStyleStates = 5;

// The element type and its ref go on the inner property, which carries the array's own name. For
// "Controls" this gives an Array property "Controls" with one inner Object property "Controls"
// whose ref is the component class. The name is copied, not moved, because it is used twice.
PropertySpec array_of(std::string name, PropertyType inner, ObjRef ref = 0) {
  return {.name = name, .type = T::Array, .inner = {{.name = name, .type = inner, .ref = ref}}};
}

// A fixed-size array is a single property of the element type with a count, not a T::Array with an
// inner property, so the ref sits on the property itself. "Bounds" becomes a Float property with
// array_dim 4.
PropertySpec fixed(std::string name, PropertyType type, std::uint16_t count, ObjRef ref = 0) {
  return {.name = std::move(name), .type = type, .array_dim = count, .ref = ref};
}

}  // namespace

// The order of declarations matters: a class must be added before its ref can serve as a
// superclass or as the type of a property.
void add_gui_classes(WorldKit& kit, const CanvasClasses& canvas) {
  const auto cls = [&](const char* name, ObjRef super) { return kit.add_class({.name = name, .super = super}); };
  // The ref is the class for an Object field and the struct for a Struct field; plain types leave
  // it 0.
  const auto field = [&](ObjRef owner, const char* name, PropertyType type, ObjRef ref = 0) {
    kit.add_property(owner, kit_field(name, type, ref));
  };

  // These classes are added bare because later properties refer to them: a component's Style needs
  // GUIStyles, and the Fonts of GUIStyles need GUIFont. Their own fields follow further down.
  const ObjRef styles = cls("GUIStyles", kit.object);
  const ObjRef font = cls("GUIFont", kit.object);
  const ObjRef component = cls("GUIComponent", kit.object);
  for (const char* flag : {"bVisible", "bAcceptsInput", "bCaptureMouse", "bBoundToParent", "bScaleToParent"}) {
    field(component, flag, T::Bool);
  }
  for (const char* number : {"RenderWeight", "WinLeft", "WinTop", "WinWidth", "WinHeight"}) {
    field(component, number, T::Float);
  }
  kit.add_property(component, fixed("Bounds", T::Float, 4));
  kit.add_property(component, fixed("ClientBounds", T::Float, 4));
  field(component, "MenuState", T::Byte);
  field(component, "Style", T::Object, styles);
  field(component, "MenuOwner", T::Object, component);
  kit.add_property(component, array_of("Controls", T::Object, component));
  // The default sits on the base class, so a test need not set bVisible on each component it
  // makes.
  kit.engine.set_defaults(component, {demo::bool_tag(kit.engine, "bVisible", true)});
  const PropertySpec sender = param("Sender", T::Object, component);
  const struct {
    const char* name;
    std::vector<PropertySpec> params;
    // True declares a Bool return value for the event, false none at all.
    bool answers;
  } delegates[] = {
      {"OnPreDraw", {param("C", T::Object, canvas.canvas)}, true},
      {"OnDraw", {param("C", T::Object, canvas.canvas)}, true},
      {"OnClick", {sender}, true},
      {"OnMousePressed", {sender, param("bRepeat", T::Bool)}, false},
      {"OnMouseRelease", {sender}, false},
      {"OnChange", {sender}, false},
      {"OnCapturedMouseMove", {param("deltaX", T::Float), param("deltaY", T::Float)}, true},
  };
  for (const auto& d : delegates) {
    // The event comes first because the delegate property refers to its function. "OnClick" gives
    // a recorded OnClick(Sender) returning Bool, then the property "__OnClick__Delegate" pointing
    // at it.
    const ObjRef fn = kit.add_event(component, d.name, d.params,
                                    d.answers ? std::optional<PropertySpec>(ret(T::Bool)) : std::nullopt);
    kit.add_property(component, kit_field(fmt::format("__{}__Delegate", d.name), T::Delegate, fn));
  }

  const ObjRef multi = cls("GUIMultiComponent", component);
  const ObjRef page = cls("GUIPage", multi);
  field(page, "Background", T::Object, canvas.texture);
  field(page, "BackgroundColor", T::Struct, kit.color);
  field(page, "BackgroundRStyle", T::Byte);
  cls("QVPageVendor", page);

  const ObjRef image = cls("GUIImage", component);
  field(image, "Image", T::Object, canvas.texture);
  field(image, "ImageColor", T::Struct, kit.color);
  field(image, "ImageRenderStyle", T::Byte);
  for (const char* corner : {"x1", "y1", "x2", "y2"}) field(image, corner, T::Int);

  const ObjRef label = cls("GUILabel", component);
  field(label, "Caption", T::Str);
  field(label, "TextFont", T::Str);
  field(label, "TextColor", T::Struct, kit.color);
  field(label, "TextAlign", T::Byte);

  const ObjRef button = cls("GUIButton", component);
  field(button, "Caption", T::Str);
  const ObjRef gfx = cls("GUIGFXButton", button);
  field(gfx, "Graphic", T::Object, canvas.texture);
  field(gfx, "bCheckBox", T::Bool);
  field(gfx, "bChecked", T::Bool);
  cls("GUICheckBoxButton", gfx);

  const ObjRef slider = cls("GUISlider", component);
  for (const char* number : {"MinValue", "MaxValue", "Value"}) field(slider, number, T::Float);
  field(slider, "ButtonStyle", T::Object, styles);

  const ObjRef edit = cls("GUIEditBox", component);
  field(edit, "TextStr", T::Str);

  const ObjRef list = cls("GUIList", component);
  // The field order is relied on by set_items, which builds each element by position: Item, then
  // ExtraData.
  const ObjRef element = kit.add_struct(
      list, {.name = "GUIListElem", .properties = {kit_field("Item", T::Str), kit_field("ExtraData", T::Object, kit.object)}});
  kit.add_property(list, {.name = "Elements", .type = T::Array, .inner = {{.name = "Elements", .type = T::Struct, .ref = element}}});
  for (const char* number : {"Index", "Top", "ItemsPerPage"}) field(list, number, T::Int);
  field(list, "SelectedImage", T::Object, canvas.texture);
  field(list, "SelectedBKColor", T::Struct, kit.color);

  const ObjRef list_box = cls("GUIListBox", multi);
  field(list_box, "List", T::Object, list);
  const ObjRef combo = cls("GUIComboBox", multi);
  for (const char* part : {"Edit", "MyShowListBtn", "MyListBox"}) field(combo, part, T::Object, component);
  field(combo, "MaxVisibleItems", T::Int);
  // A plain recorded event without parameters or answer; unlike the component delegates it gets no
  // "__N__Delegate" property.
  kit.add_event(combo, "HideListBox");
  const ObjRef option = cls("GUIMenuOption", multi);
  field(option, "MyLabel", T::Object, component);
  field(option, "MyComponent", T::Object, component);
  field(option, "CaptionWidth", T::Float);
  field(option, "bFlipped", T::Bool);

  field(styles, "KeyName", T::Str);
  kit.add_property(styles, fixed("Images", T::Object, kStyleStates, canvas.texture));
  kit.add_property(styles, fixed("ImgColors", T::Struct, kStyleStates, kit.color));
  kit.add_property(styles, fixed("RStyles", T::Byte, kStyleStates));
  kit.add_property(styles, fixed("ImgStyle", T::Byte, kStyleStates));
  kit.add_property(styles, fixed("Fonts", T::Object, kStyleStates, font));
  kit.add_property(styles, fixed("FontColors", T::Struct, kStyleStates, kit.color));
  kit.add_property(styles, fixed("FontNames", T::Str, kStyleStates));

  field(font, "KeyName", T::Str);
  field(font, "bFixedSize", T::Bool);
  kit.add_property(font, array_of("FontArrayResolutions", T::Int));
  kit.add_property(font, array_of("FontArrayNames", T::Str));
  kit.add_property(font, array_of("FontArrayFonts", T::Object, canvas.font));

  const ObjRef controller = cls("GUIController", kit.object);
  kit.add_property(controller, array_of("MenuStack", T::Object, page));
  field(controller, "ActiveControl", T::Object, component);
  field(controller, "MouseX", T::Float);
  field(controller, "MouseY", T::Float);
  kit.add_property(controller, array_of("FontStack", T::Object, font));
  kit.add_property(controller, array_of("StyleStack", T::Object, styles));
}

// The kit is assembled inside the initializer because w is constructed from the finished world.
// `extend` runs after the GUI classes are added, so it can look them up or derive from them, and
// before the build, while declarations can still be added. A null `extend` is skipped.
GuiWorld::GuiWorld(core::GameConfig config, void (*extend)(WorldKit&))
    : w([&] {
        CanvasKit parts = canvas_kit_parts();
        add_kit_fonts(parts.kit);
        add_gui_classes(parts.kit, parts.classes);
        if (extend) extend(parts.kit);
        return build_canvas_world(parts, std::move(config));
      }()) {
  controller = w.add_object("GUIController", "Controller0");
  canvas = w.add_object("Canvas", "Canvas0");
  world().gui_controller = controller;
}

// All four Win* values are written even when `win` is left out, so a class default for them does
// not survive. The component is not attached to anything; add_child or push_page does that.
ObjId GuiWorld::component(std::string_view cls, std::string_view name, world::TileRect win) {
  const ObjId made = w.add_object(cls, name);
  w.set(made, "WinLeft", Value::of_float(win.x));
  w.set(made, "WinTop", Value::of_float(win.y));
  w.set(made, "WinWidth", Value::of_float(win.w));
  w.set(made, "WinHeight", Value::of_float(win.h));
  return made;
}

void GuiWorld::add_child(ObjId parent, ObjId child) { append_object(w, parent, "Controls", child); }

void GuiWorld::push_page(ObjId page) { append_object(w, controller, "MenuStack", page); }

void GuiWorld::set_element(ObjId object, std::string_view name, std::int64_t index, Value value) {
  // The qualification is needed: unqualified, the name would find this member, which hides the
  // free function.
  testing::set_element(w, object, name, index, std::move(value));
}

// Takes corners, not a size: a component at 10, 20 that is 300 wide and 200 high has the bounds
// 10, 20, 310, 220.
void GuiWorld::set_bounds(ObjId component, float x1, float y1, float x2, float y2) {
  const float corners[4] = {x1, y1, x2, y2};
  for (std::int64_t i = 0; i < 4; ++i) set_element(component, "Bounds", i, Value::of_float(corners[i]));
}

// The key names both the object and its KeyName: "Menu" makes the object GUIFontMenu. Paths and
// thresholds go into separate arrays in the order given, and FontArrayFonts is not written here.
// The font joins FontStack last, once its properties are set.
ObjId GuiWorld::gui_font(std::string_view key, std::vector<std::string> paths, std::vector<std::int32_t> thresholds) {
  const ObjId font = w.add_object("GUIFont", fmt::format("GUIFont{}", key));
  w.set(font, "KeyName", Value::of_str(std::string(key)));
  std::vector<Value> names;
  for (std::string& path : paths) names.push_back(Value::of_str(std::move(path)));
  w.set(font, "FontArrayNames", Value::of_array(std::move(names)));
  std::vector<Value> levels;
  for (const std::int32_t t : thresholds) levels.push_back(Value::of_int(t));
  w.set(font, "FontArrayResolutions", Value::of_array(std::move(levels)));
  append_object(w, controller, "FontStack", font);
  return font;
}

// Replaces the whole Elements array instead of appending, so an empty list of items clears it.
// Index, Top and ItemsPerPage are left as they were.
void GuiWorld::set_items(ObjId list, const std::vector<std::string>& items) {
  std::vector<Value> elements;
  for (const std::string& item : items) elements.push_back(Value::of_struct({Value::of_str(item), Value::none_object()}));
  w.set(list, "Elements", Value::of_array(std::move(elements)));
}

std::vector<float> GuiWorld::bounds(ObjId component) {
  std::vector<float> out;
  const world::StaticArraySlot array = world::find_static_array(vm(), component, "Bounds");
  for (std::int64_t i = 0; i < 4; ++i) out.push_back(script::arg_float(world::static_array_element(vm(), component, array, i)));
  return out;
}

std::string GuiWorld::name(std::optional<ObjId> object) {
  if (!object) return "none";
  return std::string(vm().db.name_text_or_bad(vm().db.objects.at(*object).name));
}

// Lines come out in log order, whatever the order of `names`. The comparison is case-sensitive,
// and a name given twice yields its lines twice.
std::vector<std::string> GuiWorld::events_named(std::initializer_list<std::string_view> names) {
  std::vector<std::string> lines;
  for (const RecordedEvent& event : w.events()) {
    // Drops the class part: "GUIComponent.OnClick" becomes "OnClick". Without a dot, find returns
    // npos, adding 1 wraps to 0, and the whole name is kept.
    const std::string_view function = std::string_view(event.event).substr(event.event.find('.') + 1);
    for (const std::string_view n : names) {
      if (function == n) lines.push_back(describe_event(vm(), event));
    }
  }
  return lines;
}

}  // namespace qv7::testing
