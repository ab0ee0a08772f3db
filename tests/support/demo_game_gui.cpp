// The demo game's menu. Engine declares the script GUI the engine reads
// (components, pages, labels, buttons, sliders, images, styles, fonts and
// the GUIController's menu properties) with its natives and its component
// delegates as empty functions. The package QGame holds the front-end page
// QVPageFrontend and its templates as package objects: a translucent
// background image, a title label, a "Start" button whose OnClick names the
// page's StartClicked (a log line, a count and a chime; then the player
// looks through the pawn's eyes and the page closes), and a slider, owned
// through the page's MySlider, whose OnMousePressed and
// OnCapturedMouseMove drag its Value so that its thumb stays under the
// pointer, within its MinValue and MaxValue; with them the style
// DemoButton (an image, colour and render style per state, its caption in
// DemoMenuFont), the slider track's style DemoTrack and the GUIFont
// DemoMenuFont over DemoFonts.DemoFont.
// DemoGUIController lists the styles and the font, and its OpenMenu, asked
// for the front-end page, makes one, pushes it onto its MenuStack, has it
// make its controls and has its slider show the stored volume; asked for a
// class it does not know, it answers false.

#include "support/demo_game_gui.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/demo_game.h"
#include "support/demo_game_audio.h"
#include "support/demo_game_canvas.h"
#include "support/demo_game_gui_parts.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"
#include "support/demo_game_view.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

// These names are used twice: as the exported object's name and as its KeyName tag. add_game_gui
// imports the objects from QGame by the same constants, so a rename here reaches both sides.
constexpr std::string_view kButtonStyle = "DemoButton";
constexpr std::string_view kTrackStyle = "DemoTrack";
constexpr std::string_view kMenuFont = "DemoMenuFont";
// The number of visual states a style holds. add_engine_gui declares each style array with this
// dimension and the style builders write one tag per state below it, so the declaration and the
// tags must keep to the same count.
constexpr std::uint16_t kStyleStates = 5;
// Render style 5 blends with the colour's alpha.
constexpr std::uint8_t kAlphaStyle = 5;
// Width and height in texels of every menu texture. At four bytes a texel, 8 x 8 makes 256 bytes.
constexpr std::uint32_t kImageSize = 8;

// A small square of one colour with a rim of another, stored blue, green,
// red, alpha.
ByteVec framed_texels(TagColor fill, TagColor rim) {
  // Filled row by row from y = 0, four bytes a texel, which is the layout framed_texture passes on
  // as a single mip.
  ByteVec texels;
  for (std::uint32_t y = 0; y < kImageSize; ++y) {
    for (std::uint32_t x = 0; x < kImageSize; ++x) {
      // Adding one before comparing finds the last column and row: x = 7 gives 8, which equals
      // kImageSize. So 28 of the 64 texels are rim and the inner 6 x 6 are fill.
      const bool edge = x == 0 || y == 0 || x + 1 == kImageSize || y + 1 == kImageSize;
      const TagColor c = edge ? rim : fill;
      texels.insert(texels.end(), {c.b, c.g, c.r, c.a});
    }
  }
  return texels;
}

// The texture has just one mip, at full size. The size given to add_texture and the size given to
// mip must both match what framed_texels produced, so all three use kImageSize.
ObjRef framed_texture(ScriptPackageWriter& w, ObjRef texture_class, std::string_view name, TagColor fill, TagColor rim) {
  return add_texture(w, texture_class, name, kFormatRgba8, kImageSize, {mip(framed_texels(fill, rim), kImageSize)});
}

// References to the Engine classes that the menu's objects are instances or subclasses of.
// qgame_package fills every field by import before it hands the struct to a builder; a field left
// at 0 refers to no class.
struct MenuRefs {
  ObjRef texture = 0, page = 0, image = 0, label = 0, button = 0, slider = 0, styles = 0, font = 0;
};

// Builds both styles and hands them back in two ways: the button style is the return value, and
// `styles` is overwritten with {button, track}. The caller picks the track as styles[1], so the
// order in that list matters.
ObjRef add_styles(ScriptPackageWriter& w, const MenuRefs& r, std::vector<ObjRef>& styles) {
  const ObjRef idle = framed_texture(w, r.texture, "QVButtonIdle", {70, 90, 130, 255}, {150, 170, 210, 255});
  const ObjRef hover = framed_texture(w, r.texture, "QVButtonHover", {100, 130, 190, 255}, {210, 225, 255, 255});
  const ObjRef pressed = framed_texture(w, r.texture, "QVButtonPressed", {40, 50, 80, 255}, {150, 170, 210, 255});
  const ObjRef track = framed_texture(w, r.texture, "QVTrack", {30, 30, 40, 255}, {90, 90, 110, 255});
  // The index is the style state: state 1 shows the hover image, state 3 the pressed one, and 0, 2
  // and 4 share the idle one. Raising kStyleStates without adding images here would leave the new
  // entries at 0, which is no texture.
  const std::array<ObjRef, kStyleStates> images = {idle, hover, idle, pressed, idle};

  std::vector<TagSpec> button = {str_tag(w, "KeyName", kButtonStyle)};
  std::vector<TagSpec> slider_track = {str_tag(w, "KeyName", kTrackStyle)};
  // The style properties are fixed-size arrays, so every element is a tag of its own that carries
  // its index. Five passes with five button tags each, plus KeyName, give the button style 26
  // tags.
  for (std::uint32_t i = 0; i < kStyleStates; ++i) {
    button.push_back(indexed(object_tag(w, "Images", images[i]), i));
    button.push_back(color_tag(w, "ImgColors", {255, 255, 255, 255}, i));
    button.push_back(indexed(byte_tag(w, "RStyles", kAlphaStyle), i));
    button.push_back(indexed(str_tag(w, "FontNames", kMenuFont), i));
    button.push_back(color_tag(w, "FontColors", {255, 240, 200, 255}, i));

    slider_track.push_back(indexed(object_tag(w, "Images", track), i));
    slider_track.push_back(color_tag(w, "ImgColors", {255, 255, 255, 255}, i));
    // No RStyles: the slider falls back to the image style.
    slider_track.push_back(indexed(byte_tag(w, "ImgStyle", kAlphaStyle), i));
  }
  // Both styles are added only once their tag lists are complete, unlike the buttons and the
  // slider, because no tag here has to refer to the style itself.
  const ObjRef button_style = w.add_object(r.styles, 0, kButtonStyle, button, kObjectFlags);
  const ObjRef track_style = w.add_object(r.styles, 0, kTrackStyle, slider_track, kObjectFlags);
  styles = {button_style, track_style};
  return button_style;
}

