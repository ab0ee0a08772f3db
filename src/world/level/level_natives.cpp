#include "world/level/level_natives.h"

#include "script/vm.h"
#include "world/lib/movies.h"
#include "world/lib/native_stubs.h"
#include "world/natives/world_natives.h"

namespace qv7::world {

// Families that have not landed yet register nothing: a script calling one
// of their names gets the zero value and the name is counted as missing.
void register_level_natives(script::Vm& vm) {
  register_world_natives(vm);
  // Sound natives: Actor.PlaySound, PlayOwnedSound, StopSound,
  // GetSoundDuration, PlayMusic, StopMusic, StopAllMusic, FindCurrentMusic.
  // Particle natives: Emitter.Kill, ParticleEmitter.SpawnParticle,
  // ParticleEmitter.Trigger.
  register_movie_natives(vm);
  // Animation natives.
  // Controller natives.
  // Canvas natives.
  // Interaction natives: Interaction.Initialize comes with its family; the
  // two below are constant answers; WorldToScreen and ScreenToWorld (one
  // native) come with Initialize's family.
  script::register_native(vm, "InteractionMaster.Travel", &native_return_none);
  script::register_native(vm, "Interaction.ConsoleCommand", &native_return_false);
  // GUI natives.
  // Persistent-store natives: PersistentStore.FindSlot, CreateSlot.
}

}  // namespace qv7::world
