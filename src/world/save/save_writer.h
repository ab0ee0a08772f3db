#pragma once
// Writing the running level to a slot file.

#include <cstdint>

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Saves the level to the slot: PreSaveGame to every live actor, then every
// actor still live with its values, state, suspended state code, Sleep,
// timer and animation, the scripted-action objects its values reach, the
// world info's values, the player's name, the clock and the spawn counter.
// The slot file is replaced all at once through "Save{slot}.tmp"; the Save
// folder is made when missing. False, with the old slot untouched, when the
// folder cannot be made, the write fails, the run has written as many slots
// as it may (claim_save_slot, which logs it: nothing is done, not even
// PreSaveGame), or the save holds what a slot file cannot (a value nested
// too deeply, a text that is not valid UTF-8): that refusal adds one line,
// "save: slot {} not written: ...", to the World's error log. With
// QV7_SAVE_DEBUG set a summary line goes to stderr; a written save adds
// "engine: saved game to slot ..." to the script log.
// Stops with "no world loaded" when no World is attached.
bool write_save_game(script::Vm& vm, std::int32_t slot);

}  // namespace qv7::world
