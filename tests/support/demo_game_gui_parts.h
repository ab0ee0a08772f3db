#pragma once
// What the demo menu's source files share (demo_game_gui.cpp,
// demo_game_menu_controls.cpp and demo_game_slider_drag.cpp): the tag
// shorthands of GUI templates, the button maker, the slider's drag and the
// Engine and QGame additions of the menu's further controls (a combo box,
// the Quit button, the slider's stored setting).

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/script_package.h"
#include "support/tag_writer.h"

namespace qv7::testing::demo {

// A property the engine makes live for its page without a Controls entry.
inline constexpr std::uint32_t kAutoControlFlag = 0x80000000u;
inline constexpr std::uint32_t kObjectFlags = 0x00070004;

// WinLeft, WinTop, WinWidth and WinHeight.
std::vector<TagSpec> window(ScriptPackageWriter& w, float left, float top, float width, float height);
// A delegate naming `function` on `object`.
TagSpec delegate_tag(ScriptPackageWriter& w, std::string_view delegate, ObjRef object, std::string_view function);
// A button template whose click calls `handler` on the page that makes it
// live; made before its tags, which name it.
ObjRef menu_button(ScriptPackageWriter& w, ObjRef button_class, std::string_view name, std::string_view caption,
                   std::vector<TagSpec> tags, ObjRef style, std::string_view handler);

// Engine: the edit box, the list with its GUIListElem items, the list box
// and the combo box; Actor's ConsoleCommand.
struct EngineMenuControlRefs {
  ObjRef component = 0, multi = 0, styles = 0, actor = 0;
};
void add_engine_menu_controls(ScriptPackageWriter& w, const EngineMenuControlRefs& refs);

// QGame: the front-end page's combo box and Quit button (owned controls
// after its slider) with their templates, its handlers QuitClicked and
// SliderReleased, and LoadSliderSetting, which its GUI controller calls
// once the page's controls are live. Returns the page defaults that name
// the templates.
struct FrontendControlRefs {
  ObjRef page = 0;          // QVPageFrontend
  ObjRef component = 0;     // Engine's GUIComponent
  ObjRef button = 0;        // Engine's GUIButton
  ObjRef button_style = 0;  // the DemoButton style
  ObjRef my_slider = 0;     // QVPageFrontend.MySlider
};
std::vector<TagSpec> add_frontend_controls(ScriptPackageWriter& w, const FrontendControlRefs& refs);

// QGame: the front-end page's drag of its slider (demo_game_slider_drag.cpp).
// SliderPressed, which the slider's OnMousePressed names, keeps the value
// and the pointer's x at the press in the page's PressValue and PressX;
// SliderDragged, which its OnCapturedMouseMove names, sets the value from
// them and where the pointer is now, within the slider's range.
struct SliderDragRefs {
  ObjRef page = 0;       // QVPageFrontend
  ObjRef component = 0;  // Engine's GUIComponent
  ObjRef my_slider = 0;  // QVPageFrontend.MySlider
};
void add_slider_drag(ScriptPackageWriter& w, const SliderDragRefs& refs);

// DemoGUIController.CloseMenu: takes the top page off the MenuStack.
void add_game_close_menu(ScriptPackageWriter& w, ObjRef gui, ObjRef menu_stack);

// Controller.CloseMenu(false) as one statement, run by a page.
void close_own_menu(ScriptPackageWriter& w, BytecodeAssembler& a);

// Controller.ViewportOwner.Actor.ConsoleCommand(command), run by a page:
// the console line a menu hands the game, as an expression giving the
// console's reply, and as one statement.
BytecodeAssembler::Expr page_console_reply(ScriptPackageWriter& w, const BytecodeAssembler::Expr& command);
void page_console_command(ScriptPackageWriter& w, BytecodeAssembler& a, const BytecodeAssembler::Expr& command);

// The statements that hold a page's MySlider.Value within its MinValue and
// MaxValue, as FClamp would (the demo's Core declares none): MinValue for
// a NaN, MaxValue for a range upside down.
void keep_slider_in_range(ScriptPackageWriter& w, BytecodeAssembler& a, ObjRef my_slider);

}  // namespace qv7::testing::demo
