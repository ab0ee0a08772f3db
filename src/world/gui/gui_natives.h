#pragma once
// The natives the game's GUI classes declare: live controls made from their
// templates, styles and fonts by name, a component's actual position and
// size, drawing with a style from script, the resolution, the main menu
// class, the menus' save-slot checks and the language. Arguments of the
// wrong kind read as their defaults and nothing found answers an empty
// Object; a native that needs the World fails its call with "no world
// loaded" when there is none.

#include <optional>
#include <span>

#include "script/native_fn.h"
#include "world/natives/native_support.h"

namespace qv7::world {

// GUIMultiComponent.InitializeControls: the component's "Controls" rebuilt
// from its set objects, package templates replaced by live copies owned by
// the component, and the objects of its properties flagged kGuiAutoControl
// (templates made live the same way) appended once.
QV7_WORLD_NATIVE(native_gui_initialize_controls);
// GUIController.GetStyle(Name): the first "StyleStack" entry whose KeyName
// matches without regard to ASCII case.
QV7_WORLD_NATIVE(native_gui_get_style);
// GUIController.GetMenuFont(Name): the controller's GUIFont of that KeyName.
QV7_WORLD_NATIVE(native_gui_get_menu_font);
// GUIFont.GetFont(XRes): the font for that width, 800 when none is given.
QV7_WORLD_NATIVE(native_gui_get_font);
// GUIComponent.ActualLeft, ActualTop, ActualWidth, ActualHeight (optional
// proposed value).
QV7_WORLD_NATIVE(native_gui_actual_left);
QV7_WORLD_NATIVE(native_gui_actual_top);
QV7_WORLD_NATIVE(native_gui_actual_width);
QV7_WORLD_NATIVE(native_gui_actual_height);
// GUIStyles.Draw(Canvas, MenuState, Left, Top, Width, Height).
QV7_WORLD_NATIVE(native_gui_style_draw);
// GUIStyles.DrawText(Canvas, MenuState, Left, Top, Width, Height, Align, Text).
QV7_WORLD_NATIVE(native_gui_style_draw_text);
// GUIController.GetCurrentRes(): "WxH" of the canvas, at least 640x480;
// 800x600 while there is no Canvas object.
QV7_WORLD_NATIVE(native_gui_get_current_res);
// GUIController.GetMainMenuClass(): the front-end page's class path.
QV7_WORLD_NATIVE(native_gui_get_main_menu_class);
// Object.GetLanguage(): the configured language code.
QV7_WORLD_NATIVE(native_gui_get_language);
// Object.NeedQNFFont(): whether the language draws with TrueType fonts.
QV7_WORLD_NATIVE(native_gui_need_qnf_font);

// A property whose flags have this bit holds a control the component owns
// without listing it in its "Controls".
inline constexpr std::uint32_t kGuiAutoControl = 0x80000000u;

// A live copy of the package template owned by `owner`: the template's
// values with every top-level delegate that names a package object pointed
// at the owner, "Outer" the owner. None when the template cannot be made
// live.
std::optional<script::ObjId> instantiate_gui_control(script::Vm& vm, script::ObjId control_template,
                                                     script::ObjId owner);

// The GUI natives with their registered names, in registration order.
std::span<const script::NativeEntry> gui_native_table();
void register_gui_natives(script::Vm& vm);

}  // namespace qv7::world