// Writes the font's two dynamic arrays by hand: a compact element count, then the elements. The
// arrays run in parallel, entry i of the names belonging to entry i of the resolutions, so both
// counts must stay equal.
ObjRef add_menu_font(ScriptPackageWriter& w, const MenuRefs& r) {
  ByteWriter names;
  names.compact(2);
  // Both entries name the same font, so the 640 and the 1024 resolution resolve to one
  // DemoFonts.DemoFont.
  for (int i = 0; i < 2; ++i) names.fstring(std::string(kDemoFontsPackage) + "." + std::string(kDemoFontName));
  ByteWriter resolutions;
  resolutions.compact(2).i32(640).i32(1024);
  return w.add_object(r.font, 0, kMenuFont,
                      {str_tag(w, "KeyName", kMenuFont),
                       {.name = w.name("FontArrayNames"), .type = tag_type::kArray, .data = names.take()},
                       {.name = w.name("FontArrayResolutions"), .type = tag_type::kArray, .data = resolutions.take()}},
                      kObjectFlags);
}

// The travel page: its Level is set by the GUI controller that opens it;
// its one button sets that level's NextURL to the Hall.
void add_travel_page(ScriptPackageWriter& w, const MenuRefs& r, ObjRef component, ObjRef button_style) {
  // NextURL is declared on LevelInfo in the Engine package, so it is imported from there, and the
  // page's own Level property is given that class as its type.
  const ObjRef level_info = w.import_class(kDemoEnginePackage, "LevelInfo");
  const ObjRef next_url = member_import(w, level_info, "StrProperty", "NextURL");
  const ObjRef page = w.add_class({.name = std::string(kTravelPage), .super = r.page, .class_flags = kClassFlags});
  const ObjRef level = w.add_property(page, {.name = "Level", .type = P::Object, .ref = level_info});
  const ObjRef clicked = w.add_function(
      page, {.name = "TravelClicked", .params = {param("Sender", P::Object, component)}, .return_type = ret(P::Bool)});
  // An assignment is assembled as let, then the target, then the value. Here that reads
  // Level.NextURL = the Hall's package name. OpenMenu must have set Level on the live page by
  // then, because the handler reaches NextURL through it.
  write_body(w, clicked, [&](BytecodeAssembler& a) {
    a.let();
    // The second argument of member_of goes with the member's type: 0 for this string, kObjectSize
    // where an object reference is read, as in OpenMenu.
    member_of(var(level), 0, next_url)(a);
    a.string_const(kDemoHallPackage);
    a.native(kLog).params({[](BytecodeAssembler& b) { b.string_const(kTravelClickedLine); }});
    a.return_().bool_true();
  });
  // The button finds its handler by name alone, so this string has to match the function added
  // above. Nothing in the C++ ties the two together.
  const ObjRef button = menu_button(w, r.button, kTravelButton, kTravelCaption,
                                    window(w, kTravelLeft, kTravelTop, kPartWidth, kButtonHeight), button_style,
                                    "TravelClicked");
  // The page takes the same rectangle as its only button, so a change to one window call belongs
  // in the other too.
  std::vector<TagSpec> defaults = window(w, kTravelLeft, kTravelTop, kPartWidth, kButtonHeight);
  defaults.push_back(object_array_tag(w, "Controls", {button}));
  w.set_defaults(page, defaults);
}

// A click handler that logs its line; with `closes`, it then takes its page
// off the menu stack.
ObjRef logging_handler(ScriptPackageWriter& w, ObjRef page, std::string_view name, std::string_view line,
                       ObjRef component, bool closes = false) {
  // The function is found by the name given here, which the button's OnClick tag repeats. The
  // returned reference is only needed by a caller that wants to refer to the function directly.
  const ObjRef fn = w.add_function(
      page, {.name = std::string(name), .params = {param("Sender", P::Object, component)}, .return_type = ret(P::Bool)});
  write_body(w, fn, [&](BytecodeAssembler& a) {
    a.native(kLog).params({[=](BytecodeAssembler& b) { b.string_const(line); }});
    // The log line is assembled before this, so it is written while the page is still on the menu
    // stack. The return follows the close, so the click is still answered with true.
    if (closes) close_own_menu(w, a);
    a.return_().bool_true();
  });
  return fn;
}

