#pragma once
// The script's save request: three properties of the player controller
// that the tick looks at once per tick.

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// When the player controller's "bQueuedToSaveGame" is truthy: clears it and
// "AdditionalSaveGameCommand" (so PreSaveGame handlers see the request
// taken), writes the slot "iSaveSlotID" as a whole number, then runs the
// command that was queued with the save. Nothing without a player
// controller. Stops with "no world loaded" when no World is attached.
void process_save_queue(script::Vm& vm);

}  // namespace qv7::world
