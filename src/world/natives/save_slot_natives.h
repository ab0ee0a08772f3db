#pragma once
// The script's save-slot checks, registered with the GUI natives. Neither
// needs an object or a level: they only look at the slot files of the game
// folder.

#include "world/natives/native_support.h"

namespace qv7::world {

// Actor.SaveGameExists(slot): whether the slot file exists and is not empty.
QV7_WORLD_NATIVE(native_save_game_exists);
// Object.ZRDeleteSaveGame(slot): whether the slot file was removed.
QV7_WORLD_NATIVE(native_delete_save_game);

}  // namespace qv7::world