// The exit page: its question and two buttons are owned controls; Yes
// asks for the game's exit, No closes it.
void add_exit_page(ScriptPackageWriter& w, const MenuRefs& r, ObjRef component, ObjRef button_style) {
  // Page and controls are laid out on one common scale. The page runs from 0.35 to 0.65; Yes runs
  // from 0.36 to 0.49 and No from 0.51 to 0.64, which leaves a margin of 0.01 at each side and a
  // gap of 0.02 between the buttons.
  constexpr float kLeft = 0.35f, kTop = 0.4f, kWidth = 0.3f, kHeight = 0.2f;
  constexpr float kInnerLeft = 0.36f, kButtonWidth = 0.13f, kNoLeft = 0.51f, kButtonRow = 0.5f;
  const ObjRef page = w.add_class({.name = std::string(kExitPage), .super = r.page, .class_flags = kClassFlags});
  // Each control is a property of the page instead of an entry in its Controls list. The names
  // must be the same as in the default tags at the end of this function, since a tag finds its
  // property by name.
  for (const auto& [name, cls] : {std::pair{"btnYes", r.button}, std::pair{"btnNo", r.button},
                                  std::pair{"lblMsg", r.label}}) {
    w.add_property(page, {.name = name, .type = P::Object, .flags = kAutoControlFlag, .ref = cls});
  }
  // Yes asks the game to end, as a menu's Quit does: the console's exit.
  const ObjRef yes_clicked = w.add_function(
      page, {.name = "YesClicked", .params = {param("Sender", P::Object, component)}, .return_type = ret(P::Bool)});
  // The handler logs first, then issues the console command, then answers true. Unlike NoClicked
  // it doesn't take the page off the stack itself.
  write_body(w, yes_clicked, [&](BytecodeAssembler& a) {
    a.native(kLog).params({[](BytecodeAssembler& b) { b.string_const(kExitYesLine); }});
    page_console_command(w, a, [](BytecodeAssembler& b) { b.string_const(kExitCommand); });
    a.return_().bool_true();
  });
  // The result is dropped on purpose: the No button refers to the handler by the name "NoClicked",
  // not by its reference.
  logging_handler(w, page, "NoClicked", kExitNoLine, component, true);
  // Both buttons share row, size and style, so only the object name, caption, left edge and
  // handler differ between the calls.
  const auto exit_button = [&](std::string_view name, std::string_view caption, float left,
                               std::string_view handler) {
    return menu_button(w, r.button, name, caption, window(w, left, kButtonRow, kButtonWidth, kButtonHeight),
                       button_style, handler);
  };
  const ObjRef yes = exit_button("ExitYes", "Yes", kInnerLeft, "YesClicked");
  const ObjRef no = exit_button("ExitNo", "No", kNoLeft, "NoClicked");
  // The width is 0.3 - 0.02 = 0.28, so the question runs from 0.36 to 0.64 and lines up with the
  // left edge of Yes and the right edge of No.
  std::vector<TagSpec> question = window(w, kInnerLeft, 0.42f, kWidth - 0.02f, kTitleHeight);
  question.push_back(str_tag(w, "Caption", kExitQuestion));
  question.push_back(str_tag(w, "TextFont", kMenuFont));
  question.push_back(color_tag(w, "TextColor", {255, 240, 200, 255}));
  question.push_back(byte_tag(w, "TextAlign", 1));
  const ObjRef message = w.add_object(r.label, 0, "ExitMessage", question, kObjectFlags);
  std::vector<TagSpec> defaults = window(w, kLeft, kTop, kWidth, kHeight);
  // These defaults point the page's three properties at the template objects made above, which is
  // why the templates have to exist first.
  defaults.push_back(object_tag(w, "btnYes", yes));
  defaults.push_back(object_tag(w, "btnNo", no));
  defaults.push_back(object_tag(w, "lblMsg", message));
  w.set_defaults(page, defaults);
}

// The solid box style: the menu font, by object and by name, in every state.
void add_solid_style(ScriptPackageWriter& w, const MenuRefs& r, ObjRef menu_font) {
  // Needs the font object, so add_menu_font must have run before. No reference is returned,
  // because add_game_gui imports the style by its name.
  std::vector<TagSpec> solid = {str_tag(w, "KeyName", kSolidStyle)};
  for (std::uint32_t i = 0; i < kStyleStates; ++i) {
    solid.push_back(indexed(object_tag(w, "Fonts", menu_font), i));
    solid.push_back(indexed(str_tag(w, "FontNames", kMenuFont), i));
  }
  w.add_object(r.styles, 0, kSolidStyle, solid, kObjectFlags);
}

}  // namespace

// Encodes a delegate value as a compact object index followed by a compact name index. The tag's
// name follows the pattern add_engine_gui uses for its delegate properties: "OnClick" becomes
// "__OnClick__Delegate". If either side changes the pattern, the tag no longer finds its property.
TagSpec delegate_tag(ScriptPackageWriter& w, std::string_view delegate, ObjRef object, std::string_view function) {
  ByteWriter data;
  data.compact(object).compact(w.name(function));
  return {.name = w.name("__" + std::string(delegate) + "__Delegate"), .type = tag_type::kObject, .data = data.take()};
}

// The result is a fresh vector, so callers use it as the start of a control's tag list and append
// their own tags to it.
std::vector<TagSpec> window(ScriptPackageWriter& w, float left, float top, float width, float height) {
  return {float_tag(w, "WinLeft", left), float_tag(w, "WinTop", top), float_tag(w, "WinWidth", width),
          float_tag(w, "WinHeight", height)};
}

