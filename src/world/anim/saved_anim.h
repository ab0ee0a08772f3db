#pragma once
// Animation channel 0 in save games: what the writer stores per actor and
// the loader plays again. Layers, tweens, blend weights and bone rotations
// are not saved.

#include <optional>

#include "script/ids.h"
#include "world/save/save_game.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Channel 0's sequence (its lower-cased name), frame, rate (frames per
// second) and looping flag while it plays or loops; none for an actor
// without channels or set, and for a finished non-looping sequence. Stops
// with "no world loaded" when no World is attached.
std::optional<SavedAnim> saved_anim_state(script::Vm& vm, script::ObjId actor);

// Plays the saved sequence on channel 0 again at the saved rate and, once
// started, from the saved frame (AnimFrame stays 0 until the next advance;
// no notifies are raised for the jump). A name the actor's set lacks
// restores nothing, and so does a frame or rate that is not finite (save
// files are outside input).
void restore_anim_state(script::Vm& vm, script::ObjId actor, const SavedAnim& anim);

}  // namespace qv7::world
