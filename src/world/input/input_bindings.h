#pragma once
// The level's key bindings and aliases, read from the configuration when a
// level loads.

#include "core/game_config.h"
#include "world/input/input_state.h"

namespace qv7::world {

// The input state a level starts with: its bindings and aliases from the
// configuration, nothing held and no mouse movement. Until the bindings are
// read it is the empty state.
InputState parse_input_bindings(const core::GameConfig& config);

}  // namespace qv7::world
