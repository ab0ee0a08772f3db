#pragma once
// The names of key codes, as the configuration's section "Engine.Input"
// writes them: Windows virtual-key codes, with the mouse buttons at theirs
// and the two mouse-wheel directions at 239 and 240.

#include <cstdint>
#include <string_view>

namespace qv7::world {

// The key's name, letter case as written ("A", "NumPad9", "LeftMouse");
// the empty text for a code without one.
std::string_view key_name(std::uint32_t code);

}  // namespace qv7::world
