#pragma once
// Animation channel 0 in save games: what the writer stores per actor and
// the loader plays again.
//
// Least form until actors carry animation channels: there is no channel
// state to save, so every actor answers nothing and a restore does nothing.

#include <optional>

#include "script/ids.h"
#include "world/save/save_game.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Channel 0 of the actor while it is playing or looping; stops with
// "no world loaded" when no World is attached.
std::optional<SavedAnim> saved_anim_state(script::Vm& vm, script::ObjId actor);

// Plays the saved sequence on channel 0 again at the saved frame.
void restore_anim_state(script::Vm& vm, script::ObjId actor, const SavedAnim& anim);

}  // namespace qv7::world
