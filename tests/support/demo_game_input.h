#pragma once
// The demo game's share of input (demo_game_input.cpp): the bindings of
// its Default.ini and User.ini, the input properties of Engine's player
// controller with Engine's PlayerInput, and DemoPlayerController's answers:
// a PlayerInput made when its input starts, the axes it saw during its
// PlayerTick kept in readable properties, and counts of the calls its
// bound exec commands made.

#include <string>

#include "support/script_package.h"

namespace qv7::testing::demo {

// The "Engine.Input" section of Default.ini: movement through aliases,
// mouse axes, a fire button with its exec command, a toggle, F1 for the
// status command and two keys the user layer changes.
std::string default_ini_input();
// The user layer's lines of its "Engine.Input" section beyond W, S and
// Escape: one default overridden, one unbound.
std::string user_ini_input_lines();

struct EngineInputRefs {
  ObjRef object = 0, actor = 0;
  ObjRef player_controller = 0;  // Engine.PlayerController
};
void add_engine_input(ScriptPackageWriter& w, const EngineInputRefs& refs);

struct GameInputRefs {
  ObjRef player_controller = 0;  // DemoPlayerController
};
// Also defines NoteInput, which DemoPlayerController's PlayerTick calls.
void add_game_input(ScriptPackageWriter& w, const GameInputRefs& refs);

// PlayerInput's MouseSensitivity when nothing changed it.
inline constexpr float kDemoMouseSensitivity = 3.0f;

}  // namespace qv7::testing::demo
