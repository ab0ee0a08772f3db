#include "world/level/level_natives.h"

#include "script/vm.h"
#include "world/canvas/canvas_natives.h"
#include "world/lib/movies.h"
#include "world/lib/native_stubs.h"
#include "world/natives/anim_natives.h"
#include "world/natives/controller_natives.h"
#include "world/natives/interaction_natives.h"
#include "world/natives/particle_natives.h"
#include "world/natives/persistent_store.h"
#include "world/natives/save_slot_natives.h"
#include "world/natives/sound_natives.h"
#include "world/natives/world_natives.h"

namespace qv7::world {

// Families that have not landed yet register nothing: a script calling one
// of their names gets the zero value and the name is counted as missing.
void register_level_natives(script::Vm& vm) {
  register_world_natives(vm);
  register_sound_natives(vm);
  register_particle_natives(vm);
  register_movie_natives(vm);
  register_anim_natives(vm);
  register_controller_natives(vm);
  register_canvas_natives(vm);
  script::register_native(vm, "Interaction.Initialize", &native_interaction_initialize);
  script::register_native(vm, "InteractionMaster.Travel", &native_return_none);
  script::register_native(vm, "Interaction.ConsoleCommand", &native_return_false);
  script::register_native(vm, "Interaction.WorldToScreen", &native_interaction_project);
  script::register_native(vm, "Interaction.ScreenToWorld", &native_interaction_project);
  // GUI natives. The two save-slot checks are theirs; they stand here, at
  // the GUI natives' place, until that family registers them itself.
  script::register_native(vm, "Actor.SaveGameExists", &native_save_game_exists);
  script::register_native(vm, "Object.ZRDeleteSaveGame", &native_delete_save_game);
  script::register_native(vm, "PersistentStore.FindSlot", &native_store_find_slot);
  script::register_native(vm, "PersistentStore.CreateSlot", &native_store_create_slot);
}

}  // namespace qv7::world
