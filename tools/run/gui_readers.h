#pragma once
// The runner's own probes into the script GUI of a running level: the menu
// stack's settings lines and one key event sent to the page on top (which
// page that is, if any, is world::top_menu_page's answer). The GUI itself
// belongs to the world library; these only read it and send it keys.

#include <cstdint>
#include <string>
#include <vector>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

inline constexpr std::uint8_t kEscapeKey = 27;
inline constexpr std::uint8_t kKeyPress = 1;
inline constexpr std::uint8_t kKeyRelease = 3;

// Sends one key event to the top menu page; true when the page handled it.
// Escape pressed on a trade page with a "btnNo" button clicks that button
// through the page's InternalOnClick and always counts as handled (a failing
// call is logged as "trade page Escape: ..."); every other event goes to the
// page's OnKeyEvent delegate, whose answer decides.
bool gui_key_event(script::Vm& vm, std::uint8_t key, std::uint8_t action, float delta);

// The settings lines of every page of the GUI controller's MenuStack, the
// bottom page first; empty without a controller or a stack.
std::vector<std::string> menu_stack_settings(script::Vm& vm);

// Appends the lines of `component` and its subtree, depth first, each line
// indented by two blanks per level. One call is one walk: a control met
// again in it (a shared or cyclic Controls tree) is not listed again, and
// nothing deeper than kMaxSettingsDepth levels is listed.
void gui_collect_settings(script::Vm& vm, script::ObjId component, std::uint32_t depth,
                          std::vector<std::string>& lines);
inline constexpr std::uint32_t kMaxSettingsDepth = 64;

}  // namespace qv7::run