// Makes a button template in two steps, since its OnClick tag must hold a reference to the button
// itself. `tags` comes in by value, usually straight from window(), and is completed here with the
// caption, style, input flag and click handler.
ObjRef menu_button(ScriptPackageWriter& w, ObjRef button_class, std::string_view name, std::string_view caption,
                   std::vector<TagSpec> tags, ObjRef style, std::string_view handler) {
  // Added without properties just to obtain its reference; set_object_properties supplies the real
  // list below, once delegate_tag has used that reference.
  const ObjRef made = w.add_object(button_class, 0, name, {}, kObjectFlags);
  tags.push_back(str_tag(w, "Caption", caption));
  tags.push_back(object_tag(w, "Style", style));
  tags.push_back(bool_tag(w, "bAcceptsInput", true));
  tags.push_back(delegate_tag(w, "OnClick", made, handler));
  w.set_object_properties(made, tags);
  return made;
}

// Declares the GUI classes in the order their references need: a class must exist before a
// property, parameter or subclass can name it. The controller's class already exists and comes in
// through `r`, so only its members are added here, at the end, when page, font and style are
// known.
void add_engine_gui(ScriptPackageWriter& w, const EngineGuiRefs& r) {
  const ObjRef color = core_struct(w, "Color");
  const auto cls = [&](std::string_view name, ObjRef super) {
    return w.add_class({.name = std::string(name), .super = super, .class_flags = kClassFlags});
  };
  // A dynamic array property needs an inner property that describes its elements; both get the
  // same name here. The name is used twice, so it is copied and not moved.
  const auto array_of = [](std::string name, PropertyType type, ObjRef ref = 0) {
    return PropertySpec{.name = name, .type = P::Array, .inner = {{.name = name, .type = type, .ref = ref}}};
  };
  // A fixed-size array with one element per style state. It is not a dynamic array, so it has no
  // stored count and its defaults are written as separately indexed tags, as add_styles does.
  const auto states = [](std::string name, PropertyType type, ObjRef ref = 0) {
    return PropertySpec{.name = std::move(name), .type = type, .array_dim = kStyleStates, .ref = ref};
  };

  // Styles and fonts come first because GUIComponent has a property of type GUIStyles and the
  // styles refer to fonts. Their own members can wait until the end, as only the class references
  // are needed until then.
  const ObjRef styles = cls("GUIStyles", r.object);
  const ObjRef font = cls("GUIFont", r.object);
  const ObjRef component = cls("GUIComponent", r.object);
  for (const char* flag : {"bVisible", "bAcceptsInput", "bCaptureMouse", "bBoundToParent", "bScaleToParent"}) {
    w.add_property(component, {.name = flag, .type = P::Bool});
  }
  for (const char* number : {"RenderWeight", "WinLeft", "WinTop", "WinWidth", "WinHeight"}) {
    w.add_property(component, {.name = number, .type = P::Float});
  }
  w.add_property(component, {.name = "Bounds", .type = P::Float, .array_dim = 4});
  w.add_property(component, {.name = "ClientBounds", .type = P::Float, .array_dim = 4});
  w.add_property(component, {.name = "MenuState", .type = P::Byte});
  w.add_property(component, {.name = "Style", .type = P::Object, .ref = styles});
  w.add_property(component, {.name = "MenuOwner", .type = P::Object, .ref = component});
  // Set by the controller that opens a page, for pages that open others.
  w.add_property(component, {.name = "Controller", .type = P::Object, .ref = r.gui_controller});
  // The element type is the component class itself, so a control can hold further controls.
  w.add_property(component, array_of("Controls", P::Object, component));
  // Subclasses inherit this default, and the templates in qgame_package rely on it: none of the
  // tag lists built there sets bVisible.
  w.set_defaults(component, {bool_tag(w, "bVisible", true)});
  const PropertySpec sender = param("Sender", P::Object, component);
  // One row per delegate: its name, its parameters, and whether it returns a bool. A new delegate
  // only needs a row here, as the loop below makes both of its parts.
  const struct {
    const char* name;
    std::vector<PropertySpec> params;
    bool answers;
  } delegates[] = {
      {"OnPreDraw", {param("C", P::Object, r.object)}, true},
      {"OnDraw", {param("C", P::Object, r.object)}, true},
      {"OnClick", {sender}, true},
      {"OnMousePressed", {sender, param("bRepeat", P::Bool)}, false},
      {"OnMouseRelease", {sender}, false},
      {"OnChange", {sender}, false},
      {"OnCapturedMouseMove", {param("deltaX", P::Float), param("deltaY", P::Float)}, true},
  };
  // Each delegate becomes two members: an empty function under its plain name, and a delegate
  // property that refers to that function. For OnClick these are "OnClick" and
  // "__OnClick__Delegate", the second being what delegate_tag fills in a template.
  for (const auto& d : delegates) {
    const ObjRef fn = empty_event(w, component, d.name, d.params,
                                  d.answers ? std::optional<PropertySpec>(ret(P::Bool)) : std::nullopt);
    w.add_property(component, {.name = "__" + std::string(d.name) + "__Delegate", .type = P::Delegate, .ref = fn});
  }
  for (const char* name : {"ActualLeft", "ActualTop", "ActualWidth", "ActualHeight"}) {
    declare_native(w, component, name, {param("xValue", P::Float)}, ret(P::Float));
  }
  declare_native(w, component, "SetTimer", {param("Interval", P::Float), param("bRepeat", P::Bool)});
  declare_native(w, component, "KillTimer", {});

  const ObjRef multi = cls("GUIMultiComponent", component);
  // Declared on the multi component so that GUIPage inherits it. OpenMenu calls it by name on
  // every page it makes.
  declare_native(w, multi, "InitializeControls", {});
  const ObjRef page = cls("GUIPage", multi);
  w.add_property(page, {.name = "Background", .type = P::Object, .ref = r.texture});
  w.add_property(page, {.name = "BackgroundColor", .type = P::Struct, .ref = color});
  w.add_property(page, {.name = "BackgroundRStyle", .type = P::Byte});
  const ObjRef image = cls("GUIImage", component);
  w.add_property(image, {.name = "Image", .type = P::Object, .ref = r.texture});
  w.add_property(image, {.name = "ImageColor", .type = P::Struct, .ref = color});
  w.add_property(image, {.name = "ImageRenderStyle", .type = P::Byte});
  for (const char* corner : {"x1", "y1", "x2", "y2"}) w.add_property(image, {.name = corner, .type = P::Int});
  const ObjRef label = cls("GUILabel", component);
  w.add_property(label, {.name = "Caption", .type = P::Str});
  w.add_property(label, {.name = "TextFont", .type = P::Str});
  w.add_property(label, {.name = "TextColor", .type = P::Struct, .ref = color});
  w.add_property(label, {.name = "TextAlign", .type = P::Byte});
  const ObjRef button = cls("GUIButton", component);
  w.add_property(button, {.name = "Caption", .type = P::Str});
  const ObjRef slider = cls("GUISlider", component);
  for (const char* number : {"MinValue", "MaxValue", "Value"}) w.add_property(slider, {.name = number, .type = P::Float});
  w.add_property(slider, {.name = "ButtonStyle", .type = P::Object, .ref = styles});
  w.add_property(slider, {.name = "IniOption", .type = P::Str});
  // Called only now because the menu controls build on the component, multi component and style
  // classes made above.
  add_engine_menu_controls(w, {.component = component, .multi = multi, .styles = styles, .actor = r.actor});

  // From here on the style's members are added. Apart from KeyName each one is an array over the
  // states, so one index selects the image, colours, render style and font of a state together.
  w.add_property(styles, {.name = "KeyName", .type = P::Str});
  w.add_property(styles, states("Images", P::Object, r.texture));
  w.add_property(styles, states("ImgColors", P::Struct, color));
  w.add_property(styles, states("RStyles", P::Byte));
  w.add_property(styles, states("ImgStyle", P::Byte));
  w.add_property(styles, states("Fonts", P::Object, font));
  w.add_property(styles, states("FontColors", P::Struct, color));
  w.add_property(styles, states("FontNames", P::Str));
  const std::vector<PropertySpec> style_box = {param("Canvas", P::Object, r.object), param("MenuState", P::Byte),
                                               param("left", P::Float), param("top", P::Float),
                                               param("width", P::Float), param("height", P::Float)};
  declare_native(w, styles, "Draw", style_box);
  // DrawText takes the six parameters of Draw followed by two of its own, eight in all. Copying
  // the list keeps the shared part the same in both declarations.
  std::vector<PropertySpec> text_box = style_box;
  text_box.push_back(param("Just", P::Byte));
  text_box.push_back(param("Text", P::Str));
  declare_native(w, styles, "DrawText", text_box);

  w.add_property(font, {.name = "KeyName", .type = P::Str});
  w.add_property(font, {.name = "bFixedSize", .type = P::Bool});
  // add_menu_font fills the resolutions and the names, entry by entry in parallel, and writes no
  // tag for FontArrayFonts, which therefore starts empty.
  w.add_property(font, array_of("FontArrayResolutions", P::Int));
  w.add_property(font, array_of("FontArrayNames", P::Str));
  w.add_property(font, array_of("FontArrayFonts", P::Object, r.object));
  declare_native(w, font, "GetFont", {param("XRes", P::Int)}, ret(P::Object, r.object));

  const ObjRef gui = r.gui_controller;
  // The stack's elements are typed as GUIPage, so the page class must have been declared before
  // this. OpenMenu appends to this array.
  w.add_property(gui, array_of("MenuStack", P::Object, page));
  w.add_property(gui, {.name = "ActiveControl", .type = P::Object, .ref = component});
  w.add_property(gui, {.name = "MouseX", .type = P::Float});
  w.add_property(gui, {.name = "MouseY", .type = P::Float});
  w.add_property(gui, array_of("FontStack", P::Object, font));
  w.add_property(gui, array_of("StyleStack", P::Object, styles));
  declare_native(w, gui, "GetStyle", {param("StyleName", P::Str)}, ret(P::Object, styles));
  declare_native(w, gui, "GetMenuFont", {param("FontName", P::Str)}, ret(P::Object, font));
  declare_native(w, gui, "GetCurrentRes", {}, ret(P::Str));
  declare_native(w, gui, "GetMainMenuClass", {}, ret(P::Str));
  declare_native(w, gui, "ResetKeyboard", {});
  declare_native(w, gui, "MouseEmulation", {param("On", P::Bool)});
  declare_native(w, gui, "GetMapList", {param("Prefix", P::Str), param("List", P::Object, r.object)});
}

