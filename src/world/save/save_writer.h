#pragma once
// Writing the running level to a slot file.

#include <cstdint>

#include "world/save/save_error.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Saves the level to the slot: PreSaveGame to every live actor, then every
// actor still live with its values, state, suspended state code, Sleep,
// timer and animation, the scripted-action objects its values reach, the
// world info's values, the player's name, the clock and the spawn counter.
// The slot file is replaced all at once through a temporary file beside
// it; the Save folder is made when missing. A written save adds "engine:
// saved game to slot ..." to the script log and, with QV7_SAVE_DEBUG set,
// prints its summary line on stderr.
//
// A save that is not written leaves the old slot untouched and gives the
// slot file and why:
// - the run has written as many slots as it may (claim_save_slot, which
//   logs it): nothing is done, not even PreSaveGame;
// - the save passes the script memory budget, or holds what a slot file
//   cannot (a value nested too deeply, a text that is not valid UTF-8);
// - the Save folder cannot be made or the file cannot be written: the
//   system's reason.
// Each but the first adds one line, "save: slot {} not written: ...", to
// the World's error log, and prints it in place of the summary with
// QV7_SAVE_DEBUG set.
// Stops with "no world loaded" when no World is attached.
SaveResult write_save_game(script::Vm& vm, std::int32_t slot);

}  // namespace qv7::world
