#pragma once
// The natives of the game's interaction objects (console and menu layers)
// that the level load registers beside InteractionMaster.Travel and
// Interaction.ConsoleCommand, which are constant answers.

#include "world/natives/native_support.h"

namespace qv7::world {

// Interaction.Initialize: sends the object its Initialized event; what the
// event answers, and whether it fails, is of no concern to the caller.
QV7_WORLD_NATIVE(native_interaction_initialize);

// Interaction.WorldToScreen and Interaction.ScreenToWorld: nothing is
// projected; both answer the zero vector, with or without a level.
QV7_WORLD_NATIVE(native_interaction_project);

}  // namespace qv7::world
