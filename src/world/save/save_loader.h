#pragma once
// Making a freshly loaded level match a save game: the level's actors the
// save does not know are removed, the saved actors and objects it lacks are
// re-created, and every saved actor gets back its values, state, suspended
// state code, Sleep, timer and animation. Nothing of the level's start-up
// runs again: no spawn, state or Destroyed events are sent.

#include "world/save/save_game.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Applies the save to the attached World in one pass of ordered steps, each
// finished before the next. Level actors are paired with saved actors by
// name, in actor order and save order, so two actors of one name each keep
// their own record; references by name resolve to the last actor of that
// name. Stops with "no world loaded" when no World is attached.
void apply_loaded_save(script::Vm& vm, const SaveGame& save);

}  // namespace qv7::world
