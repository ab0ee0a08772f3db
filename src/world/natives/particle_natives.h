#pragma once
// The particle natives: Emitter.Kill stops an Emitter actor and has it
// destroyed once its particles are gone, ParticleEmitter.Trigger toggles or
// restarts a sub-emitter, ParticleEmitter.SpawnParticle asks for a burst.
// They work on the objects' script properties and on the World's emitter
// instances, answer Empty, and fail only when no World is attached.

#include "world/natives/native_support.h"

namespace qv7::world {

// Kill(): logs "emitter killed: <name>", gives a spawned actor its own
// sub-emitters, turns off respawning, automatic and rate spawning on each
// sub-emitter it owns (a shared template of a spawned actor is left alone
// and logged), sets the actor's AutoDestroy and clears AutoReset, and stops
// its instances.
QV7_WORLD_NATIVE(native_emitter_kill);
// Trigger(): flips Disabled when TriggerDisabled is set; empties the
// sub-emitter's instances and restarts their rate spawning when
// ResetOnTrigger is set.
QV7_WORLD_NATIVE(native_particle_emitter_trigger);
// SpawnParticle(count): adds a positive count to the pending burst of
// every instance of the sub-emitter.
QV7_WORLD_NATIVE(native_particle_emitter_spawn_particle);

// Registers the three under their class names.
void register_particle_natives(script::Vm& vm);

}  // namespace qv7::world
