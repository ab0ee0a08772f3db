#pragma once
// One GUI kit world for the runner's GUI and HUD report tests: a player
// controller with a HUD whose PostRender hands over the tiles a test asks
// for, a GUIController whose OpenMenu pushes the page of that class, a
// menu page with a button, a slider and a combo box, the exit page with
// its three controls, and two trade pages (one with a click function, one
// without).

#include <string>
#include <string_view>
#include <vector>

#include "script/ids.h"
#include "support/world_kit/gui_kit.h"
#include "world/canvas/tile_command.h"

namespace qv7::run {

class ReportGui {
 public:
  ReportGui();
  ReportGui(const ReportGui&) = delete;
  ReportGui& operator=(const ReportGui&) = delete;

  testing::GuiWorld g;
  script::ObjId player{};
  script::ObjId hud{};
  script::ObjId menu{};    // "Menu0": button (100, 300) 200x40, slider, combo box
  script::ObjId button{};  // "Button0"
  script::ObjId slider{};  // "Slider0" (200, 400) 300x20, captures the mouse
  script::ObjId combo{};   // "Combo0"
  script::ObjId exit{};    // "Exit0", a QVPageExit with Yes0, No0 and Msg0
  script::ObjId no_button{};
  script::ObjId trade{};    // "Trade0", a TradePage whose btnNo is No0
  script::ObjId vendor{};   // "Vendor0", a QVPageVendor without InternalOnClick

  // What the HUD's PostRender draws on every pass, and logs.
  std::vector<world::TileCommand> hud_tiles;
  std::vector<std::string> hud_log;

  script::Vm& vm() { return g.vm(); }
  // A texture object of that name for tiles.
  script::ObjId texture(std::string_view name);
  // The recorded calls of these events ("Class.Event" lines).
  std::vector<std::string> calls(std::initializer_list<std::string_view> names) { return g.events_named(names); }
};

}  // namespace qv7::run
