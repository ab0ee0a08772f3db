#pragma once
// The GUI's component model. The engine keeps no GUI state of its own: the
// game's menus are script objects (a controller, pages, controls, styles,
// fonts), and every fact about them is read and written by property name
// whenever a frame is drawn or the mouse moves. This header holds what the
// layout, drawing, mouse and native code share: the readings of component
// properties, the class names the engine tests, static-array elements,
// delegate calls, and the style and font lookups that draw images and
// captions.
//
// Readings never fail: a property the object lacks reads as Empty and so as
// 0, false, the empty text, no object or white.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/ids.h"
#include "script/name_text.h"
#include "script/value.h"
#include "world/canvas/tile_command.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The script classes the engine tests components against.
namespace gui_class {
inline constexpr std::string_view kPage = "GUIPage";
inline constexpr std::string_view kImage = "GUIImage";
inline constexpr std::string_view kLabel = "GUILabel";
inline constexpr std::string_view kButton = "GUIButton";
inline constexpr std::string_view kGfxButton = "GUIGFXButton";
inline constexpr std::string_view kSlider = "GUISlider";
inline constexpr std::string_view kEditBox = "GUIEditBox";
inline constexpr std::string_view kList = "GUIList";
inline constexpr std::string_view kListBox = "GUIListBox";
inline constexpr std::string_view kComboBox = "GUIComboBox";
inline constexpr std::string_view kMenuOption = "GUIMenuOption";
inline constexpr std::string_view kCheckBoxButton = "GUICheckBoxButton";
inline constexpr std::string_view kVendorPage = "QVPageVendor";
}  // namespace gui_class

// Menu states the engine writes to the active control; the style arrays
// have entries for states 0 to kMaxStyleState.
inline constexpr std::uint8_t kMenuStateIdle = 0;
inline constexpr std::uint8_t kMenuStateHover = 1;
inline constexpr std::uint8_t kMenuStatePressed = 3;
inline constexpr std::uint32_t kMaxStyleState = 4;

// Property readings of a component (script/value_readers.h rules).
float gui_number(script::Vm& vm, script::ObjId object, script::NameText name);
std::int32_t gui_int(script::Vm& vm, script::ObjId object, script::NameText name);
std::uint8_t gui_byte(script::Vm& vm, script::ObjId object, script::NameText name);
bool gui_truth(script::Vm& vm, script::ObjId object, script::NameText name);
// A copy of a Str property's text; empty for anything else.
std::string gui_text(script::Vm& vm, script::ObjId object, script::NameText name);
// The object an Object property names; none for anything else.
std::optional<script::ObjId> gui_object(script::Vm& vm, script::ObjId object, script::NameText name);
// "bVisible" reads true.
bool gui_visible(script::Vm& vm, script::ObjId object);
// The children of a component: the elements of "Controls" that name
// objects, in array order (empty when it is not an array).
std::vector<script::ObjId> gui_children(script::Vm& vm, script::ObjId object);
// The same ordered by "RenderWeight" (by the float total order): lightest
// first for drawing, heaviest first for hit tests; equal weights keep their
// array order either way.
enum class WeightOrder { LightestFirst, HeaviestFirst };
std::vector<script::ObjId> gui_children_by_weight(script::Vm& vm, script::ObjId object, WeightOrder order);

// Element `index` of a static array property, as a copy; Empty when the
// class lacks it, the index lies past its declared count or the object's
// values are too short.
script::Value get_static_array_element(script::Vm& vm, script::ObjId object, script::NameText name,
                                       std::int64_t index);
// The "Bounds" the last draw stored: left, top, right, bottom (0 for a
// corner that is missing or not a number value).
std::array<float, 4> stored_bounds(script::Vm& vm, script::ObjId component);
// Element `index` of a colour property (a plain property is its element 0),
// packed by member name with red in the low byte; white when it is not a
// four-member struct.
std::uint32_t gui_color(script::Vm& vm, script::ObjId object, script::NameText name, std::int64_t index = 0);

// The item texts of a GUIList: the first member of each "Elements" struct
// read as text, the empty text for any other element; none when
// "Elements" is not an array.
std::vector<std::string> gui_list_items(script::Vm& vm, script::ObjId list);

// Calls the component's delegate N: the function its "__N__Delegate"
// property names on that delegate's object, or, when the property names no
// function, the component's own function N. Empty when no function is found
// (no log line) or when the call fails, which adds "GUI delegate N: error"
// to the World's error log.
script::Value call_gui_delegate(script::Vm& vm, script::ObjId component, script::NameText name,
                                std::span<script::Value> args);
script::Value call_gui_delegate(script::Vm& vm, script::ObjId component, script::NameText name,
                                std::initializer_list<script::Value> args);

// The style's image for a menu state stretched over the rectangle, in the
// state's colour and render style; nothing without an image or for a
// rectangle whose width or height is not above 0.
void draw_style_image(script::Vm& vm, script::ObjId style, std::int32_t state, TileRect rect);
// The same, where a render style that is not a number or reads 0 gives way
// to the state's "ImgStyle" (slider tracks and thumbs).
void draw_slider_style_image(script::Vm& vm, script::ObjId style, std::int32_t state, TileRect rect);
// A caption in the style's font and colour for the state, the font chosen
// for the canvas width; nothing when no font is found.
void draw_style_text(script::Vm& vm, script::ObjId style, std::int32_t state, TileRect rect, std::uint8_t align,
                     std::string_view text, float canvas_width);
// Places a caption in the rectangle: centred vertically; left (0), centred
// (1) or right (any 2) aligned; wrapped at spaces only when wider than a
// rectangle of positive width; clipped only right of the rectangle or of
// the measured text, whichever ends further right.
void gui_draw_caption(script::Vm& vm, std::optional<script::ObjId> font, std::string_view text, TileRect rect,
                      std::uint8_t align, std::uint32_t color);

// The first GUIFont of the controller's "FontStack" (each made live first)
// whose "KeyName" equals the name, ASCII letters compared without case.
std::optional<script::ObjId> find_gui_font(script::Vm& vm, script::ObjId controller, std::string_view name);
// The font object of the World's GUIController's GUIFont of that name for
// the canvas width; none without a controller or such a GUIFont.
std::optional<script::ObjId> gui_font_by_name(script::Vm& vm, std::string_view name, float canvas_width);

}  // namespace qv7::world
