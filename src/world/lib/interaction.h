#pragma once
// The InteractionMaster glue: the game's menus, console and HUD overlays are
// script objects reached through one InteractionMaster object, which the
// level load creates with its viewport and which receives the per-frame
// calls.

#include <string_view>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Creates the viewport (class Viewport, else Player) and the
// InteractionMaster for the player controller, adds the configured console
// (with no viewport) and GUI controller (with the viewport) through
// AddInteraction, and initialises the GUI controller. The World's
// interaction_master and gui_controller are set only after all of those
// events have run. Nothing happens without a viewport class; without an
// InteractionMaster class only the viewport is made.
void init_interaction_master(script::Vm& vm, script::ObjId player_controller);

// Process_PreRender / Process_PostRender with the Canvas, and Process_Tick
// with the seconds, on the InteractionMaster; nothing when there is none.
void interaction_pre_render(script::Vm& vm, script::ObjId canvas);
void interaction_post_render(script::Vm& vm, script::ObjId canvas);
void interaction_tick(script::Vm& vm, float seconds);

// Calls OpenMenu(menu class, "", "") on the GUI controller; whether it
// answered something truthy. False when there is no GUI controller.
bool open_menu(script::Vm& vm, std::string_view menu_class);

}  // namespace qv7::world