// Extends the game's controller class in its own package. Everything it uses from QGame and Engine
// is an import by name, so the names of pages, styles and properties have to match what those
// packages export.
void add_game_gui(ScriptPackageWriter& w, const GameGuiRefs& r) {
  const ObjRef engine_gui = w.import_class(kDemoEnginePackage, "GUIController");
  const ObjRef page_class = w.import_class(kQGamePackage, kFrontendPage);
  const ObjRef menu_stack = member_import(w, engine_gui, "ArrayProperty", "MenuStack");
  // The import needs two packages: QGame, where the object lives, and Engine, where its class is
  // declared.
  const auto qgame_object = [&](std::string_view cls, std::string_view name) {
    return w.import_object(kQGamePackage, kDemoEnginePackage, cls, name);
  };
  w.add_defaults(r.gui, {object_array_tag(w, "StyleStack", {qgame_object("GUIStyles", kButtonStyle),
                                                      qgame_object("GUIStyles", kTrackStyle),
                                                      qgame_object("GUIStyles", kSolidStyle)}),
                         object_array_tag(w, "FontStack", {qgame_object("GUIFont", kMenuFont)})});

  const ObjRef travel_class = w.import_class(kQGamePackage, kTravelPage);
  const ObjRef exit_class = w.import_class(kQGamePackage, kExitPage);
  const ObjRef travel_level = member_import(w, travel_class, "ObjectProperty", "Level");
  // The path ViewportOwner.Actor.Level crosses three classes, and each property is imported from
  // the class that declares it: Interaction, Player and Actor.
  const ObjRef viewport_owner =
      member_import(w, w.import_class(kDemoEnginePackage, "Interaction"), "ObjectProperty", "ViewportOwner");
  const ObjRef viewport_actor =
      member_import(w, w.import_class(kDemoEnginePackage, "Player"), "ObjectProperty", "Actor");
  const ObjRef actor_level =
      member_import(w, w.import_class(kDemoEnginePackage, "Actor"), "ObjectProperty", "Level");
  const ObjRef page_controller =
      member_import(w, w.import_class(kDemoEnginePackage, "GUIComponent"), "ObjectProperty", "Controller");
  const ObjRef page_combo = member_import(w, page_class, "ObjectProperty", "MyCombo");
  const ObjRef combo_list_box =
      member_import(w, w.import_class(kDemoEnginePackage, "GUIComboBox"), "ObjectProperty", "MyListBox");

  // OpenMenu(NewMenu): logs the menu; the front-end page, the exit page,
  // or the travel page given the player's level, is made, told its
  // Controller, pushed onto MenuStack and asked to make its controls (the
  // front-end page's combo box and its list box make theirs too, and its
  // slider reads its stored setting). Answers whether a page was made:
  // false, with nothing made, for any other class.
  const ObjRef open_menu = w.add_function(
      r.gui, {.name = "OpenMenu",
              .params = {param("NewMenu", P::Str), param("Param1", P::Str), param("Param2", P::Str)},
              .return_type = ret(P::Bool),
              .locals = {{.name = "Page", .type = P::Object, .ref = page_class},
                         {.name = "Travel", .type = P::Object, .ref = travel_class}}});
  // add_function numbers a function's members right after the function itself: parameters, return
  // value, then locals. So NewMenu is +1, Param1 +2, Param2 +3, the return value +4, Page +5 and
  // Travel +6. Adding a parameter or a local in front shifts every later offset, and these
  // constants must follow.
  const ObjRef new_menu = open_menu + 1;
  const ObjRef page = open_menu + 5;  // after the three parameters and the return value
  const ObjRef travel = open_menu + 6;
  write_body(w, open_menu, [&](BytecodeAssembler& a) {
    // Logged before any comparison, so a request for an unknown class leaves a line too.
    log_joined(a, "DemoGUIController.OpenMenu ", [=](BytecodeAssembler& b) { b.local(new_menu); });
    // The steps shared by all three pages. The local passed in must already hold the new page,
    // because the code emitted here only reads it.
    const auto push_and_initialize = [&](ObjRef made) {
      // Assigns to MenuStack[MenuStack.Length], and writing one past the end makes the array grow.
      // With one page open the length is 1, so the new page lands at index 1, on top; with none
      // open it lands at index 0.
      a.let().dyn_array_element().dyn_array_length().instance(menu_stack).instance(menu_stack);
      a.local(made);
      // Made.Controller = Self
      a.let();
      // Controller is set before InitializeControls runs, so the page already knows its controller
      // while it makes its controls. StartClicked later starts its path to the player from this
      // property.
      member_of(local_var(made), kObjectSize, page_controller)(a);
      a.self();
      call_on(w, a, [=](BytecodeAssembler& b) { b.local(made); }, 0,
              [](BytecodeAssembler& b) { b.virtual_call("InitializeControls").end_parms(); });
    };
    // if (NewMenu == path), else to `otherwise`
    const auto if_menu = [&](BytecodeAssembler::Label otherwise, std::string_view path) {
      // The jump is taken when the strings differ, so the code emitted after this call is the body
      // for a match.
      a.jump_if_not(otherwise).native(kEqualEqualStrStr).params(
          {local_var(new_menu), [=](BytecodeAssembler& b) { b.string_const(path); }});
    };
    // The branches form a chain: front-end, then exit, then travel, then unknown. Each failed test
    // jumps to the next one, and each matching body ends with its own return so that it can't run
    // on into the following test.
    auto not_frontend = a.label();
    auto unknown = a.label();
    if_menu(not_frontend, kFrontendPagePath);
    // The three empty arguments are the optional ones of `new` (outer, name and flags), so the
    // object is made with their defaults.
    a.let().local(page).new_().nothing().nothing().nothing().object_const(page_class);
    push_and_initialize(page);
    // Page.MyCombo.InitializeControls(); Page.MyCombo.MyListBox.InitializeControls();
    const auto combo_of_page = member_of(local_var(page), kObjectSize, page_combo);
    const auto initialize = [](BytecodeAssembler& b) { b.virtual_call("InitializeControls").end_parms(); };
    // These calls come after push_and_initialize because the combo box is reached through the live
    // page's MyCombo. The combo box goes before its list box, which in turn is reached through it.
    call_on(w, a, combo_of_page, 0, initialize);
    call_on(w, a, member_of(combo_of_page, kObjectSize, combo_list_box), 0, initialize);
    // Page.LoadSliderSetting(): the slider, live now, shows the stored volume.
    call_on(w, a, local_var(page), 0,
            [](BytecodeAssembler& b) { b.virtual_call("LoadSliderSetting").end_parms(); });
    a.return_().bool_true();
    a.bind(not_frontend);
    auto not_exit = a.label();
    if_menu(not_exit, kExitPagePath);
    // The Page local is reused for the exit page although it is typed as the front-end page. That
    // works because push_and_initialize touches only Controller and InitializeControls, which both
    // pages inherit from Engine classes.
    a.let().local(page).new_().nothing().nothing().nothing().object_const(exit_class);
    push_and_initialize(page);
    a.return_().bool_true();
    a.bind(not_exit);
    if_menu(unknown, kTravelPagePath);
    // The travel page gets a local of its own type, since its Level property is declared on that
    // class and not on the shared page class.
    a.let().local(travel).new_().nothing().nothing().nothing().object_const(travel_class);
    // Travel.Level = ViewportOwner.Actor.Level
    a.let();
    // Level is assigned before the page is pushed, so it is already set when the page makes its
    // controls and when its button can first be clicked.
    member_of(local_var(travel), kObjectSize, travel_level)(a);
    // The path starts at the controller's own ViewportOwner, as this code runs on the controller;
    // the page handlers in QGame have to go through their Controller first.
    member_of(member_of(var(viewport_owner), kObjectSize, viewport_actor), kObjectSize, actor_level)(a);
    push_and_initialize(travel);
    a.return_().bool_true();
    // A class it does not know: no menu is made.
    a.bind(unknown);
    a.return_().bool_false();
  });
  // Gets the same MenuStack reference that OpenMenu pushes onto, so opening and closing work on
  // one stack.
  add_game_close_menu(w, r.gui, menu_stack);
}

