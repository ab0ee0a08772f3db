#include "world/level/level_natives.h"

#include "script/value.h"
#include "script/vm.h"
#include "world/actors/spawn.h"
#include "world/lib/destroy.h"
#include "world/lib/movies.h"
#include "world/lib/native_stubs.h"

namespace qv7::world {
namespace {

// Actor.Destroy: destroys the calling actor.
script::NativeResult destroy_calling_actor(script::Vm& vm, std::optional<script::ObjId> self,
                                           std::span<script::Value>) {
  if (!self) return script::Value::of_bool(false);
  return script::Value::of_bool(destroy_actor(vm, *self));
}

}  // namespace

// Families that have not landed yet register nothing: a script calling one
// of their names gets the zero value and the name is counted as missing.
void register_level_natives(script::Vm& vm) {
  // World natives: until the family lands, its least form is the missing
  // count switched on, Spawn and Destroy.
  vm.count_missing_natives = true;
  script::register_native(vm, "Actor.Spawn", &spawn_actor);
  script::register_native(vm, "Actor.Destroy", &destroy_calling_actor);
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
