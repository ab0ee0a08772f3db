#pragma once
// The scripted player actions of a `level` run, read afresh on every tick
// before the world tick: teleporting the pawn, asking for a level change,
// giving beans and watching their count, holding keys, switching the
// movement mode and moving the mouse.

#include "run/level_steps.h"

namespace qv7::run {

// Tick steps 11 to 16.
void add_player_action_steps(LevelSteps& steps);

}  // namespace qv7::run