// Builds the package in dependency order: class imports, the front-end page with its handlers, the
// styles and font, the templates that use them, and then the page's defaults that point at the
// templates. The two other pages and the solid style follow, as they reuse the button style and
// the menu font.
ByteVec qgame_package() {
  ScriptPackageWriter w;
  w.builder().file_version(kDemoFileVersion).package_flags(0x1);
  MenuRefs r;
  r.texture = w.import_class(kDemoEnginePackage, "Texture");
  r.page = w.import_class(kDemoEnginePackage, "GUIPage");
  r.image = w.import_class(kDemoEnginePackage, "GUIImage");
  r.label = w.import_class(kDemoEnginePackage, "GUILabel");
  r.button = w.import_class(kDemoEnginePackage, "GUIButton");
  r.slider = w.import_class(kDemoEnginePackage, "GUISlider");
  r.styles = w.import_class(kDemoEnginePackage, "GUIStyles");
  r.font = w.import_class(kDemoEnginePackage, "GUIFont");
  const ObjRef component = w.import_class(kDemoEnginePackage, "GUIComponent");

  // The page: its click and drag handlers, and the slider it owns.
  const ObjRef page = w.add_class({.name = std::string(kFrontendPage), .super = r.page, .class_flags = kClassFlags});
  const ObjRef start_count = w.add_property(page, {.name = "StartCount", .type = P::Int});
  // The slider is owned through this property, which carries kAutoControlFlag, and so it is left
  // out of the Controls list in the defaults below.
  const ObjRef my_slider =
      w.add_property(page, {.name = "MySlider", .type = P::Object, .flags = kAutoControlFlag, .ref = r.slider});
  const ObjRef start_clicked = w.add_function(
      page, {.name = "StartClicked", .params = {param("Sender", P::Object, component)}, .return_type = ret(P::Bool)});
  // Start chimes: Controller.ViewportOwner.Actor.PlaySound(Chime), heard
  // at the player.
  const ObjRef gui_controller = member_import(w, component, "ObjectProperty", "Controller");
  const ObjRef viewport_owner =
      member_import(w, w.import_class(kDemoEnginePackage, "Interaction"), "ObjectProperty", "ViewportOwner");
  const ObjRef viewport_actor = member_import(w, w.import_class(kDemoEnginePackage, "Player"), "ObjectProperty", "Actor");
  const ObjRef chime = sound_import(w, kStartSound);
  // A page is not an actor and has no direct link to the player, so the path runs
  // Controller.ViewportOwner.Actor. It is kept as a reusable expression because both the chime and
  // the change of view start from it.
  const auto player = member_of(member_of(var(gui_controller), kObjectSize, viewport_owner), kObjectSize, viewport_actor);
  write_body(w, start_clicked, [&](BytecodeAssembler& a) {
    // The count goes up before it is logged, so a count of 0 is logged as 1 on the first click.
    a.let().instance(start_count).native(kAddIntInt).params(
        {[=](BytecodeAssembler& b) { b.instance(start_count); }, [](BytecodeAssembler& b) { b.int_one(); }});
    log_joined(a, kStartClickedLine,
               [=](BytecodeAssembler& b) { b.primitive_cast(kIntToStr).instance(start_count); });
    call_on(w, a, player, 0,
            [=](BytecodeAssembler& b) { b.virtual_call("PlaySound").params({[=](BytecodeAssembler& c) { c.object_const(chime); }}); });
    // The game begins: the player sees through the pawn's eyes, and the
    // page leaves the screen (and the mouse) to the game.
    look_through_pawn(w, a, player);
    // Closing comes after the chime and the change of view, both of which reach the player through
    // this page's Controller.
    close_own_menu(w, a);
    a.return_().bool_true();
  });
  add_slider_drag(w, {.page = page, .component = component, .my_slider = my_slider});

  // Filled by add_styles as {button, track}; index 1 is used for the slider further down.
  std::vector<ObjRef> styles;
  const ObjRef button_style = add_styles(w, r, styles);
  const ObjRef menu_font = add_menu_font(w, r);
  const ObjRef panel = framed_texture(w, r.texture, "QVPanel", {20, 28, 48, 255}, {120, 140, 190, 255});

  // The templates, each a package object; the handlers they name on
  // themselves run on the page that makes them live.
  std::vector<TagSpec> background = window(w, kMenuLeft, kMenuTop, kMenuWidth, kMenuHeight);
  background.push_back(object_tag(w, "Image", panel));
  // The panel's texels are fully opaque, so the translucency comes from this colour's alpha: 176
  // of 255, about 69 percent. It takes effect through the alpha render style set on the next line.
  background.push_back(color_tag(w, "ImageColor", {255, 255, 255, 176}));
  background.push_back(byte_tag(w, "ImageRenderStyle", kAlphaStyle));
  background.push_back(int_tag(w, "x1", -1));
  const ObjRef background_ref = w.add_object(r.image, 0, kMenuBackground, background, kObjectFlags);

  std::vector<TagSpec> title = window(w, kPartLeft, kTitleTop, kPartWidth, kTitleHeight);
  title.push_back(str_tag(w, "Caption", kMenuTitleText));
  title.push_back(str_tag(w, "TextFont", kMenuFont));
  title.push_back(color_tag(w, "TextColor", {255, 214, 96, 255}));
  title.push_back(byte_tag(w, "TextAlign", 1));
  const ObjRef title_ref = w.add_object(r.label, 0, kMenuTitle, title, kObjectFlags);

  const ObjRef start_ref = menu_button(w, r.button, kStartButton, kStartCaption,
                                       window(w, kPartLeft, kButtonTop, kPartWidth, kButtonHeight), button_style,
                                       "StartClicked");

  // Made empty first for the same reason as in menu_button: the three delegate tags below need the
  // slider's own reference.
  const ObjRef slider_ref = w.add_object(r.slider, 0, kVolumeSlider, {}, kObjectFlags);
  std::vector<TagSpec> slider = window(w, kPartLeft, kSliderTop, kPartWidth, kSliderHeight);
  slider.push_back(float_tag(w, "MinValue", kSliderMin));
  slider.push_back(float_tag(w, "MaxValue", kSliderMax));
  slider.push_back(float_tag(w, "Value", kSliderStart));
  slider.push_back(bool_tag(w, "bCaptureMouse", true));
  slider.push_back(bool_tag(w, "bAcceptsInput", true));
  // Two styles are at work: Style is the track's, while ButtonStyle is the menu buttons' own.
  slider.push_back(object_tag(w, "Style", styles[1]));
  slider.push_back(object_tag(w, "ButtonStyle", button_style));
  // The three handler names are plain strings and must match functions of the page, where the
  // handlers run. A rename has to be made in both places.
  slider.push_back(delegate_tag(w, "OnMousePressed", slider_ref, "SliderPressed"));
  slider.push_back(delegate_tag(w, "OnCapturedMouseMove", slider_ref, "SliderDragged"));
  slider.push_back(delegate_tag(w, "OnMouseRelease", slider_ref, "SliderReleased"));
  slider.push_back(str_tag(w, "IniOption", kVolumeOption));
  w.set_object_properties(slider_ref, slider);

  std::vector<TagSpec> defaults = window(w, kMenuLeft, kMenuTop, kMenuWidth, kMenuHeight);
  // Only these three templates go into Controls. The slider is added through its own property on
  // the next line.
  defaults.push_back(object_array_tag(w, "Controls", {background_ref, title_ref, start_ref}));
  defaults.push_back(object_tag(w, "MySlider", slider_ref));
  // The returned list is a temporary that lives until the loop ends, so its tags can be moved out
  // instead of copied.
  for (TagSpec& tag : add_frontend_controls(w, {.page = page, .component = component, .button = r.button,
                                               .button_style = button_style, .my_slider = my_slider})) {
    defaults.push_back(std::move(tag));
  }
  // Set after add_frontend_controls has returned, so that the defaults include its tags as well as
  // the ones collected here.
  w.set_defaults(page, defaults);

  add_travel_page(w, r, component, button_style);
  add_exit_page(w, r, component, button_style);
  // Its result isn't needed here: the style is part of the package once added, and the controller
  // imports it by name.
  add_solid_style(w, r, menu_font);
  return w.build().bytes;
}

}  // namespace qv7::testing::demo
