#include "world/gui/gui_draw.h"

namespace qv7::world {

// Not built yet: the menu pages are drawn by the GUI drawing pass.
void draw_menu_stack(script::Vm& vm, script::ObjId canvas, std::uint32_t width, std::uint32_t height) {
  (void)vm, (void)canvas, (void)width, (void)height;
}

}  // namespace qv7::world
