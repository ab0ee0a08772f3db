#pragma once
// Exec commands: a bound line whose first word names a script function,
// called with the other words as text arguments on the player's side of
// the game (the controller, else its pawn, else its HUD). The input pass
// runs one for every such command of a key pressed since the last pass.
// Each call and each command nothing could run is written to the script
// log.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/ids.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Runs the command line on the first of the controller, its "Pawn" and its
// "myHUD" that has a function of the line's first word. The word
// "bypasscutscene" (any case) first clears a set "bNoBypass" on every
// cut-scene actor of the level. Needs an attached World.
void exec_command(script::Vm& vm, script::ObjId player_controller, std::string_view line);

// One Str value per word.
std::vector<script::Value> command_words_to_values(std::span<const std::string> words);

}  // namespace qv7::world
