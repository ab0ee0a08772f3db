#pragma once
// The save and load flow: the script's save request (three properties of
// the player controller that the tick looks at once per tick), and the
// slot a travel URL asks to load.

#include <cstdint>

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// When the player controller's "bQueuedToSaveGame" is truthy: clears it and
// "AdditionalSaveGameCommand" (so PreSaveGame handlers see the request
// taken), writes the slot "iSaveSlotID" as a whole number, then runs the
// command that was queued with the save. The script learns nothing of how
// the save went; the World's queued_save_failure keeps why it was not
// written. Nothing without a player controller. Stops with "no world
// loaded" when no World is attached.
void process_save_queue(script::Vm& vm);

// After a level load whose URL asked for a save slot: applies the slot to
// the level, marks the World as loaded from a save and sends PostLoadGame
// to every live actor. An unreadable slot leaves the level as loaded, with
// a script-log line.
void handle_post_load_game(script::Vm& vm, std::int32_t slot);

}  // namespace qv7::world
