#pragma once
// The runner's own probes into the script GUI of a running level: the menu
// stack's settings lines, one key event sent to the page on top, and
// whether a page is open at all. The GUI itself belongs to the world
// library; these only read it and send it keys.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

// Whether a menu page is open, and which: the world's top menu page.
std::pair<bool, std::optional<script::ObjId>> top_menu_page_thunk(script::Vm& vm);

}  // namespace qv7::run
